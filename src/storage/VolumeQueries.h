#pragma once

#include "core/WorkspacePathPolicy.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Questions about the volume (mounted file system) that holds a path. Stateless; each call
// asks the file system and may block while it does, so callers on the GUI thread go through
// a guarded call (GuardedCall.h). Nothing here changes anything on disk.
namespace sculptory::storage {
struct MountEntry;
}

namespace sculptory::storage::VolumeQueries {

// Bytes an ordinary user can still write on the volume holding `path`, capped at its
// capacity; none when the volume cannot be asked (for example, `path` does not exist).
std::optional<std::int64_t> freeSpace(const QString& path);
// The capacity of that volume; none when it cannot be asked.
std::optional<std::int64_t> totalSpace(const QString& path);

// The identity of the volume holding `path` ("major:minor" of its device), or none when
// `path` cannot be examined.
std::optional<QString> volumeID(const QString& path);

// A name for the file system holding `path` that stays the same while it is unmounted and
// mounted again: "uuid:…" from the system's by-uuid device links, else "fsid:…" from the
// file system's own id, else "dev:major:minor". None when `path` cannot be examined.
std::optional<QString> volumeIdentity(const QString& path);

// Whether a file system is mounted exactly at `path` (so it is not just a folder of the
// file system around it): listed in the mount table, or on another device than its parent.
bool isMountPoint(const QString& path);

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

// The block device that really holds the file system mounted at `mountPoint`: the topmost
// of several mounts stacked there, and for file systems that report a device of their own
// (btrfs, overlays) the device named as the mount's source, through `deviceOfSource`
// (which answers a block device node's numbers). None when no block device is behind it.
using DeviceNumbers = std::pair<unsigned, unsigned>;
std::optional<DeviceNumbers> backingDevice(const std::vector<MountEntry>& mounts, const QString& mountPoint,
                                           const std::function<std::optional<DeviceNumbers>(const QString&)>&
                                               deviceOfSource);

// The path policy for this machine: the user's home and mount roots, with drives judged by
// isInternalVolume.
core::WorkspacePathPolicy systemPathPolicy();

} // namespace sculptory::storage::VolumeQueries
