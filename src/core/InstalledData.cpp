/*
 * Probes the disk again on each call, so two items can resolve to different folders when both
 * places exist.
 */
#include "core/InstalledData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace sculptory::core::InstalledData {

QString folderHolding(const QString& item, const QString& programFolder)
{
    // cleanPath resolves ".." in the text: "/opt/app/bin" gives "/opt/app/share/sculptory".
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/sculptory"));
    const QString built = QDir::cleanPath(programFolder + QStringLiteral("/share/sculptory"));
    for (const QString& candidate : {installed, built}) {
        if (QFileInfo::exists(candidate + QLatin1Char('/') + item))
            return candidate;
    }
    return installed;
}

QString folderHolding(const QString& item)
{
    return folderHolding(item, QCoreApplication::applicationDirPath());
}

} // namespace sculptory::core::InstalledData
