/*
 * Runs the download manager against a local HTTP server and a workspace in a temporary folder, and
 * checks the install states it reports, the files it leaves and the notices it sends. A test
 * usually adopts the workspace, publishes a repository or archive, builds a manager and then lets
 * it settle. The order matters, since the manager copies the catalogue rows when it is built and
 * reads the disk at once. The last test checks the remaining-time estimate by itself, with made-up
 * clock times.
 */
#include "storage/DownloadETA.h"
#include "storage/DownloadNotifier.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelSources.h"
#include "storage/Sha256.h"

#include "StorageTestSupport.h"
#include "core/LongWorkPool.h"
#include "core/UserDefaults.h"
#include "core/WorkspaceConfig.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

using namespace sculptory;
using namespace sculptory::storage;
using namespace sculptory::testing;
using Kind = ModelInstallState::Kind;
using nlohmann::json;

namespace {

// Keeps the calls in one list, so a comparison checks their order and number as well as their
// text.
class RecordingNotifier : public DownloadNotifier {
public:
    void playCompletionSoundIfEnabled() override { calls << "sound"; }
    void notifyDownloadFinished(const QString& name) override { calls << "notice " + name; }
    QStringList calls;
};

// A workspace in a temporary folder, a local hub and release server, and a small catalogue:
// a hub repository, an archive in the hub-cache layout, Photo Scan and a row that needs more
// memory than this computer has.
class ModelDownloadManagerTest : public ::testing::Test {
protected:
    ModelDownloadManagerTest() : defaults(root.filePath("defaults.json"))
    {
        // Both base addresses lead to the local server, so hub and release requests stay on this
        // computer.
        defaults.setValue(ModelSources::kHubBaseKey, server.url("/hub/").toString());
        defaults.setValue(ModelSources::kReleaseBaseKey, server.url("/releases/").toString());

        hubRow.id = "hub-model";
        hubRow.name = "Hub Model";
        hubRow.repoID = "owner/repo";
        hubRow.installFolderName = "HubModel";
        // The file whose presence makes the row count as installed.
        hubRow.installMarker = "model.ckpt";
        hubRow.minUnifiedMemoryGB = 8;
        hubRow.engineKind = core::EngineKind::tripoSR;

        archiveRow.id = "archive-dep";
        archiveRow.name = "Archive Dependency";
        archiveRow.repoID = "owner/dep";
        archiveRow.installFolderName = "models--owner--dep";
        archiveRow.installMarker = "config.json";
        // Checksum and size stay blank until publishArchive has built the archive and can measure
        // it.
        archiveRow.kind = ModelInstallKind::archive("dep.tar.gz", {}, 0);
        archiveRow.role = ModelRole::dependency;

        photoRow.id = "photo-scan";
        photoRow.name = "Photo Scan";
        photoRow.engineKind = core::EngineKind::objectCapture;

        // Copied after hubRow is complete, so it differs just in id, folder and memory: 64 GB
        // against the 16 GB that makeManager reports.
        bigRow = hubRow;
        bigRow.id = "big-model";
        bigRow.installFolderName = "Big";
        bigRow.minUnifiedMemoryGB = 64;
    }

    void SetUp() override
    {
        ExternalWorkspaceManager::Options options;
        options.defaults = &defaults;
        // The tests switch the mounted state by hand with setVolumeMounted.
        options.watchMounts = false;
        workspace = std::make_unique<ExternalWorkspaceManager>(root.filePath("config"), options);
    }

    // Makes root/work the workspace, as if the user had adopted it.
    void useWorkspace()
    {
        workspace->setConfig(core::WorkspaceConfig(root.filePath("work")));
        workspace->setVolumeMounted(true);
    }

