#include "app/entry/QuitDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace std::chrono_literals;

namespace {

// The clock runs on its own thread, so it fires while the main thread is stuck (here in a
// wait standing in for a destructor waiting on a worker blocked in the kernel).
TEST(QuitDeadline, EndsWithTheExitStatusWhileTheMainThreadIsStuck)
{
    std::promise<int> ended;
    auto endedStatus = ended.get_future();
    const auto start = std::chrono::steady_clock::now();
    sculptory::app::armQuitDeadline(3, 200ms, [&ended](int status) { ended.set_value(status); });
    ASSERT_EQ(endedStatus.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(endedStatus.get(), 3);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

} // namespace
