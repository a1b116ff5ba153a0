/*
 * Forks a copy of the process to do the work, and brings back its verdict as an exit code and its
 * reply through an anonymous memory file both processes hold open. The child caps its address
 * space, runs the work, writes the reply and leaves without ever returning to the caller's code.
 * The parent waits until the child ends or the deadline passes, and reads the reply only after the
 * child is gone, so the two never use the file at once.
 */
#include "scene/detail/IsolatedRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The latter is tested in a
// nested #if, because a preprocessor without it could not parse the call.
#define SCULPTORY_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCULPTORY_ADDRESS_SANITIZER 1
#endif
#endif

namespace sculptory::scene::detail {

namespace {

// The child's exit codes, which waitForChild turns back into outcomes; any other code reads as
// failed.
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kOutOfMemory = 3;

// The address space this process maps now (graphics drivers alone may map gigabytes), read
// with plain POSIX calls; 0 when it cannot be read.
std::uint64_t mappedBytes()
{
    // Zero-filled and read one byte short, so the text always ends in a terminator and the digit
    // loop below stops inside the buffer.
    char text[128] = {};
    const int descriptor = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    const ssize_t got = read(descriptor, text, sizeof text - 1);
    close(descriptor);
    if (got <= 0)
        return 0;
    std::uint64_t pages = 0;
    // The first field is the total mapped size in pages: "2560 ..." with 4096-byte pages gives
    // 10485760 bytes.
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c)
        pages = pages * 10 + std::uint64_t(*c - '0');
    return pages * std::uint64_t(sysconf(_SC_PAGE_SIZE));
}

// Writes all of `bytes` to the file; false when it cannot.
bool writeAll(int descriptor, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A short write is normal and only advances `done`; an error or a write of nothing ends
        // the loop, which could otherwise spin forever.
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

// The whole content of the reply file, read from its start.
bool readAll(int descriptor, std::string& bytes)
{
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || info.st_size < 0)
        return false;
    bytes.resize(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Reads at explicit offsets because the fork shares one file position between both
        // processes, and the child's writes have left it at the end.
        const ssize_t got = pread(descriptor, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

[[noreturn]] void runChild(const std::function<bool(std::string&)>& work, const IsolationLimits& limits, int replyFile)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the application
#ifndef SCULPTORY_ADDRESS_SANITIZER
    if (limits.memoryBytes > 0) {
        // RLIMIT_AS counts everything mapped, including what was inherited at the fork, so the
        // allowance is added on top of that.
        const rlim_t allowed = mappedBytes() + limits.memoryBytes;
        const rlimit limit{allowed, allowed};
        setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)limits;
#endif
    int code = kFailed;
    std::string reply;
    // No exception may leave this function: it would unwind into the child's copy of the caller's
    // stack.
    try {
        code = work(reply) ? kSucceeded : kFailed;
    } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
    } catch (...) {
        code = kFailed;
    }
    if (code != kOutOfMemory && !writeAll(replyFile, reply))
        code = kOutOfMemory;
    _exit(code); // no exit handlers, no flushing of the parent's buffers
}

// Waits for the child to end, killing it at the deadline, and says how it ended.
IsolatedOutcome waitForChild(pid_t child, const IsolationLimits& limits)
{
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    // A process file descriptor wakes the wait the moment the child ends; without one
    // (an older kernel), the wait polls with growing pauses.
    const int processFile = int(syscall(SYS_pidfd_open, child, 0));
    long pauseNs = 200'000;
    int status = 0;
    for (;;) {
        // Asked before the deadline is checked, so a child that has already ended keeps its own
        // outcome even when the time is up.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR) {
            if (processFile >= 0)
                close(processFile);
            return IsolatedOutcome::crashed;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // Blocks until the killed child is reaped, so that it does not stay behind as a
            // zombie.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (processFile >= 0)
                close(processFile);
            return IsolatedOutcome::timedOut;
        }
        if (processFile >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ended{processFile, POLLIN, 0};
            // The cast rounds down, so 0.4 ms left would become a zero timeout and a busy loop;
            // adding 1 makes it wait 1 ms. The upper bound keeps the value within int, and a
            // longer wait just goes round the loop again.
            poll(&ended, 1, int(std::clamp<std::int64_t>(left.count() + 1, 1, 1'000'000)));
            continue;
        }
        const timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
        // Pauses run 0.2, 0.4, 0.8 ms and so on up to 12.8, then stay at 20 ms.
        pauseNs = std::min(pauseNs * 2, 20'000'000L);
    }
    if (processFile >= 0)
        close(processFile);
    // Must come first: the exit status means something only for a child that exited by itself.
    if (WIFSIGNALED(status))
        return IsolatedOutcome::crashed;
    switch (WEXITSTATUS(status)) {
    case kSucceeded: return IsolatedOutcome::succeeded;
    case kOutOfMemory: return IsolatedOutcome::outOfMemory;
    default: return IsolatedOutcome::failed;
    }
}

} // namespace

IsolatedResult runIsolatedWithReply(const std::function<bool(std::string&)>& work, const IsolationLimits& limits)
{
    const int replyFile = memfd_create("sculptory-isolated-reply", MFD_CLOEXEC);
    if (replyFile < 0)
        return {};
    const pid_t child = fork();
    if (child < 0) {
        close(replyFile);
        return {};
    }
    if (child == 0)
        runChild(work, limits, replyFile);

    IsolatedResult result;
    result.outcome = waitForChild(child, limits);
    // After a crash, a timeout or a lack of memory the file may hold part of a reply, so it is not
    // read.
    if ((result.outcome == IsolatedOutcome::succeeded || result.outcome == IsolatedOutcome::failed)
        && !readAll(replyFile, result.reply)) {
        result.reply.clear();
        result.outcome = IsolatedOutcome::unavailable;
    }
    close(replyFile);
    return result;
}

IsolatedOutcome runIsolated(const std::function<bool()>& work, const IsolationLimits& limits)
{
    return runIsolatedWithReply([&work](std::string&) { return work(); }, limits).outcome;
}

} // namespace sculptory::scene::detail