    // The rows are copied into the options here, so changes to them, such as those made by
    // publishArchive, must come before this call. The manager is returned after its first reading
    // of the disk has been applied.
    std::unique_ptr<ModelDownloadManager> makeManager(bool photogrammetry = false)
    {
        ModelDownloadManager::Options options;
        options.defaults = &defaults;
        options.catalog = QList<ModelManifest>{hubRow, archiveRow, photoRow, bigRow};
        options.notifier = &notifier;
        options.photogrammetrySupported = [photogrammetry] { return photogrammetry; };
        // Retries go ahead at once instead of waiting, unless the download was cancelled.
        options.retryWait = [](double, const CancelToken& cancel) { return !cancel.isCancelled(); };
        // A fixed figure, so the memory check gives the same answer on every computer.
        options.physicalMemoryGB = 16;
        auto manager = std::make_unique<ModelDownloadManager>(*workspace, options);
        settle(*manager);
        return manager;
    }

    // Waits until no install runs, then for a fresh re-read of the disk to be applied.
    static void settle(ModelDownloadManager& manager)
    {
        // An install still running could change the disk after the reading, so the downloads must
        // end first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.isDownloadingAnything(); }, 20000));
        bool reloaded = false;
        // Connected before refresh is called, so the signal cannot be missed.
        const auto connection = QObject::connect(&manager, &ModelDownloadManager::reloadFinished,
                                                 [&] { reloaded = true; });
        manager.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded; }, 20000));
        // The slot refers to a local variable, so it must be gone before this function returns.
        QObject::disconnect(connection);
    }

    // Puts the files where the server finds them and sets a rule that answers the hub's listing
    // request. A non-empty extraRule, such as a slow reply, is applied to each file but not to the
    // listing.
    void publishRepo(const QList<std::pair<QString, QByteArray>>& files, const json& extraRule = json::object())
    {
        json siblings = json::array();
        for (const auto& [path, bytes] : files) {
            served.writeFile("hub/owner/repo/resolve/main/" + path, bytes);
            // Every file with the git object id the hub lists for it.
            const QByteArray blobId = QCryptographicHash::hash(QByteArray("blob ") + QByteArray::number(bytes.size())
                                                                   + QByteArray(1, '\0') + bytes,
                                                               QCryptographicHash::Sha1)
                                          .toHex();
            siblings.push_back({{"rfilename", path.toStdString()}, {"size", bytes.size()}, {"blobId", blobId.toStdString()}});
            if (!extraRule.empty())
                server.setRule("/hub/owner/repo/resolve/main/" + path, extraRule);
        }
        // The listing is served from this rule's body, not from a file, so clearing the server's
        // rules removes it.
        server.setRule("/hub/api/models/owner/repo", {{"body", json{{"siblings", siblings}}.dump()}});
    }

    void publishArchive()
    {
        const QString path = served.filePath("releases/dep.tar.gz");
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(makeArchive(path, json::array({{{"name", "models--owner--dep/snapshots/abc123/config.json"},
                                                    {"data", "{}"}}})));
        const QByteArray bytes = readFile(path);
        // Checksum and size come from the finished file, so a manager built after this call can
        // verify what it downloads.
        archiveRow.kind = ModelInstallKind::archive("dep.tar.gz", Sha256::hexOf(bytes), bytes.size());
    }

    // Rows in the hub-cache layout live under HFCache/hub, the others under Models.
    QString folderOf(const ModelManifest& row) const
    {
        return row.kind.installsInHubCache() ? root.filePath("work/HFCache/hub/" + row.installFolderName)
                                             : root.filePath("work/Models/" + row.installFolderName);
    }

    // The order of these members matters: server needs the path of served, and defaults a file in
    // root. They are destroyed in reverse, so workspace goes before the defaults it points to.
    TempDir root;
    TempDir served;
    LoopbackHttpServer server{served.path()};
    core::UserDefaults defaults;
    std::unique_ptr<ExternalWorkspaceManager> workspace;
    RecordingNotifier notifier;
    ModelManifest hubRow;
    ModelManifest archiveRow;
    ModelManifest photoRow;
    ModelManifest bigRow;
};

