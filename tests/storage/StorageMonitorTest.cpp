/*
 * Checks a monitor that reports free space and folder sizes, along with the volume queries and the
 * model folder check it is tested beside. The fixture builds a workspace manager inside a scratch
 * root; a test adopts a workspace through that manager, hangs a monitor on it and waits for its
 * answers. Free space arrives through a callback and folder sizes behind a flag that drops when
 * measuring ends, so figures are read after the matching wait. The mount state lives in the
 * manager, which is why some tests wait on the manager as well before trusting what the monitor
 * says.
 */
#include "storage/StorageMonitor.h"

#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelFolderValidator.h"
#include "storage/VolumeQueries.h"

#include "core/UserDefaults.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sculptory;
using sculptory::storage::ExternalWorkspaceManager;
using sculptory::storage::StorageMonitor;
using sculptory::testing::ScratchMount;
using sculptory::testing::TempDir;
using Kind = StorageMonitor::WorkspaceState::Kind;

namespace {

// Each limit belongs to the better state: 9'999'999'999 free bytes are blocked and 10'000'000'000
// are low, 29'999'999'999 are low and 30'000'000'000 are ok.
TEST(StorageMonitor, StateThresholds)
{
    using State = StorageMonitor::WorkspaceState;
    struct Case {
        bool configured;
        bool mounted;
        std::optional<std::int64_t> free;
        State expected;
    };
    // The first two rows pass plenty of free space, so only the flags can explain their result,
    // and the state then carries 0 instead of the 50'000'000'000 given. Free space that could not
    // be read counts as blocked, not as ok.
    const Case cases[] = {
        {false, true, 50'000'000'000, {Kind::notConfigured, 0}},
        {true, false, 50'000'000'000, {Kind::disconnected, 0}},
        {true, true, std::nullopt, {Kind::blocked, 0}},
        {true, true, 9'999'999'999, {Kind::blocked, 9'999'999'999}},
        {true, true, 10'000'000'000, {Kind::low, 10'000'000'000}},
        {true, true, 29'999'999'999, {Kind::low, 29'999'999'999}},
        {true, true, 30'000'000'000, {Kind::ok, 30'000'000'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free.value_or(-1));
        EXPECT_EQ(State::evaluate(c.configured, c.mounted, c.free), c.expected);
    }
}

class StorageMonitorTest : public ::testing::Test {
protected:
    // The path policy gets a home below the scratch root, so the real home plays no part. With
    // mount watching off, the tests decide when the mount state is looked at.
    StorageMonitorTest() : defaults(root.filePath("defaults.json"))
    {
        ExternalWorkspaceManager::Options options;
        options.defaults = &defaults;
        core::WorkspacePathPolicy::Environment environment{root.filePath("home"), {}, {}};
        options.pathPolicy = core::WorkspacePathPolicy(environment);
        options.watchMounts = false;
        manager = std::make_unique<ExternalWorkspaceManager>(root.filePath("data"), options);
    }

    // Returns once the first free-space reading is in, so a caller can check figures at once. The
    // monitor keeps using the fixture's manager and has to be destroyed before it.
    std::unique_ptr<StorageMonitor> makeMonitor(const QString& home)
    {
        StorageMonitor::Options options;
        options.homePath = home;
        auto monitor = std::make_unique<StorageMonitor>(manager.get(), options);
        refresh(*monitor);
        return monitor;
    }

    // ASSERT_TRUE compiles only in a function returning void, so this wait cannot simply be moved
    // into makeMonitor.
    static void refresh(StorageMonitor& monitor)
    {
        bool done = false;
        monitor.refreshFreeSpace([&done] { done = true; });
        // qWaitFor runs the event loop between its checks, which lets results posted to this
        // thread arrive; a plain sleep would hold them back.
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 20000));
    }

    // Works only if refreshFolderSizes raises the flag before it returns. Otherwise the wait would
    // end before measuring began, so the tests check the flag right after asking.
    static void waitForSizes(StorageMonitor& monitor)
    {
        ASSERT_TRUE(QTest::qWaitFor([&monitor] { return !monitor.isMeasuringSizes(); }, 20000));
    }

    // Order matters: defaults is built from a path in root, and the manager is given a pointer to
    // defaults. Destruction runs in reverse, so the manager goes first and the folder last.
    TempDir root;
    core::UserDefaults defaults;
    std::unique_ptr<ExternalWorkspaceManager> manager;
};

