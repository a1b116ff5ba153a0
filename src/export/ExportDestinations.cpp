/*
 * Picks the folder and file name for an export and copies finished files into place. A panel
 * starts at the folder remembered from the last confirmed one, then falls back to the user's
 * configured folder if it is usable, then to the default under Downloads. Looking up a folder can
 * create it, so these functions are not pure queries. The remembered folder lives only in this
 * process, behind a mutex. Copying goes through a partial file that is renamed at the end.
 */
#include "export/ExportDestinations.h"

#include "export/ExportError.h"
#include "export/ExportLeftovers.h"

#include "core/ExportDestination.h"
#include "core/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace sculptory::exporting::ExportDestinations {

namespace {

// Room for " yyyy-MM-dd HH-mm-ss (99).ext" within the 255 bytes a file name may have.
constexpr int kMaxNameBytes = 200;

QMutex& lastAskedMutex()
{
    static QMutex mutex;
    return mutex;
}

// Touch the reference only while holding lastAskedMutex; the public accessors copy the value in or
// out under that lock.
std::optional<QString>& lastAsked()
{
    static std::optional<QString> folder;
    return folder;
}

bool isWritable(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

} // namespace

// The C locale keeps the digits plain ASCII whatever the user's language settings are.
QString timestampSuffix(const QDateTime& now)
{
    return QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

QString safeFileName(const QString& jobName)
{
    QString name;
    name.reserve(jobName.size());
    for (const QChar c : jobName)
        name.append(c == QLatin1Char('/') || c.category() == QChar::Other_Control ? QLatin1Char(' ') : c);
    // Blanks are trimmed again after the dots because removing dots can expose new ones:
    // "../Robot" becomes ".. Robot", then " Robot", then "Robot".
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    // The limit counts UTF-8 bytes while chop removes UTF-16 units, so the size is measured anew
    // each round. A name of 100 three-byte characters ends at 66, which is 198 bytes.
    while (name.toUtf8().size() > kMaxNameBytes)
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Model") : name;
}

QString collisionFreeURL(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    const QString first = dir.filePath(name);
    // exists() follows links and reports a dangling one as missing, so links are tested separately
    // to keep their names from being taken as free.
    if (!QFileInfo::exists(first) && !QFileInfo(first).isSymLink())
        return first;
    // Only the last dot splits the name: "robot.v1.glb" becomes "robot.v1 (2).glb".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)").arg(stem).arg(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        const QString path = dir.filePath(candidate);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

// The extension comes separately, so dots in the name need no care: "robot" with "glb" gives
// "robot.glb", then "robot 2.glb".
QString bulkFileURL(const QString& folder, const QString& name, const QString& extension)
{
    const QDir dir(folder);
    const QString first = dir.filePath(name + QLatin1Char('.') + extension);
    if (!QFileInfo::exists(first))
        return first;
    for (int n = 2;; ++n) {
        const QString path = dir.filePath(QStringLiteral("%1 %2.%3").arg(name).arg(n).arg(extension));
        if (!QFileInfo::exists(path))
            return path;
    }
}

QString defaultExportsDirectory()
{
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    const QString folder = QDir(downloads).filePath(QStringLiteral("Sculptory"));
    QDir().mkpath(folder); // a failure shows when the export writes
    return folder;
}

// For a missing folder the test is to create it, so a true result means the folder now exists.
// mkdir makes one level only, so a path whose parent is gone, such as one on an unmounted drive,
// is refused and not rebuilt.
bool isUsable(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir() && isWritable(folder);
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() || !isWritable(parent))
        return false;
    return QDir(parent).mkdir(info.fileName());
}

QString folderWhenNotAsked()
{
    const auto custom = core::ExportDestination::shared().customDirectory();
    if (custom && !custom->isEmpty() && isUsable(*custom))
        return *custom;
    return defaultExportsDirectory();
}

std::optional<QString> lastAskedDirectory()
{
    QMutexLocker lock(&lastAskedMutex());
    return lastAsked();
}

void setLastAskedDirectory(const QString& folder)
{
    QMutexLocker lock(&lastAskedMutex());
    lastAsked() = folder;
}

QString panelStartFolder()
{
    if (auto last = lastAskedDirectory())
        return *last;
    return folderWhenNotAsked();
}

core::Status copyFile(const QString& source, const QString& target)
{
    const QFileInfo info(target);
    const QByteArray temporary = QFile::encodeName(ExportLeftovers::partialPathFor(target));
    // The system's own calls throughout: Qt's files report a write cut short by a full drive
    // as "Unknown error", and the person must read that the drive is full.
    const auto failed = [&](const char* what, const QString& name, int error) {
        // The error number is passed in because any later system call may overwrite errno.
        return exportFailed(QStringLiteral("\u201C%1\u201D couldn't be %2: %3")
                                .arg(name, QLatin1String(what), QString::fromLocal8Bit(std::strerror(error))));
    };
    const int input = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return failed("read", QFileInfo(source).fileName(), errno);
    // O_EXCL makes the open fail if the temporary name is already taken, so another file is never
    // written into. The umask narrows the 0666 permissions.
    const int output = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0) {
        const int error = errno;
        ::close(input);
        return failed("written", info.fileName(), error);
    }
    int error = core::FileCopy::copyContents(input, output);
    // The data must reach the drive before the rename; otherwise a power cut could leave the
    // target's name on an incomplete file.
    if (error == 0 && ::fsync(output) != 0)
        error = errno;
    // Closing can report a delayed write error, so it counts as a failure, but an earlier error is
    // kept as the cause.
    if (::close(output) != 0 && error == 0)
        error = errno;
    ::close(input);
    // Both names are in one folder, so the rename replaces an old target in a single step. Until
    // then the target has not been touched, and a failure needs only the partial copy removed.
    if (error == 0 && std::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failed("written", info.fileName(), error);
    }
    return core::Done{};
}

} // namespace sculptory::exporting::ExportDestinations
