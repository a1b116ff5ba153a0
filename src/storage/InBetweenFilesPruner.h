#pragma once

#include "core/WorkspaceConfig.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Deletes in-between files older than the user's retention: the step previews engines leave
// directly in each job folder ("step_*.png", ".jpg", ".bin") and whole entries of the
// workspace's temporary folder. Synchronous: unreadable folders count as empty, unreadable
// dates keep the file, failed removals are skipped. Run it off the GUI thread.
namespace sculptory::storage::InBetweenFilesPruner {

struct Result {
    int removedCount = 0;         // a whole temporary-folder entry counts once
    std::int64_t freedBytes = 0;  // allocated sizes, measured just before each removal

    friend bool operator==(const Result&, const Result&) = default;
};

// Which of the workspace's folders a pass prunes.
struct Folders {
    bool jobs = true; // the step previews in each job folder
    bool temp = true; // the entries of the temporary folder
};

// Removes what is more than `maxAgeSeconds` older than `now` from the jobs and temporary
// folders of `workspace`, as `folders` asks. Nothing outside the workspace is ever removed:
// a jobs or temporary folder that leads elsewhere once links are resolved (a link to a
// folder of the user's, a layout file naming one) is passed over whole with the reason
// logged, and each removal goes through the workspace's guard
// (ExternalWorkspaceManager::removeItemInside). A folder that is empty, relative or not an
// existing folder counts as absent.
// Job folders and temporary entries that hold, or lie in, one of `busyPaths` (the running
// job's folder, an install's scratch folder) are left alone. Links are never followed: a
// linked job folder is not looked into, and a linked temporary entry is removed as a link.
Result prune(const core::WorkspaceConfig& workspace, Folders folders, double maxAgeSeconds, const QDateTime& now,
             const QStringList& busyPaths = {});

// The newest modification time of an item and everything below it; none when no time could
// be read. A folder is as young as the youngest file inside it.
std::optional<QDateTime> newestModification(const QString& path);

} // namespace sculptory::storage::InBetweenFilesPruner
