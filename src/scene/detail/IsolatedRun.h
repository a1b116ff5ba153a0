#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// Runs a piece of work that may crash, hang or exhaust memory (an outside parser on an
// outside file) in a forked copy of this process, so that none of that can take the
// application down. The work sees the process as it was at the fork and can hand nothing
// back but whether it succeeded; callers use it to learn whether a parse ends safely.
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

IsolatedOutcome runIsolated(const std::function<bool()>& work, const IsolationLimits& limits);

} // namespace sculptory::scene::detail