TEST_F(ModelDownloadManagerTest, ReadsStatesFromTheDisk)
{
    {
        const auto manager = makeManager(true);
        EXPECT_EQ(manager->state(hubRow).kind(), Kind::unknown) << "no workspace";
        // Photo Scan has no files of its own: where the tools are supported it counts as installed
        // with size 0, even without a workspace, and it has no install folder.
        EXPECT_EQ(manager->state(photoRow), ModelInstallState::installed(0));
        EXPECT_EQ(manager->installFolder(photoRow), std::nullopt);
    }
    useWorkspace();
    root.writeFile("work/Models/HubModel/model.ckpt", QByteArray(5000, 'w'));
    root.writeFile("work/HFCache/hub/models--owner--dep/config.json", "{}"); // not inside a snapshot
    const auto manager = makeManager(false);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::installed);
    EXPECT_GT(manager->state(hubRow).sizeBytes(), 0);
    EXPECT_EQ(manager->state(archiveRow).kind(), Kind::notInstalled);
    EXPECT_EQ(manager->state(photoRow).kind(), Kind::unknown) << "no photogrammetry tools here";
    EXPECT_EQ(manager->installFolder(archiveRow), folderOf(archiveRow));

    // The same marker now lies inside a snapshot folder, which is what turns the row to installed.
    root.writeFile("work/HFCache/hub/models--owner--dep/snapshots/abc/config.json", "{}");
    manager->refresh();
    settle(*manager);
    EXPECT_EQ(manager->state(archiveRow).kind(), Kind::installed);

    // With the drive gone the manager cannot tell, so the state becomes unknown rather than not
    // installed.
    workspace->setVolumeMounted(false);
    manager->refresh();
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::unknown) << "the drive is gone";
}

TEST_F(ModelDownloadManagerTest, MarkerTest)
{
    // Empty on purpose: the marker has to exist, its size does not matter.
    root.writeFile("plain/checkpoints/pipeline.yaml", "");
    root.writeFile("cache/snapshots/a/other.json", "");
    root.writeFile("cache/snapshots/b/sub/model.safetensors", "");
    root.writeFile("cache/model.safetensors", "");
    root.makeDir("empty/snapshots");
    // The second argument chooses the hub-cache layout. With it the marker is looked for inside
    // the folders under snapshots; without it, directly in the given folder.
    EXPECT_TRUE(ModelDownloadManager::markerPresent("checkpoints/pipeline.yaml", false, root.filePath("plain")));
    EXPECT_FALSE(ModelDownloadManager::markerPresent("checkpoints/pipeline.yaml", true, root.filePath("plain")));
    // One matching snapshot is enough: a lacks the marker and b has it.
    EXPECT_TRUE(ModelDownloadManager::markerPresent("sub/model.safetensors", true, root.filePath("cache")));
    // This file does exist at the top of the cache folder, but in this layout that place does not
    // count.
    EXPECT_FALSE(ModelDownloadManager::markerPresent("model.safetensors", true, root.filePath("cache")));
    EXPECT_FALSE(ModelDownloadManager::markerPresent("x", true, root.filePath("empty")));
    EXPECT_FALSE(ModelDownloadManager::markerPresent("x", true, root.filePath("missing")));
}

TEST_F(ModelDownloadManagerTest, InstallsFromTheHubAndAnnouncesOnce)
{
    useWorkspace();
    publishRepo({{"model.ckpt", generatedBytes(400000)}, {"config.json", "{}"}});
    const auto manager = makeManager();
    ASSERT_EQ(manager->state(hubRow).kind(), Kind::notInstalled);

    manager->download(hubRow);
    // Checked before the event loop has run again, so download() itself must set the state before
    // it returns.
    EXPECT_EQ(manager->state(hubRow), ModelInstallState::downloading(0, "Fetching file list\u2026"));
    EXPECT_TRUE(manager->isDownloadingAnything());
    settle(*manager);

    EXPECT_EQ(manager->state(hubRow).kind(), Kind::installed);
    EXPECT_GE(manager->state(hubRow).sizeBytes(), 400000);
    // One sound, then one notice. The extra disk reading done by settle must not announce the
    // install again.
    EXPECT_EQ(notifier.calls, QStringList({"sound", "notice Hub Model"}));
    EXPECT_EQ(readFile(folderOf(hubRow) + "/model.ckpt"), generatedBytes(400000));
    // The estimate belongs to a running download and is gone once it ends.
    EXPECT_EQ(manager->etaSeconds(hubRow), std::nullopt);
}

