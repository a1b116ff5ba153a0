/*
 * Turns facts about the application and the machine into a fixed set of text lines. current() does
 * the reading of the machine, while summary() only formats what it is given, so equal input gives
 * equal text.
 */
#include "app/system/Diagnostics.h"

#include "app/system/SystemInfo.h"
#include "core/SystemMemory.h"

namespace sculptory::app {

MachineFacts MachineFacts::current()
{
    return {SystemInfo::osVersionText(), SystemInfo::chipName(), core::physicalMemoryGB()};
}

QString Diagnostics::summary(const ApplicationFacts& application, const MachineFacts& machine)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // Only an empty text is replaced: with neither version nor build the first line reads
    // "Sculptory dev (0)".
    const auto orFallback = [](const QString& text, const char* fallback) {
        return text.isEmpty() ? QString::fromLatin1(fallback) : text;
    };
    // Missing values keep their line, so the count stays at eight. Both values go into one arg()
    // call, so a "%2" inside the version is not taken for a placeholder.
    const QStringList lines{
        QStringLiteral("Sculptory %1 (%2)").arg(orFallback(application.version, "dev"), orFallback(application.build, "0")),
        machine.osVersion,
        machine.chip + dot + QString::number(machine.memoryGB) + QStringLiteral(" GB"),
        QStringLiteral("Backend: ") + application.backendName + dot + application.backendHealthMessage,
        QStringLiteral("Model in use: ") + application.modelInUse.value_or(QStringLiteral("none")),
        QStringLiteral("Installed: ")
            + (application.installed.isEmpty() ? QStringLiteral("none") : application.installed.join(QStringLiteral(", "))),
        QStringLiteral("Workspace: ") + (application.workspaceMounted ? QStringLiteral("mounted") : QStringLiteral("not mounted")),
        QStringLiteral("Photo Scan supported: ") + (application.photoScanSupported ? QStringLiteral("yes") : QStringLiteral("no")),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace sculptory::app
