#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Runs a piece of work that may crash, hang or exhaust memory (an outside parser on an
// outside file) in a forked copy of this process, so that none of that can take the
// application down. The work sees the process as it was at the fork; it hands back whether
// it succeeded and, when it ends by returning, the bytes it put in its reply (a parse hands
// back what it read, so that nothing is parsed twice).
//
// The child calls only what the work calls: keep the work to plain library code and
// POSIX calls (no Qt, no locks another thread may have held at the fork).
namespace sculptory::scene::detail {

enum class IsolatedOutcome {
    succeeded,   // the work returned true
    failed,      // the work returned false or threw
    crashed,     // the child died from a signal
    timedOut,    // the child was still running at the deadline and was killed
    outOfMemory, // the work ran out of the memory it was allowed
    unavailable, // no child could be started (the system is short of processes or memory)
};

struct IsolationLimits {
    std::chrono::milliseconds timeout{60000};
    // Address space the child may add to what the process maps at the fork (not applied
    // under AddressSanitizer, which reserves far more than it uses). 0: no limit.
    std::uint64_t memoryBytes = 0;
};

struct IsolatedResult {
    IsolatedOutcome outcome = IsolatedOutcome::unavailable;
    // What the work put in its reply; empty unless the outcome is succeeded or failed.
    std::string reply;
};

// The reply travels through a memory file that the child writes as it ends, so no pipe
// can fill up and stall it; a reply the child cannot write counts as running out of memory.
IsolatedResult runIsolatedWithReply(const std::function<bool(std::string& reply)>& work, const IsolationLimits& limits);

// The same for work with nothing to hand back but whether it succeeded.
IsolatedOutcome runIsolated(const std::function<bool()>& work, const IsolationLimits& limits);

} // namespace sculptory::scene::detail
