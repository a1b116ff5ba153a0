#include "app/system/ResourceSampler.h"

#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using sculptory::app::ResourceSampler;
using sculptory::app::ResourceSnapshot;
using sculptory::testing::TempDir;

namespace {

// A made-up /proc: each process a folder with a stat line whose fields the sampler reads.
class FakeProc {
public:
    const QString& root() const { return m_dir.path(); }

    void setUptime(double seconds) { m_dir.writeFile(QStringLiteral("uptime"), QByteArray::number(seconds) + " 1.0\n"); }
    void addProcess(int pid, int parentPid, quint64 cpuTicks, qint64 residentPages, quint64 startTime = 0)
    {
        // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
        // utime stime cutime cstime priority nice threads itrealvalue starttime vsize rss
        const QString line = QStringLiteral("%1 (py thon) (x)) S %2 %1 %1 0 -1 0 0 0 0 0 %3 0 0 0 20 0 1 0 %4 1000 %5 0\n")
                                 .arg(pid)
                                 .arg(parentPid)
                                 .arg(cpuTicks)
                                 .arg(startTime)
                                 .arg(residentPages);
        m_dir.writeFile(QStringLiteral("%1/stat").arg(pid), line.toUtf8());
    }

private:
    TempDir m_dir;
};

// Reads what the kernel says of a process, apart from the sampler's own parsing.
qint64 residentKB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    }
    return 0;
}

quint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toULongLong() + fields.value(12).toULongLong(); // utime, stime
}

QList<qint64> descendantsOf(qint64 root)
{
    QHash<qint64, qint64> parents;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        parents.insert(name.toLongLong(), line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
    }
    QList<qint64> found{root};
    for (qsizetype i = 0; i < found.size(); ++i) {
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == found[i] && !found.contains(it.key()))
                found.append(it.key());
        }
    }
    found.removeFirst();
    return found;
}

// A child of this test that holds `megabytes` of written memory and spins one core.
class BusyChild {
public:
    explicit BusyChild(int megabytes)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                                     "block = bytes([1]) * (%1 << 20)\n"
                                                                     "print('ready', flush=True)\n"
                                                                     "while True:\n"
                                                                     "    pass\n")
                                                          .arg(megabytes)});
        m_process.start();
        m_process.waitForReadyRead(10000);
    }
    ~BusyChild()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

} // namespace

TEST(ResourceSampler, MeasuresTheMemoryAndProcessorShareOfARealChild)
{
    constexpr int kMegabytes = 96;
    BusyChild child(kMegabytes);
    ASSERT_TRUE(child.isReady());
    ResourceSampler sampler(getpid());

    ASSERT_TRUE(sampler.sample());
    const quint64 ticksBefore = cpuTicks(child.pid());
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(1000);
    const std::optional<ResourceSnapshot> snapshot = sampler.sample();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const quint64 ticksAfter = cpuTicks(child.pid());
    ASSERT_TRUE(snapshot);

    qint64 kernelKB = 0;
    for (qint64 pid : descendantsOf(getpid()))
        kernelKB += residentKB(pid);
    const double kernelBytes = static_cast<double>(kernelKB) * 1024.0;
    EXPECT_GE(snapshot->engineMemoryBytes, qint64(kMegabytes) << 20);
    EXPECT_NEAR(static_cast<double>(snapshot->engineMemoryBytes), kernelBytes, kernelBytes * 0.10);

    // The spinning child holds one core as far as the machine lets it (other work on a
    // loaded machine takes its share): the sampler agrees with the kernel's own tick count
    // over the same second, and reads it as at most one core.
    const double kernelPercent = static_cast<double>(ticksAfter - ticksBefore) / sysconf(_SC_CLK_TCK) / seconds * 100.0;
    ASSERT_GT(kernelPercent, 1.0) << "the machine never let the child run";
    EXPECT_NEAR(snapshot->engineCPUPercent, kernelPercent, 10.0);
    EXPECT_GE(snapshot->engineCPUPercent, kernelPercent * 0.5);
    EXPECT_LE(snapshot->engineCPUPercent, 110);
}

TEST(ResourceSampler, FindsGrandchildrenListedBeforeTheirParentAndNeverCountsTheRoot)
{
    FakeProc proc;
    proc.setUptime(100);
    proc.addProcess(10, 1, 9999, 9999);   // the application
    proc.addProcess(20, 30, 0, 100);      // grandchild, listed before its parent
    proc.addProcess(30, 10, 0, 50);       // child
    proc.addProcess(40, 1, 5000, 7000);   // someone else's
    ResourceSampler sampler(10, proc.root(), proc.root());
    const auto snapshot = sampler.sample();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->engineMemoryBytes, 150 * sysconf(_SC_PAGESIZE));
}

TEST(ResourceSampler, NoDescendantGivesNoSnapshot)
{
    FakeProc proc;
    proc.setUptime(100);
    proc.addProcess(10, 1, 0, 10);
    proc.addProcess(40, 1, 0, 10);
    EXPECT_FALSE(ResourceSampler(10, proc.root(), proc.root()).sample());
}

TEST(ResourceSampler, ProcessorShareIsTheLifetimeAverageFirstAndTheTickDeltaAfter)
{
    const long hz = sysconf(_SC_CLK_TCK);
    FakeProc proc;
    proc.setUptime(100);
    proc.addProcess(10, 1, 0, 1);
    // Over 100 s of life: 60.4 % and 40.3 %, together 100.7.
    proc.addProcess(20, 10, quint64(0.604 * 100 * hz), 1);
    proc.addProcess(21, 10, quint64(0.403 * 100 * hz), 1);
    ResourceSampler sampler(10, proc.root(), proc.root());
    EXPECT_EQ(sampler.sample()->engineCPUPercent, 101);

    // Two seconds later: one process spent both seconds on a core, the other rested; the
    // third is new and was started at second 101 and has run half of its one second.
    proc.setUptime(102);
    proc.addProcess(20, 10, quint64(0.604 * 100 * hz) + 2 * hz, 1);
    proc.addProcess(22, 10, quint64(hz / 2), 1, quint64(101 * hz));
    EXPECT_EQ(sampler.sample()->engineCPUPercent, 150);

    // A process id reused by a new process is measured over the new one's life.
    proc.setUptime(104);
    QDir(proc.root() + QStringLiteral("/22")).removeRecursively();
    proc.addProcess(20, 10, quint64(hz), 1, quint64(103 * hz)); // one second of one
    proc.addProcess(21, 10, quint64(0.403 * 100 * hz), 1);
    EXPECT_EQ(sampler.sample()->engineCPUPercent, 100);
}

TEST(ResourceSampler, GraphicsLoadComesFromTheFirstCardThatReportsIt)
{
    TempDir sys;
    EXPECT_EQ(ResourceSampler::gpuUtilization(sys.path()), std::nullopt);
    sys.makeDir(QStringLiteral("class/drm/card0/device"));
    sys.writeFile(QStringLiteral("class/drm/card0-HDMI-A-1/device/gpu_busy_percent"), "99\n");
    EXPECT_EQ(ResourceSampler::gpuUtilization(sys.path()), std::nullopt);
    sys.writeFile(QStringLiteral("class/drm/card1/device/gpu_busy_percent"), "37\n");
    EXPECT_EQ(ResourceSampler::gpuUtilization(sys.path()), 37);
}
