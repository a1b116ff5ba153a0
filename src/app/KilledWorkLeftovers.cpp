#include "app/KilledWorkLeftovers.h"

#include "core/ExistingFolder.h"
#include "core/WorkspaceBounds.h"
#include "export/ModelImporter.h"
#include "export/ProjectArchive.h"
#include "mesh/Retopologizer.h"
#include "storage/BusyPaths.h"
#include "storage/DiskUsage.h"
#include "storage/ExternalWorkspaceManager.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace sculptory::app::KilledWorkLeftovers {

namespace {

constexpr const char* kCleanUp = "removing what killed work left";

// Whether the folder `name` (`prefix`, a process id, "-", then anything) was made by a process
// that has ended. Another process of the user may be working in its folder right now; a
// process id that cannot be read, or is this one's, keeps it.
bool ownerHasEnded(const QString& name, QLatin1String prefix)
{
    if (!name.startsWith(prefix))
        return false;
    bool ok = false;
    const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    return ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool isImportUnpack(const QString& path)
{
    return ownerHasEnded(QFileInfo(path).fileName(), QLatin1String(exporting::ProjectArchive::kUnpackFolderPrefix));
}

bool isRetopologyScratch(const QString& path)
{
    return ownerHasEnded(QFileInfo(path).fileName(), QLatin1String(mesh::Retopologizer::kScratchFolderPrefix));
}

// Photo Scan names its folders after the job: "objectcapture-<id>" and "objectcapture-<id>.work".
bool isPhotoScanFolder(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1String("objectcapture-"));
}

// Where a sweep works and how it removes: in the workspace only through its guard.
struct Place {
    std::optional<QString> folder;                  // canonical; none: not swept
    std::optional<core::WorkspaceConfig> workspace; // the guard, for a folder of the workspace
};

Place systemPlace(const QString& folder) { return {core::ExistingFolder::canonical(folder), std::nullopt}; }

Place workspacePlace(const core::WorkspaceConfig& workspace, const QString& folder)
{
    return {core::WorkspaceBounds::folderToClean(workspace, folder, kCleanUp), workspace};
}

bool removeItem(const Place& place, const QString& path)
{
    if (!place.workspace)
        return !storage::DiskUsage::removeItem(path);
    if (const core::Status removed = storage::ExternalWorkspaceManager::removeItemInside(place.workspace, path); !removed) {
        qWarning("Sculptory: %s: %s", kCleanUp, qPrintable(removed.error().explanation()));
        return false;
    }
    return true;
}

// Removes each real folder directly in the place that `matches`, unless it is busy or this run
// changed it; counts what went.
int sweepFolder(const Place& place, const std::function<bool(const QString&)>& matches, const QStringList& busyPaths,
                const QDateTime& startedAt)
{
    if (!place.folder)
        return 0;
    const QDir dir(*place.folder);
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir() || !matches(path))
            continue;
        if (storage::touchesBusyPath(path, busyPaths) || storage::touchesBusyPath(info.canonicalFilePath(), busyPaths))
            continue;
        const std::optional<QDateTime> newest = storage::DiskUsage::newestModification(path);
        if (!newest || *newest >= startedAt)
            continue;
        if (removeItem(place, path))
            ++removed;
    }
    return removed;
}

} // namespace

Swept sweep(const Folders& folders, const QStringList& busyPaths, const QDateTime& startedAt)
{
    Swept swept;
    const Place systemTemp = systemPlace(folders.systemTemp);
    swept.importUnpacks = sweepFolder(systemTemp, &isImportUnpack, busyPaths, startedAt);
    swept.retopologyScratch = sweepFolder(systemTemp, &isRetopologyScratch, busyPaths, startedAt);
    if (!folders.workspace)
        return swept;
    const core::WorkspaceConfig& workspace = *folders.workspace;
    swept.unfinishedImports = sweepFolder(workspacePlace(workspace, workspace.jobsPath),
                                          &exporting::ModelImporter::isUnfinishedImport, busyPaths, startedAt);
    if (folders.workspaceTemp)
        swept.photoScanFolders =
            sweepFolder(workspacePlace(workspace, workspace.tempPath), &isPhotoScanFolder, busyPaths, startedAt);
    return swept;
}

} // namespace sculptory::app::KilledWorkLeftovers
