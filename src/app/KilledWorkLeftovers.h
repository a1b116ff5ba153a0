#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What work killed part way (SIGKILL, a power cut, a crash) leaves behind, and the sweep that
// removes it at the next start. Each of these is removed however its work ends, except when
// the process dies with it:
// - an import's job folder that still holds the import's unfinished marker: no record names
//   it, yet it counts on disk (a large model's folder weighs gigabytes);
// - a project import's unpack folder ("sculptory-import-…") in the system's temporary folder;
// - a retopology's scratch folder in the system's temporary folder ("Sculptory-" and six
//   characters, holding nothing but the script "retopo.py");
// - a Photo Scan's photo and work folders ("objectcapture-<job id>", "….work") in the
//   workspace's temporary folder.
namespace sculptory::app::KilledWorkLeftovers {

struct Folders {
    QString jobsRoot;      // the workspace's jobs folder; empty: not swept
    QString workspaceTemp; // the workspace's temporary folder; empty: not swept
    QString systemTemp;    // QDir::tempPath(); empty: not swept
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
// never followed; folders that are not there are passed over. Blocks on the file system:
// call it off the GUI thread.
Swept sweep(const Folders& folders, const QStringList& busyPaths, const QDateTime& startedAt);

} // namespace sculptory::app::KilledWorkLeftovers
