#pragma once

#include "core/ProcessTable.h"

#include <csignal>

class QProcess;

namespace sculptory::core {

enum class ChildPriority {
    normal,
    // Yields the processor to everything the user is doing.
    background,
};

// Sets `process` up, before it starts, for a child program the application drives and may
// have to stop (an engine, a mesh tool):
// - the child leads a process group of its own, so pause, resume and stop reach every
//   process it starts;
// - its standard input is the null device: a terminal left as its input would stop a
//   group that is not in the foreground as soon as it tried to read;
// - it is killed when its parent goes (by `parentDeathSignal`: SIGKILL, or SIGTERM for a
//   child that must first end what it started itself), and gives up at once when the
//   application is already gone by the time it starts.
//
// The kernel ties the parent-death signal to the thread that starts the child, not to the
// whole application: start it from a thread that lives at least as long as the child
// (the GUI thread, or a worker that waits for the child to end).
void prepareChildProcess(QProcess& process, ChildPriority priority = ChildPriority::normal,
                         int parentDeathSignal = SIGKILL);

// The identity of the process `process` has just started. Its start time is 0 when the
// process has already gone, so the identity matches nothing and no signal can go astray.
ProcessIdentity startedProcessIdentity(const QProcess& process);

} // namespace sculptory::core
