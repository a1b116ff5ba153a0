#include "storage/EngineMoveSteps.h"

#include "core/WorkspaceConfig.h"
#include "storage/DiskUsage.h"
#include "storage/EngineLocationPlan.h"
#include "storage/VolumeQueries.h"
#include "storage/detail/FileWalk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::storage::EngineMoveSteps {

namespace {

using core::WorkspaceConfig;

// Progress reaches the GUI at most once per this many newly copied bytes.
constexpr std::int64_t kProgressStepBytes = 64'000'000;

const QStringList& engineFolders()
{
    return WorkspaceConfig::engineFolderNames();
}

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString stagedName(const QString& name)
{
    return QLatin1Char('.') + name + QStringLiteral(".moving");
}

bool itemExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString systemError(const QString& action, const QString& path, int error)
{
    return QStringLiteral("Couldn\u2019t ") + action + QStringLiteral(" \u201C") + path + QStringLiteral("\u201D: ")
           + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

Failure removalFailure(const QString& path, const QString& description)
{
    return Failure::fileSystem(QStringLiteral("Couldn\u2019t remove \u201C") + path + QStringLiteral("\u201D: ")
                               + description + QLatin1Char('.'));
}

StepStatus renameItem(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return Failure::fileSystem(systemError(QStringLiteral("move"), from, errno));
    return std::nullopt;
}

bool isAppleDouble(const char* name)
{
    return name[0] == '.' && name[1] == '_';
}

// Copies one regular file with its permissions, then gives it the source's times.
StepStatus copyFile(const QByteArray& from, const QByteArray& to, const struct stat& info)
{
    std::error_code error;
    std::filesystem::copy_file(from.toStdString(), to.toStdString(), error);
    if (error)
        return Failure::fileSystem(QStringLiteral("Couldn\u2019t copy \u201C") + QFile::decodeName(from)
                                   + QStringLiteral("\u201D: ") + QString::fromLocal8Bit(error.message())
                                   + QLatin1Char('.'));
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, 0);
    return std::nullopt;
}

} // namespace

QString Failure::moveFailedMessage() const
{
    switch (kind) {
    case Kind::cancelled:
        return QStringLiteral("Move cancelled. The engines stay where they were.");
    case Kind::refused:
        return text;
    case Kind::fileSystem:
        return QStringLiteral("The move failed and the engines stay where they were. ") + text;
    }
    return text;
}

