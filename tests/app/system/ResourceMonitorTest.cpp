/*
 * Checks how ResourceMonitor turns a stream of samples into a current snapshot and a bounded
 * history. Most tests inject a counting sampler, whose byte values number the samples, so the
 * history shows which ones were kept. Samples arrive through the event loop, and the tests wait
 * for the sampled signal. The last test uses the default sampler on a real child process.
 */
#include "app/system/ResourceMonitor.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using sculptory::app::ResourceMonitor;
using sculptory::app::ResourceSnapshot;
using namespace std::chrono_literals;

namespace {

// A sampler whose n-th answer is a snapshot of n bytes, or none while `empty` is set.
struct CountingSampler {
    // Shared with the function handed to the monitor, so the test can read the count and set the
    // flag after the monitor has taken it. Atomic, so the sampler may run on another thread.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> empty = std::make_shared<std::atomic<bool>>(false);

    ResourceMonitor::Sampler function() const
    {
        return [calls = calls, empty = empty]() -> std::optional<ResourceSnapshot> {
            // Counted before the flag is looked at, so an empty answer uses up a number too.
            const int n = ++*calls;
            if (*empty)
                return std::nullopt;
            return ResourceSnapshot{n, 0, std::nullopt};
        };
    }
};

void waitForSamples(ResourceMonitor& monitor, int count)
{
    // The spy counts only signals from here on, so `count` means further samples, not the total
    // since start().
    QSignalSpy spy(&monitor, &ResourceMonitor::sampled);
    while (spy.count() < count)
        ASSERT_TRUE(spy.wait(5000));
}

} // namespace

TEST(ResourceMonitor, KeepsTheRunsLastHundredAndFiftySamples)
{
    CountingSampler sampler;
    ResourceMonitor monitor(sampler.function(), 0ms);
    monitor.start();
    waitForSamples(monitor, 151);
    monitor.stop();
    ASSERT_EQ(monitor.history().size(), ResourceMonitor::kHistoryLength);
    EXPECT_EQ(monitor.history().first().engineMemoryBytes, 2); // the first sample was pushed out
    EXPECT_EQ(monitor.history().last().engineMemoryBytes, 151);
}

TEST(ResourceMonitor, StopKeepsTheHistoryClearsTheSnapshotAndTheNextStartBeginsAfresh)
{
    CountingSampler sampler;
    // With an hour between samples, only the one that each start takes can arrive during the test.
    ResourceMonitor monitor(sampler.function(), 1h);
    monitor.start();
    waitForSamples(monitor, 1);
    ASSERT_TRUE(monitor.snapshot());

    monitor.start(); // already sampling: no second loop, history kept
    QTest::qWait(50);
    EXPECT_EQ(*sampler.calls, 1);
    EXPECT_EQ(monitor.history().size(), 1);

    monitor.stop();
    EXPECT_FALSE(monitor.snapshot());
    EXPECT_EQ(monitor.history().size(), 1);

    monitor.start();
    // Still empty here because the new run's first sample is delivered later, not inside start().
    EXPECT_TRUE(monitor.history().isEmpty());
    waitForSamples(monitor, 1);
    EXPECT_EQ(monitor.history().size(), 1);
}

TEST(ResourceMonitor, ASampleWithoutEngineClearsTheSnapshotAndAddsNothing)
{
    CountingSampler sampler;
    ResourceMonitor monitor(sampler.function(), 0ms);
    monitor.start();
    waitForSamples(monitor, 2);
    *sampler.empty = true;
    QSignalSpy snapshotSpy(&monitor, &ResourceMonitor::snapshotChanged);
    waitForSamples(monitor, 3);
    monitor.stop();
    EXPECT_FALSE(monitor.snapshot());
    EXPECT_GE(snapshotSpy.count(), 1);
    // A third sample may have passed the flag check before it was set, so 3 is allowed; later
    // numbers must not appear.
    for (const ResourceSnapshot& snapshot : monitor.history())
        EXPECT_LE(snapshot.engineMemoryBytes, 3);
}

TEST(ResourceMonitor, WatchesTheProcessesBelowThisOne)
{
    ResourceMonitor monitor;
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    monitor.start();
    waitForSamples(monitor, 1);
    ASSERT_TRUE(monitor.snapshot());
    EXPECT_GT(monitor.snapshot()->engineMemoryBytes, 0);
    child.kill();
    child.waitForFinished();
}
