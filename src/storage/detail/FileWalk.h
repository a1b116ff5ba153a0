#pragma once

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::storage::detail {

// Walks everything below `root` (not `root` itself) without following symbolic links, one
// open folder at a time, so deep trees cannot run out of file descriptors. A folder is
// visited before its contents. `visit(folder, name, info)` gets the entry's folder, its
// name and its lstat result (null when unreadable) and answers whether to go on;
// `descend(name)` says whether a folder is walked into. A folder that cannot be opened or
// listed to its end (no permission, an I/O error, a path beyond the system's limit) goes to
// `unreadable(folder, errno)`, which answers whether to go on.
// Returns false when a visit or `unreadable` stopped the walk.
template <typename Visit, typename Descend, typename Unreadable>
bool walkTree(const QByteArray& root, Visit visit, Descend descend, Unreadable unreadable)
{
    std::vector<QByteArray> pending{root};
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (!unreadable(folder, errno))
                return false;
            continue;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            if (!unreadable(folder, error))
                return false;
            continue;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                const int error = errno;
                ::closedir(dir);
                if (error != 0 && !unreadable(folder, error))
                    return false;
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat info {};
            const bool readable = ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            if (!visit(folder, name, readable ? &info : nullptr)) {
                ::closedir(dir);
                return false;
            }
            if (readable && S_ISDIR(info.st_mode) && descend(name))
                pending.push_back(folder + '/' + name);
        }
    }
    return true;
}

// The same walk for measuring, where an unreadable folder simply counts as empty.
template <typename Visit, typename Descend>
bool walkTree(const QByteArray& root, Visit visit, Descend descend)
{
    return walkTree(root, std::move(visit), std::move(descend), [](const QByteArray&, int) { return true; });
}

} // namespace sculptory::storage::detail
