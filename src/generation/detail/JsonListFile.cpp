#include "generation/detail/JsonListFile.h"

#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace sculptory::generation::detail::JsonListFile {

namespace {

QString freeAsidePath(const QString& path)
{
    const QString base = path + QStringLiteral(".corrupt");
    if (!QFileInfo::exists(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral("-%1").arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

QString backupPath(const QString& path) { return path + QStringLiteral(".bak"); }

bool save(const QString& path, const QByteArray& bytes, QString* errorText)
{
    if (QFileInfo::exists(path)) {
        const QString backup = backupPath(path);
        const QString staging = backup + QStringLiteral(".tmp");
        QFile::remove(staging);
        // A hard link costs nothing and appears whole; the rename then replaces the old backup
        // in one step.
        const bool linked = ::link(QFile::encodeName(path).constData(), QFile::encodeName(staging).constData()) == 0
                            || QFile::copy(path, staging);
        if (linked)
            ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(backup).constData());
        // After a save that failed, the backup is already a link to the file itself; a rename
        // between two links to one file does nothing and leaves the staging name behind.
        QFile::remove(staging);
    }
    return core::AtomicFile::write(path, bytes, errorText);
}

std::optional<QString> moveAside(const QString& path)
{
    const QString target = freeAsidePath(path);
    if (!QFile::rename(path, target))
        return std::nullopt;
    return target;
}

std::optional<QString> copyAside(const QString& path)
{
    const QString target = freeAsidePath(path);
    if (!QFile::copy(path, target))
        return std::nullopt;
    return target;
}

} // namespace sculptory::generation::detail::JsonListFile
