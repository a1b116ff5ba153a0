/*
 * Starts a detached thread that sleeps for the limit and then ends the process.
 */
#include "app/entry/QuitDeadline.h"

#include <cstdio>
#include <thread>

#include <unistd.h>

namespace sculptory::app {

void armQuitDeadline(int status, std::chrono::milliseconds limit, std::function<void(int)> end)
{
    // Captures are by value because the thread outlives this call; it is never joined, so quitting
    // does not wait for it.
    std::thread([status, limit, end = std::move(end)] {
        std::this_thread::sleep_for(limit);
        std::fprintf(stderr, "sculptory: still waiting for background work after quitting; ending now\n");
        std::fflush(stderr);
        if (end)
            end(status);
        else
            ::_exit(status);
    }).detach();
}

} // namespace sculptory::app
