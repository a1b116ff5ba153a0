#pragma once

#include "core/WorkspaceConfig.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What work killed part way (SIGKILL, a power cut, a crash) leaves behind, and the sweep that
// removes it at the next start. Each of these is removed however its work ends, except when
// the process dies with it:
// - an import's job folder that still holds the import's unfinished marker: no record names
//   it, yet it counts on disk (a large model's folder weighs gigabytes);
// - a project import's unpack folder ("sculptory-import-<process id>-…") in the system's
//   temporary folder;
// - a retopology's scratch folder ("sculptory-retopo-<process id>-…") in the system's
//   temporary folder;
// - a Photo Scan's photo and work folders ("objectcapture-<job id>", "….work") in the
//   workspace's temporary folder.
// The system's temporary folder is shared with every other process of the user, a second
// Sculptory among them: what lies there is removed only once the process its name carries
// has ended.
namespace sculptory::app::KilledWorkLeftovers {

struct Folders {
    // The workspace whose jobs and temporary folders are swept; none: neither is.
    std::optional<core::WorkspaceConfig> workspace;
    // False while a run keeps its Photo Scan folders in the workspace's temporary folder.
    bool workspaceTemp = true;
    QString systemTemp; // QDir::tempPath(); empty: not swept
};

struct Swept {
    int unfinishedImports = 0;
    int importUnpacks = 0;
    int retopologyScratch = 0;
    int photoScanFolders = 0;

    friend bool operator==(const Swept&, const Swept&) = default;
};

// Removes the leftovers above. An item that holds or lies in one of `busyPaths`, or that
// changed at `startedAt` or later (work this run began), is kept; links are removed as links,
// never followed; folders that are not there are passed over. In the workspace, nothing is
// removed outside it: a jobs or temporary folder that leads elsewhere once links are resolved
// is passed over with the reason logged. Blocks on the file system: call it off the GUI
// thread.
Swept sweep(const Folders& folders, const QStringList& busyPaths, const QDateTime& startedAt);

} // namespace sculptory::app::KilledWorkLeftovers
