#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Deletes in-between files older than the user's retention: the step previews engines leave
// directly in each job folder ("step_*.png", ".jpg", ".bin") and whole entries of the
// workspace's temporary folder. Synchronous and silent: unreadable folders count as empty,
// unreadable dates keep the file, failed removals are skipped. Run it off the GUI thread.
namespace sculptory::storage::InBetweenFilesPruner {

struct Result {
    int removedCount = 0;         // a whole temporary-folder entry counts once
    std::int64_t freedBytes = 0;  // allocated sizes, measured just before each removal

    friend bool operator==(const Result&, const Result&) = default;
};

// Removes what is more than `maxAgeSeconds` older than `now`. Either root may be absent; a
// root that is empty, relative or not an existing folder counts as absent.
// Job folders and temporary entries that hold, or lie in, one of `busyPaths` (the running
// job's folder, an install's scratch folder) are left alone. Links are never followed: a
// linked job folder is not looked into, and a linked temporary entry is removed as a link.
Result prune(const std::optional<QString>& jobsRoot, const std::optional<QString>& tempRoot, double maxAgeSeconds,
             const QDateTime& now, const QStringList& busyPaths = {});

// The newest modification time of an item and everything below it; none when no time could
// be read. A folder is as young as the youngest file inside it.
std::optional<QDateTime> newestModification(const QString& path);

} // namespace sculptory::storage::InBetweenFilesPruner
