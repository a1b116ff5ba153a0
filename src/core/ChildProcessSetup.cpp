#include "core/ChildProcessSetup.h"

#include <QProcess>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace sculptory::core {

namespace {

constexpr int kBackgroundNiceness = 10;

} // namespace

void prepareChildProcess(QProcess& process, ChildPriority priority, int parentDeathSignal)
{
    process.setStandardInputFile(QProcess::nullDevice());

    const pid_t application = ::getpid();
    const bool background = priority == ChildPriority::background;
    process.setChildProcessModifier([application, background, parentDeathSignal] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, parentDeathSignal);
        // Had the parent gone before the line above, the signal would never come.
        if (::getppid() != application)
            ::_exit(127);
        if (background)
            ::setpriority(PRIO_PROCESS, 0, kBackgroundNiceness);
    });
}

ProcessIdentity startedProcessIdentity(const QProcess& process)
{
    const auto pid = static_cast<pid_t>(process.processId());
    const std::optional<ProcessInfo> info = readProcessInfo(pid);
    return ProcessIdentity{pid, info ? info->startTime : 0};
}

} // namespace sculptory::core
