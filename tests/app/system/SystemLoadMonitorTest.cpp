/*
 * Checks how SystemLoadMonitor computes processor and memory shares from /proc and keeps them as a
 * history. A fake /proc in a temporary folder supplies chosen numbers; the test rewrites its files
 * and calls sample() to take the next reading. start() takes a reading itself before it returns,
 * and that reading is the base for the first tick difference. An hour-long interval keeps the
 * timer out of all tests but the last, which reads the real /proc.
 */
#include "app/system/SystemLoadMonitor.h"

#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using sculptory::app::SystemLoadMonitor;
using sculptory::testing::TempDir;
using Load = SystemLoadMonitor::Load;

namespace {

// A made-up /proc with a "cpu" line and 16 GiB of memory, 4 GiB of it available.
class FakeProc {
public:
    // The values are in kB: 16 << 20 kB is 16 GiB. With 4 GiB available, 12 of 16 are in use,
    // which gives the 75 % expected below.
    FakeProc() { setMemory(16LL << 20, 4LL << 20); }

    const QString& root() const { return m_dir.path(); }

    // user nice system idle iowait irq softirq steal, as the kernel writes them.
    void setTicks(quint64 busy, quint64 idle, quint64 iowait = 0)
    {
        // All busy ticks go into the user field, and nice and system stay 0. The values are totals
        // since boot, as in the real file, so a test passes new totals and not differences.
        m_dir.writeFile(QStringLiteral("stat"),
                        QStringLiteral("cpu  %1 0 0 %2 %3 0 0 0 0 0\ncpu0 %1 0 0 %2 %3 0 0 0 0 0\nintr 1 2 3\n")
                            .arg(busy)
                            .arg(idle)
                            .arg(iowait)
                            .toUtf8());
    }
    // MemFree is fixed at 1 kB, so a share worked out from it instead of MemAvailable would come
    // out near 100 % and fail the tests.
    void setMemory(qint64 totalKB, qint64 availableKB)
    {
        m_dir.writeFile(QStringLiteral("meminfo"), QStringLiteral("MemTotal:       %1 kB\nMemFree:         1 kB\n"
                                                                  "MemAvailable:   %2 kB\n")
                                                       .arg(totalKB)
                                                       .arg(availableKB)
                                                       .toUtf8());
    }

private:
    TempDir m_dir;
};

} // namespace

TEST(SystemLoadMonitor, FirstReadingHasNoProcessorShareAndARealMemoryShare)
{
    FakeProc proc;
    proc.setTicks(100, 900);
    SystemLoadMonitor monitor(proc.root(), std::chrono::hours(1));
    monitor.start();
    ASSERT_TRUE(monitor.load());
    // One reading gives no tick difference, so the processor share is 0 although 100 of 1000 ticks
    // were busy.
    EXPECT_EQ(*monitor.load(), (Load{0, 75}));
    EXPECT_EQ(monitor.history().size(), 1);
}

