/*
 * Turns the contents of a drag into paths of files on disk. collectDroppedFiles tries local file
 * URLs, then raw bytes in an image or video format, then a picture held as a QImage, and settles
 * on the first that applies. The last two go through writeDroppedTemp, which prepares the folder,
 * clears out old drops and writes a new file with the suffix extensionFor picks. accepts looks for
 * the same sources but writes nothing, so it can be asked repeatedly while a drag moves.
 */
#include "ui/editor/DropIntake.h"

#include "generation/PhotoIntake.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sculptory::ui::editor::DropIntake {

namespace {

const QStringList& videoExtensions()
{
    static const QStringList extensions{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    return extensions;
}

bool isMovieType(const QMimeType& type)
{
    // The inheritance test adds types the MIME database derives from video/mp4 under a name
    // without the video/ prefix.
    return type.isValid() && (type.name().startsWith(QLatin1String("video/")) || type.inherits(QStringLiteral("video/mp4")));
}

bool isImageType(const QMimeType& type) { return type.isValid() && type.name().startsWith(QLatin1String("image/")); }

// The first format of the drag that is an image, else a movie (each format is tried for
// both before the next one).
std::optional<QString> mediaFormat(const QMimeData& data)
{
    const QMimeDatabase types;
    for (const QString& format : data.formats()) {
        const QMimeType type = types.mimeTypeForName(format);
        if (isImageType(type) || isMovieType(type))
            return format;
    }
    return std::nullopt;
}

void removeOldDrops(const QString& folder)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-7);
    // Only regular files with this prefix are candidates, so anything else kept in the folder
    // stays, and links are left alone.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("drop-*")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& file : files)
        if (file.lastModified() < cutoff)
            QFile::remove(file.absoluteFilePath());
}

// Makes the folder when missing and keeps it to the user alone; false when it is not a
// real folder of ours (a link, or someone else's).
bool preparePrivateFolder(const QString& folder)
{
    // The result is not needed: when the folder could not be made, lstat below fails.
    QDir().mkpath(folder);
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    // lstat judges the path itself, so a link to a folder fails the S_ISDIR test. The check must
    // come before chmod, which would follow the link and change its target.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    return ::chmod(path.constData(), 0700) == 0;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    // write may take less than it is given: if 4096 of 10000 bytes go out, the next round starts
    // at offset 4096 with 5904 left. An interrupted call is repeated, and empty data gives an
    // empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return ::fsync(fd) == 0;
}

} // namespace

bool accepts(const QMimeData& data)
{
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); }))
            return true;
    }
    return data.hasImage() || mediaFormat(data).has_value();
}

QString extensionFor(const QString& mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    const QString preferred = type.isValid() ? type.preferredSuffix().toLower() : QString();
    // Movies are sorted out first, so a video/webm drop, whose suffix is not in the list, becomes
    // "mov". A type the database does not know has an empty suffix, is no movie and is handled by
    // the image line.
    if (isMovieType(type))
        return videoExtensions().contains(preferred) ? preferred : QStringLiteral("mov");
    return generation::PhotoIntake::supportedExtensions().contains(preferred) ? preferred : QStringLiteral("png");
}

QString defaultDropsFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir(cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/Sculptory") : cache)
        .filePath(QStringLiteral("SculptoryDrops"));
}

std::optional<QString> writeDroppedTemp(const QByteArray& bytes, const QString& mimeType, const QString& folder)
{
    if (!preparePrivateFolder(folder))
        return std::nullopt;
    // Runs only after the folder passed its check, so nothing is deleted through a link or in
    // another user's folder.
    removeOldDrops(folder);
    const QString name = QStringLiteral("drop-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper()
        + QLatin1Char('.') + extensionFor(mimeType);
    const QString path = QDir(folder).filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    // O_EXCL makes a clash of the eight random characters fail here instead of overwriting an
    // earlier drop.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const bool complete = writeAll(fd, bytes);
    ::close(fd);
    // A file cut short, for example by a full disk, is removed so that no half-written photo is
    // left behind.
    if (!complete) {
        ::unlink(encoded.constData());
        return std::nullopt;
    }
    return path;
}

QStringList collectDroppedFiles(const QMimeData& data, const QString& dropsFolder)
{
    QStringList files;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                files << url.toLocalFile();
        // A drag with only web links leaves the list empty and goes on, so image bytes sent along
        // with the link can still be used.
        if (!files.isEmpty())
            return files;
    }
    if (const auto format = mediaFormat(data)) {
        if (auto path = writeDroppedTemp(data.data(*format), *format, dropsFolder))
            files << *path;
        return files;
    }
    if (data.hasImage()) {
        // An image handed over as a picture only (another Qt program): stored as PNG.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            if (auto path = writeDroppedTemp(png, QStringLiteral("image/png"), dropsFolder))
                files << *path;
    }
    return files;
}

} // namespace sculptory::ui::editor::DropIntake
