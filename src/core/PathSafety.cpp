/*
 * Checks paths against a root folder in three ways and creates folders below it. joinInside works
 * on the text alone, while isStrictlyInside and resolvesInside also ask the file system where
 * links lead. Those answers hold only for the moment of asking, whereas makeFoldersInside keeps
 * its guarantee during the walk by holding an open descriptor for the folder it has reached.
 */
#include "core/PathSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::core::PathSafety {

namespace {

bool isWithin(const QString& root, const QString& path)
{
    if (path == root)
        return true;
    // The slash keeps "/a/bc" from counting as inside "/a/b"; a root of "/" already ends with one.
    // Both paths must be in the same cleaned or canonical form, as this compares text only.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

bool isSingleComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> joinInside(const QString& root, const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(0)))
        return std::nullopt;
    const auto parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Compared by whole component: "a/../b" is refused although it would stay inside, while "a..b"
    // is an ordinary name. This must come before cleanPath, which would fold the ".." away.
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return std::nullopt;
    }
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString joined = QDir::cleanPath(cleanRoot + QLatin1Char('/') + relativePath);
    // A relative path such as "." cleans to the root itself and is refused here.
    if (joined == cleanRoot || !isWithin(cleanRoot, joined))
        return std::nullopt;
    return joined;
}

bool isStrictlyInside(const QString& root, const QString& path)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QFileInfo info(QDir::cleanPath(QDir(root).absoluteFilePath(path)));
    const QString name = info.fileName();
    if (!isSingleComponent(name))
        return false;
    // Only the parent is resolved. For the root itself the parent lies one level above, so the
    // final test fails; for a direct child it equals the root and passes.
    const QString canonicalParent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (canonicalParent.isEmpty())
        return false;
    return isWithin(canonicalRoot, canonicalParent);
}

bool resolvesInside(const QString& root, const QString& path)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (cleanPath == cleanRoot || !isWithin(cleanRoot, cleanPath))
        return false;
    const QFileInfo rootInfo(cleanRoot);
    // exists() follows links and is false for a dangling one, so a root that is a dangling link
    // needs the second test to reach the refusal below.
    if (!rootInfo.exists() && !rootInfo.isSymLink())
        return true; // nothing below a root that does not exist yet can lead elsewhere
    const QString canonicalRoot = rootInfo.canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    // Climbs from the parent towards the root. With root "/r", path "/r/a/b/c" and only "/r/a"
    // present, it stops at "/r/a" and resolves that. It must end, because cleanPath was shown
    // above to lie below cleanRoot.
    QString existing = QFileInfo(cleanPath).path();
    while (existing != cleanRoot) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink())
            break;
        existing = info.path();
    }
    // A dangling link resolves to nothing and is refused with the rest.
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return !resolved.isEmpty() && isWithin(canonicalRoot, resolved);
}

int makeFoldersInside(const QString& root, const QString& relativeFolder)
{
    // The root is opened without O_NOFOLLOW, so it may itself be a link; only the levels below it
    // may not.
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    int error = 0;
    for (const QString& name : relativeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue;
        if (!isSingleComponent(name)) {
            error = EINVAL;
            break;
        }
        const QByteArray native = QFile::encodeName(name);
        constexpr int kLevelFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder, native.constData(), kLevelFlags);
        // EEXIST is no failure here, since the second open decides whether what now stands there
        // is a real folder.
        if (next < 0 && errno == ENOENT) {
            // Made afresh, or by someone else meanwhile: either way it is opened without
            // following a link, so only a real folder is walked into.
            if (::mkdirat(folder, native.constData(), 0755) != 0 && errno != EEXIST) {
                error = errno;
                break;
            }
            next = ::openat(folder, native.constData(), kLevelFlags);
        }
        if (next < 0) {
            // Saved before fstatat and close, either of which may overwrite errno.
            error = errno;
            // With O_DIRECTORY a link is refused as "not a folder"; it is told apart here.
            struct stat info {};
            if (error == ENOTDIR && ::fstatat(folder, native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(info.st_mode))
                error = ELOOP;
            break;
        }
        ::close(folder);
        // The new level replaces its parent, which was just closed, so one descriptor is held
        // between levels and the close after the loop releases the last on every way out.
        folder = next;
    }
    ::close(folder);
    return error;
}

} // namespace sculptory::core::PathSafety
