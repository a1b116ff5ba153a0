/*
 * Tests for overlap in both directions, since an item can hold a busy folder as well as lie inside
 * one.
 */
#include "storage/BusyPaths.h"

#include "core/WorkspaceConfig.h"

namespace sculptory::storage {

bool touchesBusyPath(const QString& itemPath, const QStringList& busyPaths)
{
    const auto within = [](const QString& inner, const QString& outer) {
        // The added slash keeps "/a/bc" from counting as inside "/a/b"; an outer path of "/"
        // already ends in one.
        return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
    };
    const QString item = core::WorkspaceConfig::standardizedPath(itemPath);
    for (const QString& busyPath : busyPaths) {
        if (busyPath.isEmpty())
            continue;
        const QString busy = core::WorkspaceConfig::standardizedPath(busyPath);
        if (within(item, busy) || within(busy, item))
            return true;
    }
    return false;
}

} // namespace sculptory::storage
