#include "scene/detail/IsolatedRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define SCULPTORY_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCULPTORY_ADDRESS_SANITIZER 1
#endif
#endif

namespace sculptory::scene::detail {

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;
constexpr int kOutOfMemory = 3;

// The address space this process maps now (graphics drivers alone may map gigabytes), read
// with plain POSIX calls; 0 when it cannot be read.
std::uint64_t mappedBytes()
{
    char text[128] = {};
    const int descriptor = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    const ssize_t got = read(descriptor, text, sizeof text - 1);
    close(descriptor);
    if (got <= 0)
        return 0;
    std::uint64_t pages = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c)
        pages = pages * 10 + std::uint64_t(*c - '0');
    return pages * std::uint64_t(sysconf(_SC_PAGE_SIZE));
}

[[noreturn]] void runChild(const std::function<bool()>& work, const IsolationLimits& limits)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the application
#ifndef SCULPTORY_ADDRESS_SANITIZER
    if (limits.memoryBytes > 0) {
        const rlim_t allowed = mappedBytes() + limits.memoryBytes;
        const rlimit limit{allowed, allowed};
        setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)limits;
#endif
    int code = kFailed;
    try {
        code = work() ? kSucceeded : kFailed;
    } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
    } catch (...) {
        code = kFailed;
    }
    _exit(code); // no exit handlers, no flushing of the parent's buffers
}

} // namespace

IsolatedOutcome runIsolated(const std::function<bool()>& work, const IsolationLimits& limits)
{
    const pid_t child = fork();
    if (child < 0)
        return IsolatedOutcome::unavailable;
    if (child == 0)
        runChild(work, limits);

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    long pauseNs = 200'000;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return IsolatedOutcome::crashed;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return IsolatedOutcome::timedOut;
        }
        const timespec pause{0, pauseNs};
        nanosleep(&pause, nullptr);
        pauseNs = std::min(pauseNs * 2, 20'000'000L);
    }
    if (WIFSIGNALED(status))
        return IsolatedOutcome::crashed;
    switch (WEXITSTATUS(status)) {
    case kSucceeded: return IsolatedOutcome::succeeded;
    case kOutOfMemory: return IsolatedOutcome::outOfMemory;
    default: return IsolatedOutcome::failed;
    }
}

} // namespace sculptory::scene::detail
