/*
 * Converts kernel memory figures read through ProcFiles to gigabytes, with totalGB() also serving
 * as the fallback for availableGB().
 */
#include "app/system/MemoryProbe.h"

#include "app/system/ProcFiles.h"

namespace sculptory::app::MemoryProbe {

namespace {
constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;
}

double availableGB(const QString& procRoot)
{
    // A reading of 0 still counts as present; only a missing value falls back to the total.
    if (const auto available = ProcFiles::meminfoBytes(procRoot, "MemAvailable"))
        return static_cast<double>(*available) / kBytesPerGB;
    return totalGB(procRoot);
}

double totalGB(const QString& procRoot)
{
    return static_cast<double>(ProcFiles::meminfoBytes(procRoot, "MemTotal").value_or(0)) / kBytesPerGB;
}

} // namespace sculptory::app::MemoryProbe
