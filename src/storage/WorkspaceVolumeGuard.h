#pragma once

#include "core/Result.h"
#include "core/WorkspaceConfig.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Keeps files off a drive's empty mount point. When a drive is unplugged, the folder it was
// mounted on may stay behind, empty, on the system disk; anything created below it then
// lands on the system disk and reappears as "installed" when the drive returns (hidden under
// it). Every creation of folders in a workspace or engine root is checked here first.
//
// The checks ask the file system with a time limit (a dead drive counts as gone) and may be
// called from any thread; they block for at most `kAnswerLimit` each.
namespace sculptory::storage::WorkspaceVolumeGuard {

inline constexpr std::chrono::milliseconds kAnswerLimit{2000};

// Where drives are mounted and how to tell a mounted one; tests supply their own.
struct Drives {
    QStringList mountRoots;
    // Whether a file system is mounted exactly at a path (VolumeQueries::isMountPoint).
    std::function<bool(const QString&)> isMountPoint;
};

// The identity to record for a folder being set up as a workspace or engine root: the
// identity of the file system holding it (or its nearest existing parent), when that file
// system has one that survives a remount (a uuid or file-system id). A bare device number
// ("dev:…", network shares for instance) changes at every mount, so none is recorded and the
// checks fall back to the drive being mounted.
std::optional<QString> identityToRecord(const QString& folder);

// Whether `root` lies on the file system it was set up on: its nearest existing folder has
// the recorded identity. Without a recorded identity (older layouts): if it lies on a drive
// below one of the mount roots, that drive is mounted.
bool isOnItsDrive(const QString& root, const std::optional<QString>& recordedIdentity,
                  const Drives& drives);

// Whether the workspace folder (or the engine root) exists now on its own drive.
bool isWorkspaceMounted(const core::WorkspaceConfig& config, const Drives& drives);
bool isEngineLocationMounted(const core::WorkspaceConfig& config, const Drives& drives);

// Done when folders may be created at `path`: it lies outside the layout, or the root that
// holds it (the engine root or the workspace) is on its drive. Otherwise the "drive not
// connected" error naming the drive.
core::Status checkBeforeCreating(const core::WorkspaceConfig& config, const QString& path,
                                 const Drives& drives);

// Done unless `folder` lies on a drive below one of the mount roots whose mount point has no
// file system mounted on it right now.
core::Status checkDriveMounted(const QString& folder, const Drives& drives);

} // namespace sculptory::storage::WorkspaceVolumeGuard
