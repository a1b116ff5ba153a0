// A real drive pulled out from under the workspace: a tmpfs mounted below the test's own
// mount root, adopted, then unmounted the way an unplug leaves its empty mount point.

#include "storage/EngineLocationMover.h"
#include "storage/EngineMoveSteps.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelSources.h"
#include "storage/StorageMonitor.h"
#include "storage/WorkspaceVolumeGuard.h"

#include "core/UserDefaults.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace sculptory;
using namespace sculptory::storage;
using sculptory::testing::ScratchMount;
using sculptory::testing::TempDir;

namespace {

class UnpluggedDriveTest : public ::testing::Test {
protected:
    UnpluggedDriveTest() : defaults(root.filePath("defaults.json")) { root.makeDir("home/me"); }

    void SetUp() override
    {
        QString whyNot;
        drive = ScratchMount::mountTmpfs(root.filePath("media/me/Studio"), 8 * 1024 * 1024, &whyNot);
        if (!drive)
            GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    }

    core::WorkspacePathPolicy policy() const
    {
        return core::WorkspacePathPolicy({root.filePath("home/me"), {root.filePath("media/me")}, {}});
    }

    std::unique_ptr<ExternalWorkspaceManager> makeManager(bool watchMounts)
    {
        ExternalWorkspaceManager::Options options;
        options.defaults = &defaults;
        options.pathPolicy = policy();
        options.watchMounts = watchMounts;
        return std::make_unique<ExternalWorkspaceManager>(root.filePath("data/Sculptory"), options);
    }

    QString workspace() const { return root.filePath("media/me/Studio/Sculptory"); }

