/*
 * Turns the computer's physical memory into a recommended figure and words it as the sentence for
 * a memory mode.
 */
#include "app/MemoryModeBudget.h"

#include "core/SystemMemory.h"

#include <cmath>

namespace sculptory::app::MemoryModeBudget {

double recommendedGB()
{
    return double(core::physicalMemoryGB()) * 0.75;
}

QString detail(core::MemoryMode mode, double recommendedGB)
{
    // std::round rounds halves away from zero.
    const auto whole = [](double value) { return QString::number(static_cast<long long>(std::round(value))); };
    // With 32 GB, recommendedGB() gives 24: balanced says 24, and efficiency takes 24 * 0.6 = 14.4
    // and says 14. Performance names no figure.
    switch (mode) {
    case core::MemoryMode::efficiency:
        return QStringLiteral("Keeps most engines under about ") + whole(recommendedGB * 0.6)
               + QStringLiteral(" GB and frees memory as it goes. A little slower.");
    case core::MemoryMode::balanced:
        return QStringLiteral("Uses up to about ") + whole(recommendedGB)
               + QStringLiteral(" GB, the limit this computer recommends for graphics work.");
    case core::MemoryMode::performance:
        return QStringLiteral("Fastest. Can go past that limit, so other apps may slow down while generating.");
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

} // namespace sculptory::app::MemoryModeBudget
