#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::core::AtomicFile {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) { // no progress and no error: treat as a full disk
            errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The mode the replaced file had, or the usual mode of a new file under the current umask.
mode_t modeFor(const QByteArray& target)
{
    struct stat info {};
    if (::stat(target.constData(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

enum class MissingFolder { make, fail };

bool writeFile(const QString& path, const QByteArray& bytes, QString* errorText, MissingFolder missingFolder)
{
    const auto fail = [errorText](const QString& message) {
        if (errorText)
            *errorText = message;
        return false;
    };
    // A file kept as a link elsewhere (a dotfiles folder, say) is replaced where it lives.
    const QFileInfo info(path);
    const QString resolved = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath()
                                                                                      : info.absoluteFilePath();
    const QString folder = QFileInfo(resolved).absolutePath();
    if (missingFolder == MissingFolder::make && !QDir().mkpath(folder))
        return fail(QStringLiteral("Could not create the folder for %1.").arg(path));

    const QByteArray target = QFile::encodeName(resolved);
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modeFor(target));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(QStringLiteral("Could not create a file next to %1: %2.").arg(path, systemText(errno)));

    // Every step is checked: a full disk may only show at the flush to the device, and a
    // file renamed over the old one before that would leave nothing behind on a crash.
    const auto abandon = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return fail(QStringLiteral("Could not write %1: %2.").arg(path, systemText(error)));
    };
    if (!writeAll(fd, bytes))
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(errno);

    // The rename itself lives in the folder: flush it too, so the new name survives a crash.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace

int writeNew(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(target.constData());
    return error;
}

bool write(const QString& path, const QByteArray& bytes, QString* errorText)
{
    return writeFile(path, bytes, errorText, MissingFolder::make);
}

bool writeIntoExistingFolder(const QString& path, const QByteArray& bytes, QString* errorText)
{
    // The temporary file is made with O_CREAT alone, which fails in a folder that is not
    // there, also when it went an instant earlier.
    return writeFile(path, bytes, errorText, MissingFolder::fail);
}

} // namespace sculptory::core::AtomicFile
