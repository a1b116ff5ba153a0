#include "storage/InBetweenFilesPruner.h"

#include "core/WorkspaceBounds.h"
#include "storage/BusyPaths.h"
#include "storage/DiskUsage.h"
#include "storage/ExternalWorkspaceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sculptory::storage::InBetweenFilesPruner {

namespace {

QStringList directEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool isStepPreview(const QString& name)
{
    if (!name.startsWith(QLatin1String("step_")))
        return false;
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == QLatin1String("png") || extension == QLatin1String("bin") || extension == QLatin1String("jpg");
}

bool isOlderThan(const QDateTime& date, const QDateTime& now, double maxAgeSeconds)
{
    return static_cast<double>(date.msecsTo(now)) / 1000.0 > maxAgeSeconds;
}

void removeCounting(const core::WorkspaceConfig& workspace, const QString& path, Result& result)
{
    const std::int64_t size = DiskUsage::allocatedSize(path);
    if (const core::Status removed = ExternalWorkspaceManager::removeItemInside(workspace, path); !removed) {
        // Refused (the folder was swapped for a link meanwhile) or failed: neither counted
        // nor shown, only logged.
        qWarning("Sculptory: in-between files: %s", qPrintable(removed.error().explanation()));
        return;
    }
    result.removedCount += 1;
    result.freedBytes += size;
}

// The busy paths as given and as resolved: the roots are listed by their canonical paths, and
// a busy path named through a link must still be recognised there.
QStringList withCanonicalForms(const QStringList& busyPaths)
{
    QStringList all = busyPaths;
    for (const QString& path : busyPaths) {
        if (path.isEmpty())
            continue;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && !all.contains(canonical))
            all.append(canonical);
    }
    return all;
}

} // namespace

Result prune(const core::WorkspaceConfig& workspace, Folders folders, double maxAgeSeconds, const QDateTime& now,
             const QStringList& givenBusyPaths)
{
    Result result;
    // An empty or missing root is no root: listed as it stands, it would be the working
    // folder. One that leads out of the workspace is no root either.
    constexpr const char* kCleanUp = "pruning in-between files";
    const std::optional<QString> jobsRoot =
        folders.jobs ? core::WorkspaceBounds::folderToClean(workspace, workspace.jobsPath, kCleanUp) : std::nullopt;
    const std::optional<QString> tempRoot =
        folders.temp ? core::WorkspaceBounds::folderToClean(workspace, workspace.tempPath, kCleanUp) : std::nullopt;
    const QStringList busyPaths = withCanonicalForms(givenBusyPaths);
    if (jobsRoot) {
        const QDir jobs(*jobsRoot);
        for (const QString& jobName : directEntries(*jobsRoot)) {
            const QString jobFolder = jobs.filePath(jobName);
            const QFileInfo job(jobFolder);
            if (job.isSymLink() || !job.isDir() || touchesBusyPath(jobFolder, busyPaths))
                continue;
            const QDir folder(jobFolder);
            for (const QString& name : directEntries(jobFolder)) {
                if (!isStepPreview(name))
                    continue;
                const QString path = folder.filePath(name);
                const QFileInfo info(path);
                if (info.isDir() && !info.isSymLink())
                    continue; // sub-folders of a job are never touched
                const auto modified = DiskUsage::newestModification(path); // a file's own time
                if (!modified || !isOlderThan(*modified, now, maxAgeSeconds))
                    continue;
                removeCounting(workspace, path, result);
            }
        }
    }
    if (tempRoot) {
        const QDir temp(*tempRoot);
        for (const QString& name : directEntries(*tempRoot)) {
            const QString path = temp.filePath(name);
            if (touchesBusyPath(path, busyPaths))
                continue;
            const auto newest = newestModification(path);
            if (!newest || !isOlderThan(*newest, now, maxAgeSeconds))
                continue;
            removeCounting(workspace, path, result);
        }
    }
    return result;
}

std::optional<QDateTime> newestModification(const QString& path)
{
    return DiskUsage::newestModification(path);
}

} // namespace sculptory::storage::InBetweenFilesPruner