TEST(SystemLoadMonitor, ProcessorShareComesFromTickDeltasWithIOWaitCountedAsIdle)
{
    // `busy`, `idle` and `iowait` are the totals at the second reading. For the first case the
    // differences are 250 busy and 750 idle, so 250 of 1000 is 25 %. In the second, 500 busy stand
    // against 300 idle and 200 iowait, which is 50 %.
    struct Case {
        const char* name;
        quint64 busy, idle, iowait;
        int expected;
    };
    // Starting from busy 1000, idle 1000, iowait 0.
    const Case cases[] = {
        {"a quarter busy", 1250, 1750, 0, 25},
        {"iowait is idle", 1500, 1300, 200, 50},
        {"99.5 % rounds up to 100", 1000 + 199, 1000 + 1, 0, 100},
        {"0.4 % rounds down to 0", 1000 + 2, 1000 + 498, 0, 0},
        {"a counter that went back is clamped", 900, 1200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and monitor for each case, so no earlier reading serves as the base.
        FakeProc proc;
        proc.setTicks(1000, 1000);
        SystemLoadMonitor monitor(proc.root(), std::chrono::hours(1));
        monitor.start();
        proc.setTicks(c.busy, c.idle, c.iowait);
        monitor.sample();
        EXPECT_EQ(monitor.load()->cpuPercent, c.expected);
    }
}

TEST(SystemLoadMonitor, AnUnchangedTickTotalOrAnUnreadableStatKeepsThePreviousShare)
{
    FakeProc proc;
    proc.setTicks(1000, 1000);
    SystemLoadMonitor monitor(proc.root(), std::chrono::hours(1));
    monitor.start();
    // 300 more busy and 100 more idle ticks: 300 of 400 is 75 %.
    proc.setTicks(1300, 1100);
    monitor.sample();
    ASSERT_EQ(monitor.load()->cpuPercent, 75);

    // The tick total has not moved, so there is nothing to divide by and the last share stands.
    monitor.sample(); // same totals
    EXPECT_EQ(monitor.load()->cpuPercent, 75);

    QFile::remove(proc.root() + QStringLiteral("/stat"));
    // Memory is still read when the stat file is gone: 100 of 1000 kB in use is 10 %, beside the
    // kept 75 %.
    proc.setMemory(1000, 900);
    monitor.sample();
    EXPECT_EQ(*monitor.load(), (Load{75, 10}));
}

TEST(SystemLoadMonitor, UnreadableMemoryReadsAsNoneInUse)
{
    FakeProc proc;
    proc.setTicks(1, 1);
    QFile::remove(proc.root() + QStringLiteral("/meminfo"));
    SystemLoadMonitor monitor(proc.root(), std::chrono::hours(1));
    monitor.start();
    EXPECT_EQ(monitor.load()->memoryPercent, 0);
}

TEST(SystemLoadMonitor, HistoryKeepsTheLastNinetyReadingsAndASecondStartKeepsIt)
{
    FakeProc proc;
    proc.setTicks(0, 0);
    SystemLoadMonitor monitor(proc.root(), std::chrono::hours(1));
    monitor.start();
    // The start's reading and these 90 make 91, one more than the history holds. The start's
    // reading has a memory share of 75, so a first entry of 1 shows that the oldest was dropped.
    for (int reading = 1; reading <= 90; ++reading) {
        proc.setMemory(100, 100 - reading); // memory share = reading number, 1 … 90
        monitor.sample();
    }
    ASSERT_EQ(monitor.history().size(), SystemLoadMonitor::kHistoryLength);
    EXPECT_EQ(monitor.history().first().memoryPercent, 1); // the start's reading was pushed out
    EXPECT_EQ(monitor.history().last().memoryPercent, 90);

    QSignalSpy historySpy(&monitor, &SystemLoadMonitor::historyChanged);
    monitor.start();
    EXPECT_EQ(historySpy.count(), 0);
    EXPECT_EQ(monitor.history().size(), 90);
}

TEST(SystemLoadMonitor, LoadNotifiesOnlyOnChange)
{
    FakeProc proc;
    proc.setTicks(0, 0);
    SystemLoadMonitor monitor(proc.root(), std::chrono::hours(1));
    QSignalSpy loadSpy(&monitor, &SystemLoadMonitor::loadChanged);
    monitor.start();
    monitor.sample();
    monitor.sample();
    // The start changes the load from none to a value; the two equal readings after it are silent
    // but still enter the history.
    EXPECT_EQ(loadSpy.count(), 1);
    EXPECT_EQ(monitor.history().size(), 3);
}

TEST(SystemLoadMonitor, ReadsThisComputersProcAndSamplesOnItsTimer)
{
    SystemLoadMonitor monitor(QStringLiteral("/proc"), std::chrono::milliseconds(50));
    QSignalSpy historySpy(&monitor, &SystemLoadMonitor::historyChanged);
    monitor.start();
    ASSERT_TRUE(monitor.load());
    EXPECT_GT(monitor.load()->memoryPercent, 0);
    EXPECT_LT(monitor.load()->memoryPercent, 100);
    // The start's own reading was signalled before this wait, so only a reading taken by the timer
    // can end it.
    ASSERT_TRUE(historySpy.wait(2000));
    EXPECT_GE(monitor.history().size(), 2);
}