TEST_F(ModelDownloadManagerTest, InstallsAnArchiveFromTheReleaseServer)
{
    useWorkspace();
    // Before makeManager, so the row in the catalogue carries the real checksum.
    publishArchive();
    const auto manager = makeManager();
    manager->download(archiveRow);
    settle(*manager);
    EXPECT_EQ(manager->state(archiveRow).kind(), Kind::installed) << manager->state(archiveRow).failureText().toStdString();
    // The paths inside the archive begin with models--owner--dep, so it has to be unpacked in the
    // hub folder itself, not in a second folder of that name.
    EXPECT_EQ(readFile(folderOf(archiveRow) + "/snapshots/abc123/config.json"), "{}");
    EXPECT_EQ(notifier.calls, QStringList({"sound", "notice Archive Dependency"}));
}

TEST_F(ModelDownloadManagerTest, AnOlderReadingThatFinishesLastIsDropped)
{
    // The first reading of the disk (the one the manager starts with) sees Photo Scan as
    // supported but is held back until a second reading, which no longer does, has finished.
    QSemaphore releaseFirst;
    // Lets the held reading go however the test ends, so no pool thread waits forever.
    struct Release {
        QSemaphore& semaphore;
        ~Release() { semaphore.release(); }
    } releaseAtEnd{releaseFirst};
    // Atomic because the probe runs on pool threads while the test's thread reads the count.
    std::atomic<int> probes = 0;
    ModelDownloadManager::Options options;
    options.defaults = &defaults;
    options.catalog = QList<ModelManifest>{photoRow};
    options.photogrammetrySupported = [&] {
        // The old value is compared, so only the first call is held; it will answer true, and
        // later calls answer false at once.
        if (probes++ == 0) {
            // The held pool thread is given back while it waits: where the pool has no other
            // free thread, the second reading would otherwise wait behind it.
            core::longWorkPool()->releaseThread();
            releaseFirst.acquire();
            // Takes the thread back, so the pool's count is right again when the reading ends.
            core::longWorkPool()->reserveThread();
            return true;
        }
        return false;
    };
    options.physicalMemoryGB = 16;
    // Building the manager starts the first reading, the one that is held in the probe.
    ModelDownloadManager manager(*workspace, options);
    int applied = 0;
    QObject::connect(&manager, &ModelDownloadManager::reloadFinished, [&] { ++applied; });

    // The first reading has reached the probe before the second one starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes.load() == 1; }, 120000));
    manager.refresh();
    // This can only be the second reading, since the first is still waiting at the semaphore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied == 1; }, 120000));
    EXPECT_EQ(manager.state(photoRow).kind(), Kind::unknown);

    releaseFirst.release();
    // The first reading ends, and what it hands over has reached the manager.
    core::longWorkPool()->waitForDone();
    // A finished reading may reach the manager through the event queue, so the queue is emptied
    // before checking that nothing changed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(probes.load(), 2);
    EXPECT_EQ(applied, 1) << "the stale reading is not announced";
    EXPECT_EQ(manager.state(photoRow).kind(), Kind::unknown) << "the stale reading is not applied";
}

