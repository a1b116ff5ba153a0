#include "storage/DiskUsage.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::storage::DiskUsage {

namespace {

// Beating on every entry would cost more than the stat itself on a fast disk.
constexpr int kEntriesPerBeat = 256;

std::int64_t allocatedBytes(const struct stat& info)
{
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Calls `visit(folder, name, info)` for every entry below `root` (not `root` itself) without
// following links, one open folder at a time. Entries for which `descend` is false are not
// walked into. Stops early when `keepGoing` answers false.
template <typename Visit, typename Descend, typename KeepGoing>
void walk(const QByteArray& root, Visit visit, Descend descend, KeepGoing keepGoing)
{
    std::vector<QByteArray> pending{root};
    int sinceBeat = 0;
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (++sinceBeat >= kEntriesPerBeat) {
                sinceBeat = 0;
                if (!keepGoing()) {
                    ::closedir(dir);
                    return;
                }
            }
            struct stat info {};
            const bool readable = ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            visit(name, readable ? &info : nullptr);
            if (readable && S_ISDIR(info.st_mode) && descend(name))
                pending.push_back(folder + '/' + name);
        }
        ::closedir(dir);
        if (!keepGoing())
            return;
    }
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
    const auto isHidden = [](const char* name) { return name[0] == '.'; };
    walk(
        native,
        [&](const char* name, const struct stat* entry) {
            if (entry && !isHidden(name))
                total += allocatedBytes(*entry);
        },
        [&](const char* name) { return !isHidden(name); }, [&] { return heartbeat.beat(); });
    return total;
}

std::optional<QDateTime> newestModification(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    std::optional<std::int64_t> newestNanos;
    const auto consider = [&newestNanos](const struct stat& info) {
        const std::int64_t nanos = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        if (!newestNanos || nanos > *newestNanos)
            newestNanos = nanos;
    };
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        consider(info);
        if (S_ISDIR(info.st_mode)) {
            walk(
                native, [&](const char*, const struct stat* entry) { if (entry) consider(*entry); },
                [](const char*) { return true; }, [] { return true; });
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
    std::filesystem::remove_all(native, error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

} // namespace sculptory::storage::DiskUsage