TEST_F(StorageMonitorTest, UnconfiguredAndDisconnectedWorkspaces)
{
    const auto monitor = makeMonitor(root.path());
    EXPECT_EQ(monitor->workspaceState().kind, Kind::notConfigured);
    EXPECT_GT(monitor->internalFreeBytes(), 0);
    EXPECT_GE(monitor->internalTotalBytes(), monitor->internalFreeBytes());
    // With no workspace the request starts nothing, even though a folder that exists is passed,
    // and the sizes stay unset rather than becoming 0.
    monitor->refreshFolderSizes(root.path());
    EXPECT_FALSE(monitor->isMeasuringSizes());
    EXPECT_EQ(monitor->jobsSizeBytes(), std::nullopt);
    EXPECT_EQ(monitor->modelFolderSizeBytes(), std::nullopt);

    const QString workspace = root.filePath("work/ws");
    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());
    refresh(*monitor);
    EXPECT_TRUE(monitor->workspaceFreeBytes().has_value());
    // Which other state it is depends on the free space of the machine running the test, so only
    // disconnected can be ruled out.
    EXPECT_NE(monitor->workspaceState().kind, Kind::disconnected);
    EXPECT_FALSE(monitor->workspaceIsSeparateDrive());

    // Renaming the folder stands in for pulling the drive: the adopted path is gone, while its
    // contents survive to be put back under the same name below.
    ASSERT_TRUE(QDir().rename(workspace, workspace + "-unplugged"));
    refresh(*monitor);
    // The manager takes the change in once the readings under way are back, in whatever
    // order a busy machine returns them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVolumeMounted(); }, 120000));
    EXPECT_EQ(monitor->workspaceState().kind, Kind::disconnected);
    EXPECT_EQ(monitor->workspaceFreeBytes(), std::nullopt);
    EXPECT_EQ(monitor->workspaceTotalBytes(), std::nullopt);

    ASSERT_TRUE(QDir().rename(workspace + "-unplugged", workspace));
    refresh(*monitor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager->isVolumeMounted(); }, 120000));
}

TEST_F(StorageMonitorTest, FreeSpaceIsReadAgainOnItsOwn)
{
    // A home on a small drive of its own, so that what a file takes shows in its free space.
    QString whyNot;
    const auto home = ScratchMount::mountTmpfs(root.filePath("small-home"), 8 * 1024 * 1024, &whyNot);
    if (!home)
        GTEST_SKIP() << whyNot.toStdString();
    // Built by hand because makeMonitor leaves the refresh interval at its default; at 100 ms many
    // readings fit into the 5-second wait below.
    StorageMonitor::Options options;
    options.homePath = home->path();
    options.refreshInterval = std::chrono::milliseconds(100);
    StorageMonitor monitor(manager.get(), options);
    refresh(monitor);
    const std::int64_t before = monitor.internalFreeBytes();
    ASSERT_GT(before, 0);

    QFile file(home->path() + "/taken.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Real bytes are written, since a file merely resized would be sparse and take almost no room.
    ASSERT_EQ(file.write(QByteArray(2 * 1024 * 1024, 'x')), 2 * 1024 * 1024);
    file.close();

    // No one asks for a refresh: the monitor's own timer picks the change up.
    QSignalSpy changes(&monitor, &StorageMonitor::freeSpaceChanged);
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.internalFreeBytes() <= before - 2 * 1024 * 1024; }, 5000));
    EXPECT_GE(changes.count(), 1);
}

