#pragma once

#include <chrono>
#include <functional>

namespace sculptory::app {

// Once the window has closed, the program has this long to wind down. A worker stuck in the
// kernel on a drive that stopped answering (a write or a stat that never returns) would
// otherwise keep the process alive forever while destructors wait for it. Every file the
// application writes is written atomically, so ending at the deadline loses nothing that
// was saved.
inline constexpr std::chrono::seconds kQuitDeadline{10};

// Starts the clock: unless the process has ended by then, `end(status)` is called from a
// thread of its own (by default the immediate process exit, which runs no destructors).
void armQuitDeadline(int status, std::chrono::milliseconds limit = kQuitDeadline,
                     std::function<void(int status)> end = {});

} // namespace sculptory::app
