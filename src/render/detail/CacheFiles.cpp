/*
 * Picks the cache folder and keeps each entry in a file named by the SHA-256 of its key. `write`
 * and `read` share one stream layout (magic, key, payload digest, payload), so a change to either
 * needs the same change in the other.
 */
#include "render/detail/CacheFiles.h"

#include "render/RenderCache.h"
#include "render/detail/Gl.h"

#include "core/AtomicFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <mutex>

namespace sculptory::render {

namespace {

// Raised whenever what the renderer stores changes its meaning, so that older entries are
// passed over.
constexpr int kCacheVersion = 1;
constexpr quint32 kMagic = 0x53435243; // "SCRC"

// Guards `directoryOverride`, which is copied out under the lock.
std::mutex directoryMutex;
QString directoryOverride;

} // namespace

QString RenderCache::directory()
{
    {
        std::lock_guard lock(directoryMutex);
        // An empty override means the standard cache location, so setting an empty folder restores
        // it.
        if (!directoryOverride.isEmpty())
            return directoryOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/render");
}

void RenderCache::setDirectory(const QString& folder)
{
    std::lock_guard lock(directoryMutex);
    directoryOverride = folder;
}

namespace detail::CacheFiles {

namespace {

QByteArray digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // glGetString returns null when it fails, and the key then holds an empty part.
    return text ? QByteArray(text) : QByteArray();
}

} // namespace

// Needs a current context. A driver update changes the version string and with it the file names,
// so entries made under the old driver are no longer found.
QByteArray contextKey()
{
    return "sculptory-render " + QByteArray::number(kCacheVersion) + '\n' + glString(GL_VENDOR) + '\n'
        + glString(GL_RENDERER) + '\n' + glString(GL_VERSION) + '\n';
}

QString path(const QString& kind, const QByteArray& key)
{
    // Hashing gives a name of 64 hex digits, however long the key and whatever bytes it holds.
    return RenderCache::directory() + u'/' + kind + u'/' + QString::fromLatin1(digest(key).toHex()) + QStringLiteral(".bin");
}

std::optional<QByteArray> read(const QString& kind, const QByteArray& key)
{
    QFile file(path(kind, key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    quint32 magic = 0;
    QByteArray storedKey, storedDigest, payload;
    in >> magic >> storedKey >> storedDigest >> payload;
    // The status catches a truncated file, and `atEnd` one with bytes left over.
    if (in.status() != QDataStream::Ok || magic != kMagic || storedKey != key || !in.atEnd()
        || storedDigest != digest(payload))
        return std::nullopt;
    return payload;
}

void write(const QString& kind, const QByteArray& key, const QByteArray& payload)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << kMagic << key << digest(payload) << payload;
    }
    core::AtomicFile::write(path(kind, key), bytes);
}

} // namespace detail::CacheFiles

} // namespace sculptory::render
