#pragma once

#include <QByteArray>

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
// `descend(name)` says whether a folder is walked into. Unreadable folders are passed over.
// Returns false when a visit stopped the walk.
template <typename Visit, typename Descend>
bool walkTree(const QByteArray& root, Visit visit, Descend descend)
{
    std::vector<QByteArray> pending{root};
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
            struct stat info {};
            const bool readable = ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
            if (!visit(folder, name, readable ? &info : nullptr)) {
                ::closedir(dir);
                return false;
            }
            if (readable && S_ISDIR(info.st_mode) && descend(name))
                pending.push_back(folder + '/' + name);
        }
        ::closedir(dir);
    }
    return true;
}

} // namespace sculptory::storage::detail