TEST_F(StorageMonitorTest, MeasuresFoldersInTheBackground)
{
    const QString workspace = root.filePath("work/ws");
    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());
    root.writeFile("work/ws/Jobs/job-1/model.glb", QByteArray(40000, 'j'));
    root.writeFile("work/ws/Temp/scratch.bin", QByteArray(20000, 't'));
    root.writeFile("work/ws/Outputs/out.stl", QByteArray(10000, 'o'));
    root.writeFile("work/ws/Engines/pack/python", QByteArray(30000, 'e'));
    // What an install killed while unpacking or downloading left behind takes room until the
    // next start.
    root.writeFile("work/ws/Engines/pack/.staging/extract-0A1B/lib/torch.so", QByteArray(60000, 'x'));
    root.writeFile("work/ws/Engines/pack/.staging/engine-3.11.tar.gz", QByteArray(20000, 'd'));
    // Must stay out of the engines figure. The pack's 30'000, its staging 60'000 and 20'000, and
    // the model's 50'000 make 160'000; these 90'000 would lift that to 250'000, past the 225'536
    // that atLeast allows.
    root.writeFile("work/ws/Engines/pack/.hidden-note", QByteArray(90000, 'h'));
    root.writeFile("work/ws/Models/TRELLIS2/weights.bin", QByteArray(50000, 'm'));
    const auto monitor = makeMonitor(root.path());
    QSignalSpy measuring(monitor.get(), &StorageMonitor::isMeasuringSizesChanged);

    monitor->refreshFolderSizes(std::nullopt);
    EXPECT_TRUE(monitor->isMeasuringSizes());
    // A project written (or deleted) while the folders are measured, and the figures asked
    // for again: a second measurement follows the first, so the change is counted.
    root.writeFile("work/ws/Jobs/job-2/model.glb", QByteArray(40000, 'k'));
    monitor->refreshFolderSizes(std::nullopt);
    waitForSizes(*monitor);
    // Each measurement changes the flag twice, on and off, so two runs give 4; a second request
    // that was dropped would leave 2.
    EXPECT_EQ(measuring.count(), 4) << "measured once more after the first";

    // Leaves 65'536 bytes of slack above what was written, and is false for a size that was never
    // measured.
    const auto atLeast = [](std::optional<std::int64_t> value, std::int64_t bytes) {
        return value && *value >= bytes && *value < bytes + 64 * 1024;
    };
    EXPECT_TRUE(atLeast(monitor->jobsSizeBytes(), 80000));
    EXPECT_TRUE(atLeast(monitor->tempSizeBytes(), 20000));
    EXPECT_TRUE(atLeast(monitor->outputsSizeBytes(), 10000));
    // "Engines" in the workspace counts, its pack's staging folder included, as do the models.
    EXPECT_TRUE(atLeast(monitor->enginesSizeBytes(), 160000)) << monitor->enginesSizeBytes().value_or(-1);
    EXPECT_EQ(monitor->modelFolderSizeBytes(), std::nullopt);
    // Adds up the parts: 80'000 for jobs, 20'000 for temp, 10'000 for outputs and 160'000 for
    // engines and models.
    EXPECT_GE(monitor->workspaceSizeBytes().value_or(0), 270000);

    const QString own = root.writeFile("mine/model.safetensors", QByteArray(8000, 'x'));
    // This folder lies outside the workspace and is measured because it is passed in; the earlier
    // calls passed none, so its size was unset until now.
    monitor->refreshFolderSizes(QFileInfo(own).absolutePath());
    EXPECT_TRUE(monitor->isMeasuringSizes());
    waitForSizes(*monitor);
    EXPECT_TRUE(atLeast(monitor->modelFolderSizeBytes(), 8000));
}

TEST_F(StorageMonitorTest, WorkspaceOnAnotherFileSystemIsASeparateDrive)
{
    QTemporaryDir shared(QStringLiteral("/dev/shm/sculptory-test-XXXXXX"));
    // Where both folders share a file system there is no second drive to detect, so the test is
    // skipped rather than failed.
    if (!shared.isValid() || storage::VolumeQueries::sameVolume(shared.path(), root.path()))
        GTEST_SKIP() << "needs /dev/shm on its own file system";
    ASSERT_TRUE(manager->adoptWorkspace(shared.path() + "/ws").ok());
    const auto monitor = makeMonitor(root.path());
    EXPECT_TRUE(monitor->workspaceIsSeparateDrive());
}

// The monitor looks at the drive on a worker. When the drive goes away (or comes back) while
// that look is under way and the workspace manager has seen it meanwhile, the older look must
// not undo what the manager saw: the waiters get a fresh reading instead.
TEST_F(StorageMonitorTest, ALookAtTheDriveOvertakenByAnUnplugOrReplugIsTakenAgain)
{
    for (const bool comesBack : {false, true}) {
        SCOPED_TRACE(comesBack ? "the drive comes back" : "the drive goes away");
        // The drive "Studio" is a plain folder whose mount state the test switches. The next
        // look at it can be held: it answers what it saw when asked, but only once released.
        struct Drive {
            // Atomic because the monitor's worker reads these while the test thread switches them.
            std::atomic<bool> plugged;
            std::atomic<bool> holdNextLook{false};
            QSemaphore looked, released;
        };
        // The callback holds its own reference, so the drive outlives a look still running on a
        // worker.
        const auto drive = std::make_shared<Drive>();
        drive->plugged = !comesBack;
        ExternalWorkspaceManager::Options options;
        options.defaults = &defaults;
        options.pathPolicy = core::WorkspacePathPolicy({root.filePath("home"), {root.filePath("media")}, {}});
        options.watchMounts = false;
        options.isMountPoint = [drive](const QString&) {
            // Read before the hold, so a held look returns the state from before the switch.
            const bool answer = drive->plugged.load();
            // The exchange lets exactly one look be held. The manager's own look further down must
            // pass straight through, because the release comes only after it.
            if (drive->holdNextLook.exchange(false)) {
                drive->looked.release();
                drive->released.acquire();
            }
            return answer;
        };
        ExternalWorkspaceManager workspace(root.filePath(comesBack ? "data-back" : "data-away"), options);
        // No file-system identity recorded: whether the drive is mounted decides.
        workspace.setConfig(core::WorkspaceConfig(root.makeDir("media/Studio/ws")));
        workspace.refreshMountState();
        ASSERT_EQ(workspace.isVolumeMounted(), !comesBack);
        StorageMonitor::Options monitorOptions;
        monitorOptions.homePath = root.path();
        StorageMonitor monitor(&workspace, monitorOptions);
        // Settles the monitor before the hold is armed, so that the look caught is the one asked
        // for below.
        refresh(monitor);
        QSignalSpy mountedChanged(&workspace, &ExternalWorkspaceManager::isVolumeMountedChanged);

        drive->holdNextLook = true;
        bool done = false;
        monitor.refreshFreeSpace([&done] { done = true; });
        // Blocks this thread without running events, which works because the look happens on a
        // worker. From here the worker has its old answer; the drive is switched, the manager sees
        // it, and only then is the old answer let go.
        ASSERT_TRUE(drive->looked.tryAcquire(1, 60000));
        drive->plugged = comesBack;
        workspace.refreshMountState();
        drive->released.release();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 60000));

        EXPECT_EQ(workspace.isVolumeMounted(), comesBack);
        EXPECT_EQ(mountedChanged.count(), 1); // never flipped back by the older look
        EXPECT_EQ(monitor.workspaceState().kind == Kind::disconnected, !comesBack);
    }
}

