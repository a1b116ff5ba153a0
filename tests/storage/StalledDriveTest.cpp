// File systems that stop answering, and drives behind stacked mounts.

#include "storage/GuardedCall.h"
#include "storage/MountTable.h"
#include "storage/VolumeQueries.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sculptory::storage;
using sculptory::testing::TempDir;

namespace {

using namespace std::chrono_literals;

// Opening a named pipe for reading sleeps in the kernel until a writer comes, as a call
// on a dead drive does; opening it for writing lets the sleeper go.
class StuckCall {
public:
    explicit StuckCall(const QString& pipe) : m_pipe(QFile::encodeName(pipe))
    {
        EXPECT_EQ(::mkfifo(m_pipe.constData(), 0600), 0);
    }
    ~StuckCall() { release(); }

    bool blockReading() const
    {
        const int fd = ::open(m_pipe.constData(), O_RDONLY);
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

private:
    QByteArray m_pipe;
    bool m_released = false;
};

TEST(StalledDrive, AStuckPlaceCostsOneThreadAndLaterCallsDoNotWait)
{
    TempDir dir;
    StuckCall stuck(dir.filePath("pipe"));
    std::atomic<int> started{0};
    const auto touch = [&](const Heartbeat&) {
        ++started;
        return stuck.blockReading();
    };

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runGuarded<bool>(touch, 300ms, "/media/me/Dead"), std::nullopt);
    EXPECT_GE(clock.elapsed(), 300);

    // Refreshes while the first call is still stuck answer at once and start nothing.
    clock.restart();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runGuarded<bool>(touch, 300ms, "/media/me/Dead"), std::nullopt);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_EQ(started.load(), 1);

    // Another place is asked as usual.
    EXPECT_EQ(runGuarded<bool>([](const Heartbeat&) { return true; }, 300ms, "/media/me/Alive"), true);

    // Once the kernel lets the stuck call go, the place is asked again.
    stuck.release();
    bool answered = false;
    for (int i = 0; i < 50 && !answered; ++i) {
        answered = runGuarded<bool>([](const Heartbeat&) { return true; }, 300ms, "/media/me/Dead") == true;
        if (!answered)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(answered);
}

MountEntry mount(const char* point, const char* type, const char* source, unsigned major, unsigned minor)
{
    MountEntry entry;
    entry.mountPoint = point;
    entry.fileSystemType = type;
    entry.source = source;
    entry.major = major;
    entry.minor = minor;
    return entry;
}

TEST(StalledDrive, TheRealBackingDeviceOfAMount)
{
    const std::vector<MountEntry> mounts{
        mount("/", "ext4", "/dev/nvme0n1p2", 259, 2),
        // btrfs reports a device number of its own; the disk is the one named as source.
        mount("/media/me/Backup", "btrfs", "/dev/sdb1", 0, 45),
        // A later mount at the same place hides the one below it.
        mount("/media/me/Stack", "ext4", "/dev/nvme0n1p3", 259, 3),
        mount("/media/me/Stack", "ext4", "/dev/sdc1", 8, 33),
        mount("/media/me/Share", "nfs", "server:/export", 0, 52),
        mount("/media/me/Ram", "tmpfs", "tmpfs", 0, 60),
    };
    const auto devices = [](const QString& source) -> std::optional<VolumeQueries::DeviceNumbers> {
        if (source == "/dev/sdb1")
            return VolumeQueries::DeviceNumbers{8, 17};
        if (source == "/dev/sdc1")
            return VolumeQueries::DeviceNumbers{8, 33};
        if (source == "/dev/nvme0n1p3")
            return VolumeQueries::DeviceNumbers{259, 3};
        return std::nullopt;
    };
    struct Case {
        const char* mountPoint;
        std::optional<VolumeQueries::DeviceNumbers> expected;
    };
    for (const Case& c : {Case{"/media/me/Backup", {{8, 17}}}, Case{"/media/me/Stack", {{8, 33}}},
                          Case{"/media/me/Stack/", {{8, 33}}}, Case{"/media/me/Share", std::nullopt},
                          Case{"/media/me/Ram", std::nullopt}, Case{"/media/me/Absent", std::nullopt}}) {
        SCOPED_TRACE(c.mountPoint);
        EXPECT_EQ(VolumeQueries::backingDevice(mounts, c.mountPoint, devices), c.expected);
    }
}

TEST(StalledDrive, VolumeIdentityAndMountPointsOnThisMachine)
{
    TempDir dir;
    EXPECT_TRUE(VolumeQueries::isMountPoint("/"));
    EXPECT_FALSE(VolumeQueries::isMountPoint(dir.path()));
    EXPECT_EQ(VolumeQueries::volumeIdentity(dir.path()), VolumeQueries::volumeIdentity(dir.makeDir("a/b")));
    EXPECT_EQ(VolumeQueries::volumeIdentity(dir.filePath("missing")), std::nullopt);
    if (QFile::exists("/proc/self")) {
        EXPECT_NE(VolumeQueries::volumeIdentity("/proc/self"), VolumeQueries::volumeIdentity(dir.path()));
    }
}

} // namespace
