#pragma once

#include "storage/GuardedCall.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Measuring and deleting files without ever following a symbolic link: a link is measured
// and removed as the small file it is, never through what it points to.
namespace sculptory::storage::DiskUsage {

// Bytes a file, or everything below a folder, takes on disk (allocated blocks, not the
// logical size). A missing path measures 0. Below a folder, hidden entries (names starting
// with ".") and everything inside hidden folders are left out, except the staging copies of
// an engine move (".Models.moving") and an engine pack's staging folders (".staging",
// ".staging-{version}"), and the folder's own entry
// is not counted; unreadable entries count 0. `heartbeat` is beaten while walking and, once
// it says stop, the walk ends early with what it has.
std::int64_t allocatedSize(const QString& path, const Heartbeat& heartbeat = {});

// The newest modification time of an item and everything below it, hidden items included;
// links are not followed. None when no time could be read.
std::optional<QDateTime> newestModification(const QString& path);

// Removes a file, a link or a folder with everything below it. None on success, else the
// system's description of what failed. A missing item is an error.
std::optional<QString> removeItem(const QString& path);

} // namespace sculptory::storage::DiskUsage
