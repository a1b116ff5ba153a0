#include "storage/InBetweenFilesPruner.h"

#include "storage/BusyPaths.h"
#include "storage/DiskUsage.h"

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

void removeCounting(const QString& path, Result& result)
{
    const std::int64_t size = DiskUsage::allocatedSize(path);
    if (DiskUsage::removeItem(path))
        return; // failed: neither counted nor reported
    result.removedCount += 1;
    result.freedBytes += size;
}

} // namespace

Result prune(const std::optional<QString>& jobsRoot, const std::optional<QString>& tempRoot, double maxAgeSeconds,
             const QDateTime& now, const QStringList& busyPaths)
{
    Result result;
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
                removeCounting(path, result);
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
            removeCounting(path, result);
        }
    }
    return result;
}

std::optional<QDateTime> newestModification(const QString& path)
{
    return DiskUsage::newestModification(path);
}

} // namespace sculptory::storage::InBetweenFilesPruner