std::variant<std::int64_t, Failure> preflight(const QString& source, const QString& destination, bool sameVolume,
                                              const PreflightEnvironment& environment,
                                              const std::atomic<bool>& cancelled)
{
    const auto evaluation = environment.pathPolicy.evaluate(destination);
    if (!evaluation.isAllowed)
        return Failure::refused(evaluation.message.value_or(QStringLiteral("That folder can't hold the engines.")));

    const QString from = WorkspaceConfig::standardizedPath(source);
    const QString to = WorkspaceConfig::standardizedPath(destination);

    QStringList occupied;
    for (const QString& name : engineFolders()) {
        if (containsFiles(child(to, name)))
            occupied << child(to, name);
    }

    std::int64_t needed = 0;
    for (const QString& name : engineFolders()) {
        if (cancelled.load())
            return Failure::cancelled();
        needed += DiskUsage::allocatedSize(child(from, name));
    }

    const std::optional<std::int64_t> free =
        environment.freeSpace ? environment.freeSpace(VolumeQueries::existingAncestor(to)) : std::nullopt;

    if (from == to)
        return Failure::refused(EngineLocationPlan::Problem::alreadyThere().message());
    const auto isAtOrBelow = [](const QString& path, const QString& folder) {
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    for (const QString& name : engineFolders()) {
        if (isAtOrBelow(to, child(from, name)) || isAtOrBelow(from, child(to, name)))
            return Failure::refused(EngineLocationPlan::Problem::insideEngineFolders().message());
    }
    if (!occupied.isEmpty())
        return Failure::refused(EngineLocationPlan::Problem::occupied(occupied.first()).message());

    if (!sameVolume && free.has_value()) {
        const std::int64_t required = needed + kFreeSpaceMarginBytes;
        const std::int64_t available = free.value_or(0);
        if (available < required)
            return Failure::refused(EngineLocationPlan::Problem::notEnoughSpace(required, available).message());
    }

    const QString probe = child(to, QStringLiteral(".sculptory-write-probe"));
    bool writable = QDir().mkpath(to);
    if (writable) {
        QFile file(probe);
        writable = file.open(QIODevice::WriteOnly);
    }
    writable = writable && QFile::remove(probe);
    if (!writable)
        return Failure::refused(QStringLiteral("Sculptory can't write to \u201C") + to + QStringLiteral("\u201D."));
    return needed;
}

bool containsFiles(const QString& folder)
{
    bool found = false;
    detail::walkTree(
        QFile::encodeName(folder),
        [&found](const QByteArray&, const char* name, const struct stat* info) {
            if (isAppleDouble(name) || std::strcmp(name, ".DS_Store") == 0)
                return true;
            found = !info || !S_ISDIR(info->st_mode);
            return !found;
        },
        [](const char*) { return true; });
    return found;
}

StepStatus stage(const QString& source, const QString& destination, bool sameVolume,
                 const std::function<void(std::int64_t)>& progress, const std::atomic<bool>& cancelled,
                 StagedFolders& staged)
{
    std::int64_t copied = 0;
    std::int64_t lastReported = 0;
    for (const QString& name : engineFolders()) {
        if (cancelled.load())
            return Failure::cancelled();
        const QString from = child(source, name);
        if (!itemExists(from))
            continue;

        if (sameVolume) {
            const QString target = child(destination, name);
            if (itemExists(target)) {
                if (const auto failure = DiskUsage::removeItem(target))
                    return removalFailure(target, *failure);
            }
            if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0) {
                staged.renamed << name;
                continue;
            }
            // Two mounts of one device share an identity but refuse renames between them.
            if (errno != EXDEV)
                return Failure::fileSystem(systemError(QStringLiteral("move"), from, errno));
        }

        const QString target = child(destination, stagedName(name));
        if (itemExists(target)) {
            if (const auto failure = DiskUsage::removeItem(target))
                return removalFailure(target, *failure);
        }
        const auto countCopied = [&](std::int64_t bytes) {
            copied += bytes;
            if (copied - lastReported >= kProgressStepBytes) {
                lastReported = copied;
                progress(copied);
            }
        };
        if (auto failure = copyTree(from, target, countCopied, cancelled))
            return failure;
        if (auto failure = verify(from, target))
            return failure;
        staged.copied << name;
    }
    progress(copied);
    return std::nullopt;
}

StepStatus copyTree(const QString& from, const QString& to, const std::function<void(std::int64_t)>& copiedBytes,
                    const std::atomic<bool>& cancelled)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(to).toStdString(), error);
    if (error)
        return Failure::fileSystem(QStringLiteral("Couldn\u2019t create \u201C") + to + QStringLiteral("\u201D: ")
                                   + QString::fromLocal8Bit(error.message()) + QLatin1Char('.'));

    const QByteArray base = QFile::encodeName(WorkspaceConfig::standardizedPath(from));
    const int rootFd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0)
        return Failure::refused(QStringLiteral("Couldn't read \u201C") + from + QStringLiteral("\u201D."));
    ::close(rootFd);

    const QByteArray targetBase = QFile::encodeName(to);
    StepStatus failure;
    detail::walkTree(
        base,
        [&](const QByteArray& folder, const char* name, const struct stat* info) {
            if (cancelled.load()) {
                failure = Failure::cancelled();
                return false;
            }
            if (isAppleDouble(name))
                return true;
            const QByteArray item = folder + '/' + name;
            const QByteArray target = targetBase + item.mid(base.size());
            if (!info) {
                failure = Failure::fileSystem(systemError(QStringLiteral("read"), QFile::decodeName(item), errno));
                return false;
            }
            if (S_ISLNK(info->st_mode)) {
                QByteArray link(static_cast<qsizetype>(info->st_size > 0 ? info->st_size : PATH_MAX) + 1, '\0');
                const ssize_t length = ::readlink(item.constData(), link.data(), static_cast<size_t>(link.size()));
                if (length < 0 || length >= link.size()) {
                    failure = Failure::fileSystem(systemError(QStringLiteral("read"), QFile::decodeName(item), errno));
                    return false;
                }
                link.truncate(length);
                if (::symlink(link.constData(), target.constData()) != 0) {
                    failure = Failure::fileSystem(
                        systemError(QStringLiteral("create"), QFile::decodeName(target), errno));
                    return false;
                }
            } else if (S_ISDIR(info->st_mode)) {
                if (::mkdir(target.constData(), (info->st_mode & 07777) | S_IRWXU) != 0 && errno != EEXIST) {
                    failure = Failure::fileSystem(
                        systemError(QStringLiteral("create"), QFile::decodeName(target), errno));
                    return false;
                }
            } else if (S_ISREG(info->st_mode)) {
                if ((failure = copyFile(item, target, *info)))
                    return false;
                copiedBytes(info->st_size);
            }
            // Sockets, pipes and devices have no place in an engine folder and are not copied.
            return true;
        },
        [](const char* name) { return !isAppleDouble(name); });
    return failure;
}

