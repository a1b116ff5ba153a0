/*
 * Reads files for an archive while keeping to one root folder. `readInside` fetches a single file
 * and `collect` walks a folder; both resolve links to canonical paths, compare these with the
 * canonical root and read through `readRegularFile`. Files that fail a check or cannot be opened
 * are left out without an error.
 */
#include "app/system/ContainedFiles.h"

#include "core/ExistingFolder.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::app::ContainedFiles {

namespace {

// The added "/" keeps "/data/logs-old" from passing as inside "/data/logs". The root itself does
// not count as inside.
bool isInside(const QString& canonicalRoot, const QString& canonicalPath)
{
    return !canonicalRoot.isEmpty() && canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Reads a path that has no links left in it; O_NOFOLLOW refuses a link swapped in since.
std::optional<QByteArray> readRegularFile(const QString& canonicalPath)
{
    const int fd = ::open(QFile::encodeName(canonicalPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> bytes;
    // The type is taken from the open descriptor, so it describes the very file that is read, even
    // if the path changes meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        QFile file;
        // `QFile` leaves the descriptor open, as it is closed below on every path.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            bytes = file.readAll();
    }
    ::close(fd);
    return bytes;
}

// `prefix` grows with the depth: the file "b.txt" in sub-folder "a" is recorded as "a/b.txt".
void collectInto(const QString& canonicalRoot, const QString& folder, const QString& prefix, bool skipHidden,
                 QList<File>& files)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (skipHidden && entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QString relative = prefix + entry.fileName();
        if (entry.isSymLink()) {
            // A dangling link has an empty canonical path, which `isInside` rejects.
            const QString target = entry.canonicalFilePath();
            if (!isInside(canonicalRoot, target) || QFileInfo(target).isDir())
                continue;
            // The content comes from the target, but the entry keeps the link's own name and
            // place.
            if (auto bytes = readRegularFile(target))
                files.append({relative, std::move(*bytes)});
        } else if (entry.isDir()) {
            // Passing false limits the hidden-name rule to the top folder; dot files further down
            // are collected.
            collectInto(canonicalRoot, entry.absoluteFilePath(), relative + QLatin1Char('/'), false, files);
        } else if (auto bytes = readRegularFile(entry.canonicalFilePath())) {
            files.append({relative, std::move(*bytes)});
        }
    }
}

} // namespace

std::optional<QByteArray> readInside(const QString& root, const QString& path)
{
    const std::optional<QString> canonicalRoot = core::ExistingFolder::canonical(root);
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // A missing file has an empty canonical path and is refused here too.
    if (!canonicalRoot || !isInside(*canonicalRoot, canonicalPath))
        return std::nullopt;
    return readRegularFile(canonicalPath);
}

QList<File> collect(const QString& root, const QString& folder, bool skipHiddenAtTop)
{
    QList<File> files;
    // Two folders that are not there would both canonicalise to "", compare equal and list
    // the working folder.
    const std::optional<QString> canonicalRoot = core::ExistingFolder::canonical(root);
    const std::optional<QString> canonicalFolder = core::ExistingFolder::canonical(folder);
    if (!canonicalRoot || !canonicalFolder
        || (*canonicalFolder != *canonicalRoot && !isInside(*canonicalRoot, *canonicalFolder)))
        return files;
    collectInto(*canonicalRoot, *canonicalFolder, QString(), skipHiddenAtTop, files);
    return files;
}

} // namespace sculptory::app::ContainedFiles
