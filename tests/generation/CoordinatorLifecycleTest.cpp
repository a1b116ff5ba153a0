// The coordinator's rules around runs: start checks and the paused queue, post-processing
// results that reach only their own job, and the recovery at launch.

#include "generation/GenerationTestSupport.h"

#include "core/LongWorkPool.h"
#include "generation/QueueSpool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>

namespace sculptory::generation {
namespace {

using gentest::GenerationRig;
using gentest::waitUntil;
using testing::TempDir;
using testing::readFile;

TEST(CoordinatorLifecycleTest, StartChecksRefuseWithTheirErrors)
{
    TempDir root;
    GenerationRig rig(root);
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    auto title = [&] {
        const core::Status status = coordinator.enqueue(rig.request("x"));
        return status ? QString() : status.error().title();
    };
    coordinator.setEngineMoveHold(true);
    EXPECT_EQ(title(), "The engines are moving");
    coordinator.setEngineMoveHold(false);

    rig.freeBytes = 9'000'000'000;
    EXPECT_EQ(title(), "Not enough space on the workspace drive");
    rig.freeBytes = 100'000'000'000;

    QDir().rename(rig.workspacePath(), rig.workspacePath() + "-away");
    EXPECT_EQ(title(), "External SSD not connected");
    QDir().rename(rig.workspacePath() + "-away", rig.workspacePath());

    const auto config = rig.workspace->config();
    rig.workspace->setConfig(std::nullopt);
    EXPECT_EQ(title(), "No workspace selected");
    rig.workspace->setConfig(config);

    EXPECT_EQ(coordinator.phase(), GenerationPhase::idle());
    EXPECT_TRUE(coordinator.queue().isEmpty());
    EXPECT_TRUE(QDir(rig.jobsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(CoordinatorLifecycleTest, AQueuedStartThatFailsPausesTheQueueUntilDismissed)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "8"}, {"FAKE_TICK", "0.05"}});
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    ASSERT_TRUE(coordinator.enqueue(rig.request("first")).ok());
    ASSERT_TRUE(coordinator.enqueue(rig.request("second")).ok());
    rig.freeBytes = 1'000;
    ASSERT_TRUE(waitUntil([&] { return coordinator.queueNote().has_value(); }));
    EXPECT_TRUE(coordinator.queueNote()->startsWith("Queue paused. Only "));
    ASSERT_EQ(coordinator.queue().size(), 1);
    EXPECT_EQ(coordinator.queue()[0].name, "second");
    EXPECT_EQ(coordinator.phase(), GenerationPhase::finished());

    rig.freeBytes = 100'000'000'000;
    coordinator.setBatteryHold(false); // unchanged: starts nothing while the note stands
    EXPECT_EQ(coordinator.queue().size(), 1);
    coordinator.dismissQueueNote();
    EXPECT_TRUE(coordinator.phase().isGenerating());
    EXPECT_TRUE(coordinator.queue().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase() == GenerationPhase::finished(); }));
}

TEST(CoordinatorLifecycleTest, PostProcessingResultsReachOnlyTheirOwnLivingJob)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
    std::atomic<bool> release = false;
    PostProcessing steps = gentest::quickPostProcessing();
    const auto convert = steps.convertToUSDZ;
    steps.convertToUSDZ = [&release, convert](const QString& glb, const QString& usdz) {
        // The held pool thread is given back while it waits: where the pool has no other free
        // thread, the jobs' own background work would wait behind it.
        core::longWorkPool()->releaseThread();
        while (!release)
            QThread::msleep(5);
        core::longWorkPool()->reserveThread();
        return convert(glb, usdz);
    };
    steps.bakeTurntable = [](const QString&, const QString&, int) { return false; }; // nothing could be drawn
    rig.makeCoordinator(steps);
    GenerationCoordinator& coordinator = *rig.coordinator;
    // However the test ends, the held conversion goes on, so that the coordinator can wait
    // for it as it goes away instead of waiting for good.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseOnExit{release};

    ASSERT_TRUE(coordinator.enqueue(rig.request("kept")).ok());
    ASSERT_TRUE(coordinator.enqueue(rig.request("deleted")).ok());
    ASSERT_TRUE(waitUntil([&] { return coordinator.sessionFinished().size() == 2; }));
    const core::GenerationJob deleted = coordinator.sessionFinished()[0];
    const core::GenerationJob kept = coordinator.sessionFinished()[1];
    ASSERT_EQ(deleted.name, "deleted");
    const core::Status removed = rig.history->remove(deleted, *rig.workspace);
    ASSERT_TRUE(removed.ok()) << removed.error().explanation().toStdString();

    release = true;
    ASSERT_TRUE(waitUntil([&] { return rig.history->job(kept.id) && rig.history->job(kept.id)->usdzPath; }));
    QTest::qWait(300);
    coordinator.waitForFileWork();
    EXPECT_FALSE(rig.history->job(deleted.id).has_value());
    EXPECT_FALSE(QDir(deleted.jobFolderPath).exists());
    // No preview was drawn, so none is recorded.
    EXPECT_FALSE(rig.history->job(kept.id)->previewImagePath.has_value());
    // The first job's post-processing lines went into its own log, not the next job's.
    const QString keptLog = QString::fromUtf8(readFile(QDir(kept.jobFolderPath).filePath("logs.txt")));
    EXPECT_TRUE(keptLog.contains("USDZ ready: output.usdz"));
    EXPECT_TRUE(coordinator.logLines().filter("USDZ ready").isEmpty());
}