TEST_F(ModelDownloadManagerTest, ArchiveChecksumsMayComeFromTheSettings)
{
    useWorkspace();
    publishArchive();
    // Kept before the row's checksum is cleared, to be given back through the settings below.
    const QString published = archiveRow.kind.sha256;
    archiveRow.kind.sha256.clear(); // a build that lists no checksum for the row

    // A malformed entry is ignored: without a checksum nothing is downloaded.
    defaults.setValue(ModelSources::kArchiveChecksumsKey, QVariantMap{{archiveRow.id, "not a digest"}});
    {
        // The row has neither a checksum of its own nor a usable one in the settings, so the
        // download ends as failed.
        const auto manager = makeManager();
        manager->download(archiveRow);
        settle(*manager);
        EXPECT_EQ(manager->state(archiveRow).kind(), Kind::failed);
    }

    // The digest in capital letters must be accepted too.
    defaults.setValue(ModelSources::kArchiveChecksumsKey, QVariantMap{{archiveRow.id, published.toUpper()}});
    const auto manager = makeManager();
    manager->download(archiveRow);
    settle(*manager);
    EXPECT_EQ(manager->state(archiveRow).kind(), Kind::installed) << manager->state(archiveRow).failureText().toStdString();
}

TEST_F(ModelDownloadManagerTest, RefusedRequestsChangeNothing)
{
    const auto unmounted = makeManager();
    // With no workspace there is nowhere to install, and the state stays unknown instead of
    // turning into a failure.
    unmounted->download(hubRow);
    EXPECT_EQ(unmounted->state(hubRow).kind(), Kind::unknown);

    useWorkspace();
    publishRepo({{"model.ckpt", "x"}});
    const auto manager = makeManager();
    manager->download(photoRow);
    manager->download(bigRow);
    EXPECT_EQ(manager->state(bigRow).kind(), Kind::notInstalled) << "needs 64 GB, this computer has 16";
    // While the engine folders are being moved, no download may begin to write into them.
    manager->setEngineMoveInProgress(true);
    manager->download(hubRow);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::notInstalled);
    EXPECT_FALSE(manager->isDownloadingAnything());
    // Even the file list was not asked for, so all the refusals happen before any network traffic.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelDownloadManagerTest, FailuresStayUntilTheMarkerAppears)
{
    useWorkspace();
    publishRepo({{"model.ckpt", "x"}});
    // The listing still offers the file; just fetching it fails, so the error names the file.
    server.setRule("/hub/owner/repo/resolve/main/model.ckpt", {{"status", 404}});
    const auto manager = makeManager();
    manager->download(hubRow);
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow), ModelInstallState::failed("The server answered with status 404 for model.ckpt."));
    EXPECT_TRUE(notifier.calls.isEmpty());

    // A reading of the disk alone would say not installed; the failure has to outlast it, so the
    // user can still see the reason.
    manager->refresh();
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::failed);
    // A marker in a folder whose install never finished does not count.
    root.writeFile("work/Models/HubModel/model.ckpt", "x");
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::failed);

    server.clearRules();
    // clearRules also dropped the rule that answers the listing, so the repository is published
    // again. The new download then replaces the failure.
    publishRepo({{"model.ckpt", "x"}});
    manager->download(hubRow);
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::installed);
}

TEST_F(ModelDownloadManagerTest, AnInstallWithoutItsMarkerIsNotAnnounced)
{
    useWorkspace();
    // The download itself succeeds, so the failure has to come from the marker check that follows
    // it.
    publishRepo({{"config.json", "{}"}}); // the listing lacks the marker file
    const auto manager = makeManager();
    manager->download(hubRow);
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::failed);
    EXPECT_TRUE(manager->state(hubRow).failureText().contains("model.ckpt is missing"));
    EXPECT_TRUE(notifier.calls.isEmpty());
}

TEST_F(ModelDownloadManagerTest, CancellingKeepsPartialFilesForAResume)
{
    useWorkspace();
    const QByteArray weights = generatedBytes(3 * 1024 * 1024);
    // 3 MiB in pieces of 65,536 bytes every 30 ms is 48 pieces, or about 1.4 s, which leaves time
    // to cancel midway.
    publishRepo({{"model.ckpt", weights}}, {{"drip_bytes", 65536}, {"drip_delay_ms", 30}, {"times", 1}});
    const auto manager = makeManager();
    manager->download(hubRow);
    const QString partial = folderOf(hubRow) + "/model.ckpt";
    // The partial data is written under the final name, which here is also the marker's name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 0; }, 20000));
    manager->cancel(hubRow);
    settle(*manager);
    // The marker file is on disk now but incomplete, and it must not make the row count as
    // installed.
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::notInstalled);
    // Measured after settle, when the stopped install no longer writes, so it is the exact point
    // to resume from.
    const qint64 kept = QFileInfo(partial).size();
    EXPECT_GT(kept, 0);

    manager->download(hubRow);
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::installed);
    EXPECT_EQ(readFile(partial), weights);
    // The resumed request asks for the missing part: with 131,072 bytes kept the header is
    // "bytes=131072-". The comparison of contents above shows that the two parts were joined
    // correctly.
    EXPECT_EQ(server.requests().back()["headers"]["Range"], "bytes=" + std::to_string(kept) + "-");
}

