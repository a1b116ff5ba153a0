#pragma once

#include "core/WorkspacePathPolicy.h"

#include <QString>

#include <cstdint>
#include <optional>

// Questions about the volume (mounted file system) that holds a path. Stateless; each call
// asks the file system and may block while it does, so callers on the GUI thread go through
// a guarded call (GuardedCall.h). Nothing here changes anything on disk.
namespace sculptory::storage::VolumeQueries {

// Bytes an ordinary user can still write on the volume holding `path`, capped at its
// capacity; none when the volume cannot be asked (for example, `path` does not exist).
std::optional<std::int64_t> freeSpace(const QString& path);
// The capacity of that volume; none when it cannot be asked.
std::optional<std::int64_t> totalSpace(const QString& path);

// The identity of the volume holding `path` ("major:minor" of its device), or none when
// `path` cannot be examined.
std::optional<QString> volumeID(const QString& path);

// Lenient comparison for display: true unless both identities are known and differ.
bool sameVolume(const QString& a, const QString& b);

// Strict comparison used to choose between renaming and copying: each path is replaced by
// its nearest existing ancestor, and the answer is true only when both identities are known
// and equal.
bool onSameVolume(const QString& a, const QString& b);

// The nearest existing item at or above the standardised `path`; "/" at worst.
QString existingAncestor(const QString& path);

// Whether the drive mounted at `mountPoint` is built into the machine: asks udisks2 over
// D-Bus when it answers, else the kernel's "removable" flag of the block device. None when
// `mountPoint` is not a mount point of a block device or neither source tells.
std::optional<bool> isInternalVolume(const QString& mountPoint);

// The path policy for this machine: the user's home and mount roots, with drives judged by
// isInternalVolume.
core::WorkspacePathPolicy systemPathPolicy();

} // namespace sculptory::storage::VolumeQueries