    TempDir root;
    core::UserDefaults defaults;
    std::unique_ptr<ScratchMount> drive;
};

TEST_F(UnpluggedDriveTest, NothingIsCreatedOnTheEmptyMountPointAndTheLossIsSeenAtOnce)
{
    const auto manager = makeManager(true);
    ASSERT_TRUE(manager->adoptWorkspace(workspace()).ok());
    ASSERT_TRUE(manager->isVolumeMounted());
    const QString models = manager->config()->modelsPath + "/TRELLIS2/weights";
    EXPECT_TRUE(manager->checkBeforeCreating(models).ok());

    StorageMonitor::Options options;
    options.homePath = root.filePath("home/me");
    StorageMonitor monitor(manager.get(), options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.workspaceFreeBytes().has_value(); }, 10000));
    EXPECT_TRUE(monitor.workspaceIsSeparateDrive());

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(drive->unmount());
    // The mount point stays behind as an empty folder of the disk around it.
    ASSERT_TRUE(QFileInfo(root.filePath("media/me/Studio")).isDir());

    // Reported from the mount change itself, not from a periodic reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isVolumeMounted(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return monitor.workspaceState().kind == StorageMonitor::WorkspaceState::Kind::disconnected
                   && !monitor.workspaceFreeBytes();
        },
        5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(monitor.workspaceIsSeparateDrive());

    // A download, a new adoption of the same folder and an engine move are all refused,
    // and nothing lands on the disk below.
    const core::Status download = manager->checkBeforeCreating(models);
    ASSERT_FALSE(download.ok());
    EXPECT_EQ(download.error().title(), "External SSD not connected");
    EXPECT_TRUE(download.error().explanation().contains("\u201CStudio\u201D")) << download.error().explanation().toStdString();
    EXPECT_FALSE(manager->adoptWorkspace(workspace()).ok());

    const auto moved = EngineMoveSteps::preflight(root.makeDir("home/me/engines"), workspace() + "/Sculptory Engines",
                                                  false, {policy(), {}, {}}, std::atomic<bool>(false));
    ASSERT_TRUE(std::holds_alternative<EngineMoveSteps::Failure>(moved));
    EXPECT_EQ(std::get<EngineMoveSteps::Failure>(moved).text,
              "\u201CStudio\u201D isn\u2019t connected right now. Reconnect the drive, then move the engines again.");
    EXPECT_TRUE(QDir(root.filePath("media/me/Studio")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // A folder someone made on the empty mount point is not the workspace either.
    QDir().mkpath(workspace() + "/Models");
    manager->refreshMountState();
    EXPECT_FALSE(manager->isVolumeMounted());
    EXPECT_FALSE(manager->isEngineLocationMounted());
    EXPECT_FALSE(manager->checkBeforeCreating(models).ok());
}

// The unplug has not been noticed yet when the download starts: the download itself checks.
TEST_F(UnpluggedDriveTest, ADownloadStartedJustAfterTheUnplugWritesNothing)
{
    const auto manager = makeManager(false);
    ASSERT_TRUE(manager->adoptWorkspace(workspace()).ok());
    ModelManifest row;
    row.id = "hub-model";
    row.name = "Hub Model";
    row.repoID = "owner/repo";
    row.installFolderName = "HubModel";
    row.installMarker = "model.ckpt";
    row.engineKind = core::EngineKind::tripoSR;
    row.kind = ModelInstallKind::huggingFaceRepo();
    // Nothing answers there: the download must fail before it asks.
    defaults.setValue(ModelSources::kHubBaseKey, QStringLiteral("http://127.0.0.1:9/hub/"));
    ModelDownloadManager::Options options;
    options.defaults = &defaults;
    options.catalog = QList<ModelManifest>{row};
    options.physicalMemoryGB = 64;
    options.retryWait = [](double, const CancelToken&) { return false; };
    ModelDownloadManager downloads(*manager, options);

    ASSERT_TRUE(drive->unmount());
    ASSERT_TRUE(manager->isVolumeMounted()); // not looked at again yet
    downloads.download(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !downloads.isDownloadingAnything(); }, 10000));
    const ModelInstallState state = downloads.state(row);
    ASSERT_EQ(state.kind(), ModelInstallState::Kind::failed);
    EXPECT_TRUE(state.failureText().contains("not mounted")) << state.failureText().toStdString();
    EXPECT_TRUE(QDir(root.filePath("media/me/Studio")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(UnpluggedDriveTest, TheSameDriveComingBackIsTheWorkspaceAgain)
{
    // The drive's file system lives on at "store"; "Studio" is where it is plugged in.
    ASSERT_TRUE(drive->unmount());
    QString whyNot;
    const auto store = ScratchMount::mountTmpfs(root.filePath("store"), 1024 * 1024, &whyNot);
    ASSERT_TRUE(store) << whyNot.toStdString();
    auto plugged = ScratchMount::bind(store->path(), root.filePath("media/me/Studio"), &whyNot);
    ASSERT_TRUE(plugged) << whyNot.toStdString();

    const auto manager = makeManager(false);
    ASSERT_TRUE(manager->adoptWorkspace(workspace()).ok());
    if (!manager->config()->volumeIdentity)
        GTEST_SKIP() << "this kernel gives tmpfs no file-system id, so there is no identity to recognise";
    ASSERT_TRUE(plugged->unmount());
    manager->refreshMountState();
    EXPECT_FALSE(manager->isVolumeMounted());

    plugged = ScratchMount::bind(store->path(), root.filePath("media/me/Studio"), &whyNot);
    ASSERT_TRUE(plugged) << whyNot.toStdString();
    manager->refreshMountState();
    EXPECT_TRUE(manager->isVolumeMounted());
    EXPECT_TRUE(manager->checkBeforeCreating(manager->config()->modelsPath + "/x").ok());

    // Another drive at the same place is not the workspace's, even holding a folder of the
    // same name.
    ASSERT_TRUE(plugged->unmount());
    const auto stranger = ScratchMount::mountTmpfs(root.filePath("media/me/Studio"), 1024 * 1024, &whyNot);
    ASSERT_TRUE(stranger) << whyNot.toStdString();
    QDir().mkpath(workspace());
    manager->refreshMountState();
    EXPECT_FALSE(manager->isVolumeMounted());
    EXPECT_FALSE(manager->checkBeforeCreating(manager->config()->modelsPath + "/x").ok());
}

} // namespace
