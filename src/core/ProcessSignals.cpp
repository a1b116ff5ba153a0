#include "core/ProcessSignals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace sculptory::core {

namespace {

// Called through syscall(): the C library's declarations of these two are not usable from
// C++ on every system we build on.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool sendThroughPidfd(int pidfd, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

bool isSameProcess(const ProcessIdentity& process)
{
    const std::optional<ProcessInfo> now = readProcessInfo(process.pid);
    return now && now->startTime == process.startTime;
}

} // namespace

bool sendSignal(const ProcessIdentity& process, int signal)
{
    if (process.pid <= 0 || process.pid == ::getpid())
        return false;

    // The pidfd holds on to whatever process has the id now; once the start time shows it
    // is the one we mean, the signal cannot reach a newcomer even if ours exits meanwhile.
    const int pidfd = openPidfd(process.pid);
    if (pidfd < 0) {
        if (errno != ENOSYS)
            return false;
        // Kernels before 5.3: the start-time check alone leaves only a very small window.
        return isSameProcess(process) && ::kill(process.pid, signal) == 0;
    }
    const bool sent = isSameProcess(process) && sendThroughPidfd(pidfd, signal);
    ::close(pidfd);
    return sent;
}

bool isAlive(const ProcessIdentity& process)
{
    const std::optional<ProcessInfo> now = readProcessInfo(process.pid);
    return now && now->startTime == process.startTime && !now->hasExited();
}

} // namespace sculptory::core