std::map<QString, std::int64_t> inventory(const QString& folder)
{
    std::map<QString, std::int64_t> items;
    const QByteArray base = QFile::encodeName(WorkspaceConfig::standardizedPath(folder));
    detail::walkTree(
        base,
        [&](const QByteArray& parent, const char* name, const struct stat* info) {
            if (isAppleDouble(name) || !info || S_ISDIR(info->st_mode))
                return true;
            const QString relative = QFile::decodeName((parent + '/' + name).mid(base.size() + 1));
            if (S_ISLNK(info->st_mode))
                items[relative] = -1;
            else if (S_ISREG(info->st_mode))
                items[relative] = info->st_size;
            return true;
        },
        [](const char* name) { return !isAppleDouble(name); });
    return items;
}

StepStatus verify(const QString& source, const QString& copy)
{
    if (inventory(source) == inventory(copy))
        return std::nullopt;
    return Failure::refused(QStringLiteral("The copy of \u201C") + QFileInfo(source).fileName()
                            + QStringLiteral("\u201D didn't match the original, so nothing was changed."));
}

StepStatus commit(const QString& destination)
{
    for (const QString& name : engineFolders()) {
        const QString staged = child(destination, stagedName(name));
        if (!itemExists(staged))
            continue;
        const QString target = child(destination, name);
        if (itemExists(target)) {
            if (const auto failure = DiskUsage::removeItem(target))
                return removalFailure(target, *failure);
        }
        if (auto failure = renameItem(staged, target))
            return failure;
    }
    return std::nullopt;
}

void discardStaged(const QString& source, const QString& destination, const StagedFolders& staged)
{
    for (const QString& name : engineFolders()) {
        const QString copy = child(destination, stagedName(name));
        if (itemExists(copy))
            DiskUsage::removeItem(copy);
        if (staged.renamed.contains(name) && itemExists(child(destination, name)) && !itemExists(child(source, name)))
            renameItem(child(destination, name), child(source, name));
    }
}

void withdrawCommitted(const QString& source, const QString& destination, const StagedFolders& staged)
{
    discardStaged(source, destination, staged);
    for (const QString& name : staged.copied) {
        if (itemExists(child(source, name)) && itemExists(child(destination, name)))
            DiskUsage::removeItem(child(destination, name));
    }
}

std::optional<QString> removeOld(const QString& source, const StagedFolders& staged)
{
    QStringList remaining;
    for (const QString& name : engineFolders()) {
        const QString old = child(source, name);
        if (!staged.copied.contains(name) || !itemExists(old))
            continue;
        if (DiskUsage::removeItem(old))
            remaining << old;
    }
    if (remaining.isEmpty())
        return std::nullopt;
    return remaining.join(QStringLiteral(", "));
}

} // namespace sculptory::storage::EngineMoveSteps
