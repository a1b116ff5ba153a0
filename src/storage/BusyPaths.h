#pragma once

#include <QString>
#include <QStringList>

namespace sculptory::storage {

// True when deleting `itemPath` would touch one of `busyPaths` (a running job's folder, an
// install's staging folder): the item is a busy path, lies inside one, or holds one. Paths
// are compared after lexical standardisation.
bool touchesBusyPath(const QString& itemPath, const QStringList& busyPaths);

} // namespace sculptory::storage
