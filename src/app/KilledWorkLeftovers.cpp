#include "app/KilledWorkLeftovers.h"

#include "core/ExistingFolder.h"
#include "export/ModelImporter.h"
#include "export/ProjectArchive.h"
#include "storage/BusyPaths.h"
#include "storage/DiskUsage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace sculptory::app::KilledWorkLeftovers {

namespace {

// The retopology's scratch folder is a QTemporaryDir named after the application.
bool isRetopologyScratch(const QString& path)
{
    static const QRegularExpression name(QStringLiteral("^Sculptory-[A-Za-z0-9]{6}$"));
    if (!name.match(QFileInfo(path).fileName()).hasMatch())
        return false;
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return entries == QStringList{QStringLiteral("retopo.py")};
}

// A project import's unpack folder whose process is gone: the system's temporary folder is
// shared, and another process (a second program, a test) may be unpacking there right now.
bool isImportUnpack(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const QLatin1String prefix(exporting::ProjectArchive::kUnpackFolderPrefix);
    if (!name.startsWith(prefix))
        return false;
    bool ok = false;
    const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    return ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Photo Scan names its folders after the job: "objectcapture-<id>" and "objectcapture-<id>.work".
bool isPhotoScanFolder(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1String("objectcapture-"));
}

// Removes each real folder directly in `root` that `matches`, unless it is busy or this run
// changed it; counts what went.
int sweepFolder(const QString& root, const std::function<bool(const QString&)>& matches, const QStringList& busyPaths,
                const QDateTime& startedAt)
{
    const std::optional<QString> folder = core::ExistingFolder::canonical(root);
    if (!folder)
        return 0;
    const QDir dir(*folder);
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
        if (!storage::DiskUsage::removeItem(path))
            ++removed;
    }
    return removed;
}

} // namespace

Swept sweep(const Folders& folders, const QStringList& busyPaths, const QDateTime& startedAt)
{
    Swept swept;
    swept.unfinishedImports =
        sweepFolder(folders.jobsRoot, &exporting::ModelImporter::isUnfinishedImport, busyPaths, startedAt);
    swept.importUnpacks = sweepFolder(folders.systemTemp, &isImportUnpack, busyPaths, startedAt);
    swept.retopologyScratch = sweepFolder(folders.systemTemp, &isRetopologyScratch, busyPaths, startedAt);
    swept.photoScanFolders = sweepFolder(folders.workspaceTemp, &isPhotoScanFolder, busyPaths, startedAt);
    return swept;
}

} // namespace sculptory::app::KilledWorkLeftovers