TEST_F(ModelDownloadManagerTest, DeletingWhileDownloadingStopsTheInstallFirst)
{
    useWorkspace();
    publishRepo({{"model.ckpt", generatedBytes(4 * 1024 * 1024)}}, {{"drip_bytes", 65536}, {"drip_delay_ms", 30}});
    const auto manager = makeManager();
    manager->download(hubRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(folderOf(hubRow) + "/model.ckpt").size() > 0; }, 20000));

    // Called with the install still writing. The folder must be gone as soon as this returns, so
    // the install has to be stopped first or it could create the file again.
    const auto status = manager->deleteModel(hubRow);
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_FALSE(QFileInfo::exists(folderOf(hubRow)));
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::notInstalled);
    // Nothing the stopped install queued brings the row back or the folder with it.
    QTest::qWait(300);
    settle(*manager);
    EXPECT_EQ(manager->state(hubRow).kind(), Kind::notInstalled);
    EXPECT_FALSE(QFileInfo::exists(folderOf(hubRow)));

    // Photo Scan has no folder and the archive was not installed; deleting either succeeds without
    // doing anything.
    EXPECT_TRUE(manager->deleteModel(photoRow).ok());
    EXPECT_TRUE(manager->deleteModel(archiveRow).ok()) << "nothing installed, nothing to remove";
}

TEST(DownloadETA, EstimatesFromTheLast45Seconds)
{
    using namespace std::chrono_literals;
    // The times are passed in by hand, so the test covers many seconds without waiting.
    const auto start = DownloadETA::Clock::time_point{} + 1000s;
    DownloadETA eta;
    EXPECT_EQ(eta.update(0.10, start), std::nullopt) << "the first report never gives one";
    EXPECT_EQ(eta.update(0.11, start + 3s), std::nullopt) << "less than 4 seconds apart";
    // From 0.10 to 0.20 in 10 s is 0.01 per second, and the remaining 0.80 takes 80 s.
    EXPECT_DOUBLE_EQ(*eta.update(0.20, start + 10s), 80.0);
    EXPECT_EQ(eta.update(1.0, start + 12s), std::nullopt) << "nothing left to estimate";
    // Just 0.0003 above the 0.20 reported earlier, but the gain is counted from the oldest sample
    // still kept: 0.1003 since the start, enough for an estimate.
    EXPECT_EQ(eta.update(0.2003, start + 20s).has_value(), true);

    DownloadETA stalled;
    stalled.update(0.5, start);
    // The samples are 10 s apart, which is long enough, but a gain of 0.0004 is too small to give
    // a usable rate.
    EXPECT_EQ(stalled.update(0.5004, start + 10s), std::nullopt) << "a gain of 0.0005 or less";

    // The rate must come from recent progress: 0.1 in the last 10 s leaves 0.4, or 40 s. With the
    // first sample still counted it would be 0.6 in 50 s, and the answer about 33 s.
    DownloadETA window;
    window.update(0.0, start);
    window.update(0.5, start + 40s);
    // At 50 s the first sample is older than 45 s and drops out; the rest spans 10 s.
    EXPECT_DOUBLE_EQ(*window.update(0.6, start + 50s), (1 - 0.6) / (0.1 / 10));
    // The samples at 40 s and 50 s remain.
    EXPECT_EQ(window.sampleCount(), 2u);
}

} // namespace
