/*
 * Copies a file's bytes, inside the kernel where possible and through a buffer otherwise,
 * reporting 0 or an errno value.
 */
#include "core/FileCopy.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sculptory::core::FileCopy {

int copyContents(int source, int target)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernelCopy) {
            // Null offsets make the call use and advance both descriptors' own positions. It may
            // copy less than the 1 GiB asked for, so the loop runs until it returns 0, the end of
            // the source.
            const ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, std::size_t(1) << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // Not between these two file systems: copied by hand from where it stopped
            // (the offsets of both files have moved on with what was copied).
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return errno;
            kernelCopy = false;
            buffer.resize(std::size_t(1) << 20);
        }
        const ssize_t read = ::read(source, buffer.data(), buffer.size());
        if (read == 0)
            return 0;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(target, buffer.data() + written, std::size_t(read - written));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 sets no errno, so EIO stands in; retrying could loop forever.
            if (n <= 0)
                return n < 0 ? errno : EIO;
            written += n;
        }
    }
}

// The target must not exist yet, and a link as the last part of either path is refused. If copying
// fails, the target file stays on disk.
int copyFile(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    const int source = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return errno;
    // Only the owner can open the file while it fills; the requested mode comes at the end through
    // fchmod, which the umask doesn't affect.
    const int target = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (target < 0) {
        const int error = errno;
        ::close(source);
        return error;
    }
    int error = copyContents(source, target);
    if (error == 0 && ::fchmod(target, mode & 07777) != 0)
        error = errno;
    if (::close(target) != 0 && error == 0)
        error = errno;
    ::close(source);
    return error;
}

} // namespace sculptory::core::FileCopy