// Paths that don't exist are judged by the closest folder above them that does: for a/b/c/d that
// is a/b.
TEST(VolumeQueries, SameVolumeAndNearestExistingAncestor)
{
    TempDir dir;
    dir.makeDir("a/b");
    using namespace storage::VolumeQueries;
    EXPECT_EQ(existingAncestor(dir.filePath("a/b/c/d")), dir.filePath("a/b"));
    EXPECT_EQ(existingAncestor("/no-such-folder/x"), "/");
    EXPECT_TRUE(onSameVolume(dir.filePath("a/b/missing"), dir.filePath("a")));
    // A missing path has no volume ID of its own, as the next check shows, yet sameVolume still
    // answers true here.
    EXPECT_TRUE(sameVolume(dir.filePath("a"), dir.filePath("missing")));
    EXPECT_EQ(volumeID(dir.filePath("missing")), std::nullopt);
    EXPECT_EQ(freeSpace(dir.filePath("missing")), std::nullopt);
    // The fallbacks differ so that two failed readings don't pass: -1 is not at most -2.
    EXPECT_LE(freeSpace(dir.path()).value_or(-1), totalSpace(dir.path()).value_or(-2));

    QTemporaryDir shared(QStringLiteral("/dev/shm/sculptory-test-XXXXXX"));
    if (shared.isValid() && volumeID(shared.path()) != volumeID(dir.path())) {
        EXPECT_FALSE(onSameVolume(shared.path() + "/new/folder", dir.path()));
        EXPECT_FALSE(sameVolume(shared.path(), dir.path()));
    }
}

TEST(ModelFolderValidator, ShallowVerdicts)
{
    using storage::ModelFolderValidation;
    using Status = ModelFolderValidation::Status;
    namespace Validator = storage::ModelFolderValidator;
    TempDir dir;

    EXPECT_EQ(Validator::validate(std::nullopt).status, Status::notSelected);
    EXPECT_EQ(Validator::validate(dir.filePath("absent")),
              (ModelFolderValidation{Status::missing, QStringLiteral("The folder doesn\u2019t exist (is the SSD connected?)."), 0}));
    // A file where a folder is expected counts as missing too.
    EXPECT_EQ(Validator::validate(dir.writeFile("file.bin", "x")).status, Status::missing);

    // A folder holding nothing but a dot file is reported as empty.
    dir.writeFile("hidden/.DS_Store", "x");
    EXPECT_EQ(Validator::validate(dir.filePath("hidden")).status, Status::empty);

    // Only the top level counts, giving 4 items. Three look like models: the weights, config.JSON
    // despite its capitals, and sub.bin, a folder matched by its name; the file inside it would
    // make 5.
    dir.writeFile("models/model.safetensors", "x");
    dir.writeFile("models/config.JSON", "x");
    dir.writeFile("models/notes.txt", "x");
    dir.writeFile("models/sub.bin/inner.safetensors", "x");
    const auto plausible = Validator::validate(dir.filePath("models"));
    EXPECT_EQ(plausible, (ModelFolderValidation{
                             Status::plausible, "4 items, 3 model-like files. Full validation lands with the real backend.", 4}));
    EXPECT_EQ(Validator::validate(dir.filePath("models")), plausible);

    dir.writeFile("one/readme.md", "x");
    EXPECT_EQ(Validator::validate(dir.filePath("one")).detail,
              "1 items, none look like model weights yet. Full validation lands with the real backend.");
}

} // namespace
