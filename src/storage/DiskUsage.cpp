#include "storage/DiskUsage.h"

#include "storage/detail/FileWalk.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace sculptory::storage::DiskUsage {

namespace {

// Beating on every entry would cost more than the stat itself on a fast disk.
constexpr int kEntriesPerBeat = 64;

// Tries at removing a tree that changed while it was removed.
constexpr int kRemoveAttempts = 5;

std::int64_t allocatedBytes(const struct stat& info)
{
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

} // namespace

std::int64_t allocatedSize(const QString& path, const Heartbeat& heartbeat)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return allocatedBytes(info);

    std::int64_t total = 0;
    int sinceBeat = 0;
    // Hidden, except the staging copies an interrupted engine move left behind and the
    // staging folders of engine packs (".staging" with its unpacked archives, and
    // ".staging-{version}"): they take real space until they are cleaned up, and the figures
    // must show it.
    const auto isHidden = [](const char* name) {
        const std::size_t length = std::strlen(name);
        const bool stagedCopy = length > 8 && std::strcmp(name + length - 7, ".moving") == 0;
        const bool packStaging = std::strcmp(name, ".staging") == 0 || std::strncmp(name, ".staging-", 9) == 0;
        return name[0] == '.' && !stagedCopy && !packStaging;
    };
    detail::walkTree(
        native,
        [&](const QByteArray&, const char* name, const struct stat* entry) {
            if (entry && !isHidden(name))
                total += allocatedBytes(*entry);
            if (++sinceBeat < kEntriesPerBeat)
                return true;
            sinceBeat = 0;
            return heartbeat.beat();
        },
        [&](const char* name) { return !isHidden(name); });
    return total;
}

std::optional<QDateTime> newestModification(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    std::optional<std::int64_t> newestNanos;
    const auto consider = [&newestNanos](const struct stat& info) {
        const std::int64_t nanos =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        if (!newestNanos || nanos > *newestNanos)
            newestNanos = nanos;
    };
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        consider(info);
        if (S_ISDIR(info.st_mode)) {
            detail::walkTree(
                native,
                [&](const QByteArray&, const char*, const struct stat* entry) {
                    if (entry)
                        consider(*entry);
                    return true;
                },
                [](const char*) { return true; });
        }
    }
    if (!newestNanos)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*newestNanos / 1'000'000, Qt::UTC);
}

std::optional<QString> removeItem(const QString& path)
{
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    std::error_code error;
    // symlink_status: a link is an item of its own, never the folder it names.
    if (!std::filesystem::exists(std::filesystem::symlink_status(native, error)))
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    // A writer finishing inside the folder (a last log line, a file renamed into place) can
    // add an entry after the folder was emptied, or take one away while it is read: the
    // removal then stops with the tree half gone, and goes on where it stopped.
    for (int attempt = 1;; ++attempt) {
        error.clear();
        std::filesystem::remove_all(native, error);
        const bool treeChanged =
            error == std::errc::directory_not_empty || error == std::errc::no_such_file_or_directory;
        if (!treeChanged || attempt == kRemoveAttempts)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

} // namespace sculptory::storage::DiskUsage
