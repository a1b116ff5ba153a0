#pragma once

#include "core/ProcessTable.h"

namespace sculptory::core {

// Sends a signal (SIGSTOP, SIGCONT, SIGTERM, SIGKILL, ...) to exactly the process this
// identity names. A process that has gone, and a later process that the kernel gave the
// same id, receive nothing: the process is pinned with a pidfd and its start time compared
// before the signal goes out. Returns whether the signal was sent.
bool sendSignal(const ProcessIdentity& process, int signal);

// Whether the process this identity names still runs (a zombie counts as gone).
bool isAlive(const ProcessIdentity& process);

} // namespace sculptory::core