TEST(CoordinatorLifecycleTest, RecoveryCompletesOnlyJobsWithTheFinalEventAndAReadableGlb)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
    ASSERT_TRUE(waitUntil([&] { return rig.history->isLoaded(); }));
    auto runningJob = [&](const QString& id, bool finalEvent, bool glb) {
        core::GenerationJob job;
        job.id = id;
        job.name = id;
        job.createdAt = QDateTime::currentDateTimeUtc();
        job.seed = 77;
        job.jobFolderPath = root.makeDir("Workspace/Jobs/" + id);
        job.inputImagePath = job.jobFolderPath + "/input.png";
        gentest::testPhoto().save(*job.inputImagePath);
        job.outputMode = core::OutputMode::game;
        root.writeFile("Workspace/Jobs/" + id + "/events.jsonl",
                       finalEvent ? "{\"type\":\"job_started\",\"job_id\":\"x\"}\n{\"duration_seconds\":2.0,\"type\":\"job_finished\"}\n"
                                  : "{\"type\":\"job_started\",\"job_id\":\"x\"}\n");
        if (glb)
            root.writeFile("Workspace/Jobs/" + id + "/output.glb", gentest::makeGlb(12));
        rig.history->add(job);
        return job;
    };
    runningJob("done", true, true);
    runningJob("cut-before-the-end", false, true);
    runningJob("glb-unreadable", true, false);
    rig.makeCoordinator();
    QSignalSpy restored(rig.coordinator.get(), &GenerationCoordinator::restoreFinished);
    rig.coordinator->restoreOnLaunch();
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));

    const auto done = rig.history->job("done");
    EXPECT_EQ(done->status, core::JobStatus::completed);
    EXPECT_EQ(done->meshStats->triangles, 12);
    for (const char* id : {"cut-before-the-end", "glb-unreadable"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rig.history->job(id)->status, core::JobStatus::failed);
    }
    // Both failed jobs run again, in history order (newest first), keeping seed and output mode.
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator->currentJob().has_value(); }));
    EXPECT_EQ(rig.coordinator->currentJob()->name, "glb-unreadable");
    EXPECT_EQ(rig.coordinator->currentJob()->seed, 77u);
    EXPECT_EQ(rig.coordinator->currentJob()->outputMode, core::OutputMode::game);
    ASSERT_EQ(rig.coordinator->queue().size(), 1);
    EXPECT_EQ(rig.coordinator->queue()[0].outputMode, core::OutputMode::game);
    rig.coordinator->shutdown();
}

// The packs move right after launch and hold the queue meanwhile: a job the last quit cut off
// waits out the hold instead of pausing the queue with an error, then runs.
TEST(CoordinatorLifecycleTest, AnInterruptedJobWaitsOutAHeldQueueAndThenRuns)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
    ASSERT_TRUE(waitUntil([&] { return rig.history->isLoaded(); }));
    core::GenerationJob job;
    job.id = "cut-off";
    job.name = "Teapot";
    job.createdAt = QDateTime::currentDateTimeUtc();
    job.jobFolderPath = root.makeDir("Workspace/Jobs/cut-off");
    job.inputImagePath = job.jobFolderPath + "/input.png";
    gentest::testPhoto().save(*job.inputImagePath);
    rig.history->add(job);
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    coordinator.setEngineMoveHold(true);
    QSignalSpy restored(&coordinator, &GenerationCoordinator::restoreFinished);
    coordinator.restoreOnLaunch();
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));

    EXPECT_EQ(coordinator.queueLength(), 1);
    EXPECT_FALSE(coordinator.queueNote()) << coordinator.queueNote().value_or(QString()).toStdString();
    EXPECT_FALSE(coordinator.phase().isGenerating());

    coordinator.setEngineMoveHold(false);
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob().has_value(); }));
    EXPECT_EQ(coordinator.currentJob()->name, "Teapot");
    EXPECT_EQ(coordinator.queueLength(), 0);
    coordinator.shutdown();
}

// Quitting while a started run's input files are still being written: the run must never
// begin on the stopped (or destroyed) coordinator. No engine, no record and no job folder
// are left, and the request waits at the head of the spool for the next launch.
TEST(CoordinatorLifecycleTest, ARunStillWritingItsInputsAtQuitNeverBeginsAndIsSpooledAgain)
{
    struct Case {
        const char* name;
        bool writePending; // the background write has not even begun when the quit comes
        bool destroy;      // the coordinator is destroyed rather than shut down
    };
    const Case cases[] = {
        {"written, not yet delivered; shutdown", false, false},
        {"write pending; shutdown", true, false},
        {"written, not yet delivered; destroyed", false, true},
        {"write pending; destroyed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
        rig.makeCoordinator();
        QSignalSpy restored(rig.coordinator.get(), &GenerationCoordinator::restoreFinished);
        rig.coordinator->restoreOnLaunch(); // the spool is written only after it has been read
        ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));
        rig.coordinator->waitForFileWork();

        // Every thread of the pool busy: the input write stays queued behind them.
        QSemaphore release;
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int blockers = c.writePending ? pool.maxThreadCount() : 0;
        for (int i = 0; i < blockers; ++i)
            pool.start([&release] { release.acquire(); });

        ASSERT_TRUE(rig.coordinator->enqueue(rig.request("late")).ok());
        EXPECT_TRUE(rig.coordinator->phase().isGenerating());
        if (c.destroy) {
            rig.coordinator.reset();
        } else {
            rig.coordinator->shutdown();
            EXPECT_EQ(rig.coordinator->phase(), GenerationPhase::idle());
            EXPECT_FALSE(rig.coordinator->currentJob().has_value());
            ASSERT_EQ(rig.coordinator->queue().size(), 1);
            EXPECT_EQ(rig.coordinator->queue()[0].name, "late");
        }
        release.release(blockers);
        pool.waitForDone();
        QTest::qWait(200); // whatever the write posted back is delivered now

        if (rig.coordinator) {
            EXPECT_EQ(rig.coordinator->phase(), GenerationPhase::idle());
            EXPECT_FALSE(rig.coordinator->currentJob().has_value());
        }
        EXPECT_TRUE(rig.history->jobs().isEmpty());
        EXPECT_TRUE(QDir(rig.jobsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QDir(rig.pidsFolder).entryList(QDir::Files).isEmpty()); // no engine started
        const QList<QueuedRequest> spooled = QueueSpool::read(QueueSpool::folder(rig.workspacePath()));
        ASSERT_EQ(spooled.size(), 1);
        EXPECT_EQ(spooled[0].name, "late");
        EXPECT_EQ(spooled[0].seedMode, core::SeedMode::fixed(1000));
    }
}

TEST(CoordinatorLifecycleTest, QueueEditsBeforeTheSpoolIsReadLeaveItAlone)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
    const QString spool = QueueSpool::folder(rig.workspacePath());
    QueueSpool::write(spool, {rig.request("one"), rig.request("two")});
    const QByteArray before = readFile(QDir(spool).filePath("queue.json"));

    rig.makeCoordinator(); // launched, its spool not read yet
    GenerationCoordinator& coordinator = *rig.coordinator;
    ASSERT_TRUE(coordinator.enqueue(rig.request("runs")).ok());
    ASSERT_TRUE(coordinator.enqueue(rig.request("waits")).ok());
    ASSERT_EQ(coordinator.queue().size(), 1);
    coordinator.waitForFileWork();
    EXPECT_EQ(readFile(QDir(spool).filePath("queue.json")), before);
    coordinator.shutdown();
}

TEST(CoordinatorLifecycleTest, ASpoolOnAnOfflineWorkspaceIsKeptAndResumedWhenItReturns)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
    QList<QueuedRequest> waiting{rig.request("one"), rig.request("two")};
    waiting[1].engine = EngineChoice{"microsoft-trellis2-4b", core::EngineKind::trellis2MLX, {{"geometry", "standard"}}};
    waiting[1].outputMode = core::OutputMode::arWeb;
    const QString spool = QueueSpool::folder(rig.workspacePath());
    QueueSpool::write(spool, waiting);
    const QByteArray before = readFile(QDir(spool).filePath("queue.json"));

    QDir().rename(rig.workspacePath(), rig.workspacePath() + "-away");
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    QSignalSpy restored(&coordinator, &GenerationCoordinator::restoreFinished);
    coordinator.restoreOnLaunch();
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));
    EXPECT_TRUE(coordinator.queue().isEmpty());

    QDir().rename(rig.workspacePath() + "-away", rig.workspacePath());
    EXPECT_EQ(readFile(QDir(spool).filePath("queue.json")), before);
    rig.workspace->refreshMountState(); // the drive is back
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob().has_value(); }));
    EXPECT_EQ(coordinator.currentJob()->name, "one");
    ASSERT_EQ(coordinator.queue().size(), 1);
    EXPECT_EQ(coordinator.queue()[0].outputMode, core::OutputMode::arWeb);
    ASSERT_TRUE(coordinator.queue()[0].engine.has_value());
    EXPECT_EQ(*coordinator.queue()[0].engine, *waiting[1].engine) << "the engine it was checked for, with its options";
    ASSERT_TRUE(waitUntil([&] { return coordinator.sessionFinished().size() == 2; }));
}

} // namespace
} // namespace sculptory::generation
