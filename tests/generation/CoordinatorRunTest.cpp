// End to end through the real engine runner and the fake Python engine: the queue, the run's
// events and files, post-processing, pause, resume and cancel of the whole process tree.

#include "generation/GenerationTestSupport.h"

#include "generation/QueueSpool.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace sculptory::generation {
namespace {

using gentest::GenerationRig;
using gentest::processGone;
using gentest::processState;
using gentest::waitUntil;
using testing::TempDir;
using testing::readFile;

// Skipping empty parts drops the piece after the final newline, which eventTypes would otherwise
// hand to the JSON parser and make it throw.
QStringList lines(const QString& path)
{
    return QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts);
}

// Returns the type of each event in file order. A line cut short or without a type throws and
// fails the test, so call it once the coordinator's file work is done.
QStringList eventTypes(const QString& folder)
{
    QStringList types;
    for (const QString& line : lines(QDir(folder).filePath("events.jsonl")))
        types << QString::fromStdString(nlohmann::json::parse(line.toStdString())["type"].get<std::string>());
    return types;
}

TEST(CoordinatorRunTest, ThreeRequestsRunInTurnAndFinishWithTheirFiles)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "6"}, {"FAKE_TICK", "0.1"}});
    // Set before the coordinator exists; the log checks below look for a "Loading model took"
    // line.
    rig.defaults.setValue("stageTimingsInLog", true);
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;

    // The modulo keeps the number between 0 and 49, so the unsigned hash fits the int.
    for (const char* name : {"alpha", "beta", "gamma"})
        ASSERT_TRUE(coordinator.enqueue(rig.request(name, int(qHash(QString(name)) % 50))).ok());
    // The first runs; the others wait without a job folder of their own.
    EXPECT_TRUE(coordinator.phase().isGenerating());
    // The first request left the queue within enqueue itself, as no event loop has run since. The
    // assertion is fatal because the next line indexes the queue.
    ASSERT_EQ(coordinator.queue().size(), 2);
    EXPECT_EQ(coordinator.queue()[0].name, "beta");
    // The job appears a little later than the generating phase, after its input files are written
    // in the background, so it has to be waited for before folders are counted.
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob().has_value(); }));
    EXPECT_EQ(QDir(rig.jobsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    ASSERT_TRUE(waitUntil([&] { return coordinator.sessionFinished().size() == 3; }, 60));
    EXPECT_EQ(coordinator.phase(), GenerationPhase::finished());
    EXPECT_TRUE(coordinator.queue().isEmpty());
    QStringList finishedNames;
    for (const auto& job : coordinator.sessionFinished())
        finishedNames << job.name;
    // Finished jobs are listed newest first, the reverse of the order in which they were queued.
    EXPECT_EQ(finishedNames, QStringList({"gamma", "beta", "alpha"}));

    // Post-processing: USDZ copy, preview and turntable, statistics, all in the history.
    ASSERT_TRUE(waitUntil([&] {
        // Post-processing goes on after a run counts as finished, so three finished runs are not
        // enough: the history is polled until each record has its USDZ, preview and statistics.
        const auto& jobs = rig.history->jobs();
        return jobs.size() == 3 && std::all_of(jobs.begin(), jobs.end(), [](const core::GenerationJob& job) {
                   return job.usdzPath && job.previewImagePath && job.meshStats;
               });
    }, 60));
    // Log and event files are written in the background; without this wait the checks below could
    // read them half written.
    coordinator.waitForFileWork();
    for (const core::GenerationJob& job : rig.history->jobs()) {
        SCOPED_TRACE(job.name.toStdString());
        const QDir folder(job.jobFolderPath);
        EXPECT_EQ(job.status, core::JobStatus::completed);
        EXPECT_EQ(job.backendID, "trellis2-mlx");
        EXPECT_EQ(job.generatorID, "microsoft-trellis2-4b");
        EXPECT_EQ(job.glbPath, folder.filePath("output.glb"));
        EXPECT_EQ(job.runtimeSeconds, 1.5); // the engine's own figure
        EXPECT_EQ(job.meshStats->triangles, 1);
        // 00 and 19 are the first and last of the twenty turntable frames.
        for (const char* file : {"input.png", "prepared.png", "config.json", "output.usdz", "preview.png",
                                 "preview_orbit4_00.png", "preview_orbit4_19.png"})
            EXPECT_TRUE(folder.exists(file)) << file;

        const auto config = nlohmann::json::parse(readFile(folder.filePath("config.json")).toStdString());
        // The exact count means that a key added to config.json has to be added here too.
        EXPECT_EQ(config.size(), 8u);
        EXPECT_EQ(config["job_id"], job.id.toStdString());
        EXPECT_EQ(config["seed"], job.seed);
        EXPECT_EQ(config["source_image"], ("/photos/" + job.name + ".jpg").toStdString());

        // Order matters here: job_started opens the file, a stage starts before the first
        // progress, the artifact is announced before the end, and job_finished closes it. The six
        // progress events match FAKE_TICKS.
        const QStringList types = eventTypes(job.jobFolderPath);
        ASSERT_FALSE(types.isEmpty());
        EXPECT_EQ(types.first(), "job_started");
        EXPECT_EQ(types.last(), "job_finished");
        EXPECT_EQ(types.count("progress"), 6);
        EXPECT_LT(types.indexOf("stage_started"), types.indexOf("progress"));
        EXPECT_LT(types.indexOf("artifact"), types.indexOf("job_finished"));

        const QString logs = QString::fromUtf8(readFile(folder.filePath("logs.txt")));
        EXPECT_TRUE(logs.contains(QStringLiteral("Job %1 started. Model TRELLIS.2").arg(job.id)) ||
                    logs.contains(QStringLiteral("Job %1 started. Model ").arg(job.id)));
        EXPECT_TRUE(logs.contains("→ Loading model"));
        EXPECT_TRUE(logs.contains("Loading model took"));
        EXPECT_TRUE(logs.contains("Artifact glb: output.glb"));
        // The engine's 1.5 seconds, rounded to whole seconds for the log.
        EXPECT_TRUE(logs.contains("Finished in 2 s"));
        EXPECT_TRUE(logs.contains("Converting GLB → USDZ…"));
        EXPECT_TRUE(logs.contains("USDZ ready: output.usdz"));
        // Every line of a job's log belongs to that job.
        for (const core::GenerationJob& other : rig.history->jobs()) {
            // One job's post-processing can overlap the next job's run. Each log names its own job
            // in the "started" line, so lines put into the wrong file would show up as a foreign
            // id.
            if (other.id != job.id) {
                EXPECT_FALSE(logs.contains(other.id));
            }
        }
    }
    // Stage starts are those of the latest run alone: three runs of two stages each still leave
    // two entries, not six.
    const auto starts = coordinator.stageStarts();
    ASSERT_EQ(starts.size(), 2); // loading, then generating the mesh
    EXPECT_EQ(starts[0].stage, core::GenerationStage::loadingModel);
    EXPECT_TRUE(coordinator.duration(core::GenerationStage::loadingModel).has_value());
}

// FAKE_CHILD gives the engine a child process, so two process ids are followed. Signals that
// reached just the parent would leave the second one running while paused or alive after the
// cancel.
TEST(CoordinatorRunTest, PauseResumeAndCancelReachTheWholeProcessTree)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "400"}, {"FAKE_TICK", "0.05"}, {"FAKE_CHILD", "1"}});
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    ASSERT_TRUE(coordinator.enqueue(rig.request("tree")).ok());
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob() && coordinator.percent() > 0; }));
    const QString jobID = coordinator.currentJob()->id;
    QList<pid_t> pids;
    // The assignment inside the condition keeps the latest reading. Polling is needed because the
    // second id may be recorded later than the first.
    ASSERT_TRUE(waitUntil([&] { return (pids = rig.enginePids(jobID)).size() == 2; }));

    coordinator.pauseGeneration();
    coordinator.pauseGeneration(); // a second pause changes nothing
    // T is the state Linux reports for a process stopped by a signal.
    ASSERT_TRUE(waitUntil([&] { return processState(pids[0]) == 'T' && processState(pids[1]) == 'T'; }));
    EXPECT_TRUE(coordinator.isPaused());
    EXPECT_EQ(coordinator.estimatedSecondsRemaining(), std::nullopt);
    // The clock must stand still with the engine: over the 300 ms wait a running clock would gain
    // about 0.3 seconds, far beyond the tolerance of 0.02.
    const double frozen = coordinator.elapsedSeconds();
    QTest::qWait(300);
    EXPECT_NEAR(coordinator.elapsedSeconds(), frozen, 0.02);

    coordinator.resumeGeneration();
    ASSERT_TRUE(waitUntil([&] { return processState(pids[0]) != 'T' && processState(pids[1]) != 'T'; }));
    // Leaving state T shows only that the processes may run; a changed percentage shows that the
    // engine's events arrive again.
    const int percent = coordinator.percent();
    ASSERT_TRUE(waitUntil([&] { return coordinator.percent() != percent; }));

    // Cancelling from the paused state is the harder case, because a stopped process runs no
    // signal handler until it is continued.
    coordinator.pauseGeneration();
    coordinator.cancel(); // resumes first, then stops the tree
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase() == GenerationPhase::cancelled(); }));
    // The phase can turn to cancelled before the processes have ended, so their end is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return processGone(pids[0]) && processGone(pids[1]); }, 10));
    EXPECT_FALSE(coordinator.isPaused());
    const QStringList log = coordinator.logLines();
    // Gives the index of the first log line that ends with the text, or -1 if there is none.
    // Matching the end ignores whatever stands before the message.
    const auto position = [&](const QString& text) {
        for (int i = 0; i < log.size(); ++i)
            if (log[i].endsWith(text))
                return i;
        return -1;
    };
    // Three calls to pause give two lines: one for the first pair, whose second call did nothing,
    // and one for the pause before the cancel.
    EXPECT_EQ(log.filter("Paused. Engine frozen").size(), 2);
    EXPECT_LT(position("  Resumed"), position("Cancel requested by user"));
    EXPECT_GE(position("  Cancelled"), 0);
    // A cancelled run stays in the history, with the time it took.
    ASSERT_TRUE(rig.history->job(jobID));
    EXPECT_EQ(rig.history->job(jobID)->status, core::JobStatus::cancelled);
    EXPECT_TRUE(rig.history->job(jobID)->runtimeSeconds.has_value());
}

TEST(CoordinatorRunTest, TheQueueCanBeEditedAndIsSpooledAfterEveryEdit)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "400"}, {"FAKE_TICK", "0.05"}});
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    QSignalSpy restored(&coordinator, &GenerationCoordinator::restoreFinished);
    coordinator.restoreOnLaunch(); // nothing to restore; the spool may now be written
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));

    ASSERT_TRUE(coordinator.enqueue(rig.request("running")).ok());
    for (const char* name : {"b", "c", "d"})
        ASSERT_TRUE(coordinator.enqueue(rig.request(name)).ok());
    auto names = [&] {
        QStringList result;
        for (const auto& request : coordinator.queue())
            result << request.name;
        return result;
    };
    // The spool is written in the background, so the pending writes are waited for before it is
    // read back from disk.
    auto spooledNames = [&] {
        coordinator.waitForFileWork();
        QStringList result;
        for (const auto& request : QueueSpool::read(QueueSpool::folder(rig.workspacePath())))
            result << request.name;
        return result;
    };
    EXPECT_EQ(names(), QStringList({"b", "c", "d"}));
    EXPECT_EQ(spooledNames(), names());

    coordinator.moveQueued({2}, 0);
    EXPECT_EQ(names(), QStringList({"d", "b", "c"}));
    // The target row counts positions before the move. Rows 0 and 1 of d, b, c go in front of row
    // 3, which is the end, and leave c, d, b.
    coordinator.moveQueued({0, 1}, 3);
    EXPECT_EQ(names(), QStringList({"c", "d", "b"}));
    EXPECT_EQ(spooledNames(), names());

    // Edits go by id because a row number changes with each move; d is at row 1 of c, d, b at this
    // point.
    const QUuid d = coordinator.queue()[1].id;
    coordinator.updateQueuedPreset(d, core::GenerationPreset::quality);
    EXPECT_EQ(coordinator.queue()[1].preset, core::GenerationPreset::quality);
    coordinator.removeQueued(coordinator.queue()[0].id);
    EXPECT_EQ(names(), QStringList({"d", "b"}));
    // The removal of c must reach the folder as well: the three files counted next are queue.json
    // and one picture each for d and b.
    EXPECT_EQ(spooledNames(), names());
    // The spool holds only the images of waiting requests.
    EXPECT_EQ(QDir(QueueSpool::folder(rig.workspacePath())).entryList(QDir::Files).size(), 3);

    // Held, the queue does not advance when the run ends.
    coordinator.toggleQueueHold();
    coordinator.cancel();
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase() == GenerationPhase::cancelled(); }));
    // Runs the event loop for a moment, so that a start wrongly triggered by the end of the run
    // would have time to happen.
    QTest::qWait(100);
    EXPECT_EQ(names(), QStringList({"d", "b"}));
    // The second toggle lifts the hold, and that alone starts d; nothing new is queued.
    coordinator.toggleQueueHold();
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob() && coordinator.currentJob()->name == "d"; }))
        << coordinator.logLines().join("\n").toStdString() << " note " << coordinator.queueNote().value_or("-").toStdString()
        << " phase " << int(coordinator.phase().kind);
    // The preset changed while the request was waiting is the one its job runs with.
    EXPECT_EQ(coordinator.currentJob()->preset, core::GenerationPreset::quality);
    EXPECT_EQ(names(), QStringList({"b"}));
    // Ends the run of d, which with 400 ticks would otherwise go on well after the checks.
    coordinator.shutdown();
}

// The fake engine reports a USDZ file at a path outside its job folder. The run still finishes,
// but the path must not enter the job's record, and the log says that it was ignored.
TEST(CoordinatorRunTest, EngineFilesOutsideTheJobFolderAreNotTaken)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_OUTSIDE", "1"}});
    rig.makeCoordinator();
    ASSERT_TRUE(rig.coordinator->enqueue(rig.request("outside")).ok());
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator->phase() == GenerationPhase::finished(); }));
    const auto job = *rig.coordinator->currentJob();
    // Compared with the foreign path instead of with no value, since the job's own conversion may
    // already have set a USDZ path.
    EXPECT_NE(job.usdzPath, std::optional<QString>("/etc/passwd"));
    EXPECT_FALSE(rig.coordinator->logLines().filter("Ignored artifact usdz outside the job folder").isEmpty());
}

// The engine's 600 lines and the coordinator's own exceed the limit, so the oldest are dropped and
// exactly 500 remain.
TEST(CoordinatorRunTest, TheVisibleLogKeepsTheNewestFiveHundredLines)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_LOG_LINES", "600"}});
    rig.makeCoordinator();
    ASSERT_TRUE(rig.coordinator->enqueue(rig.request("chatty")).ok());
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator->phase() == GenerationPhase::finished(); }));
    const QStringList log = rig.coordinator->logLines();
    EXPECT_EQ(log.size(), 500);
    EXPECT_EQ(log.filter(QRegularExpression("engine line 1$")).size(), 0);
    EXPECT_EQ(log.filter(QRegularExpression("engine line 600$")).size(), 1);
    EXPECT_EQ(log.filter("Finished in").size(), 1);
}

// Input files are written after enqueue has returned, so enqueue succeeds here and the error
// arrives through startFailed. The start must then be undone completely: idle phase, no job folder
// and no history record.
TEST(CoordinatorRunTest, AFailedInputWriteLeavesNoHalfJobFolder)
{
    TempDir root;
    GenerationRig rig(root);
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    std::optional<QString> failure;
    // Connected before the request is queued, so the signal cannot be missed.
    QObject::connect(&coordinator, &GenerationCoordinator::startFailed,
                     [&](const core::AppError& error) { failure = error.explanation(); });
    QueuedRequest broken = rig.request("broken");
    broken.sourceImage = makeSharedImage(QImage()); // cannot be written as PNG
    ASSERT_TRUE(coordinator.enqueue(broken).ok());
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure, "Couldn’t write the job’s input files to the workspace.");
    EXPECT_EQ(coordinator.phase(), GenerationPhase::idle());
    EXPECT_TRUE(QDir(rig.jobsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(rig.history->jobs().isEmpty());
}

} // namespace
} // namespace sculptory::generation

namespace sculptory::generation {
namespace {

// Uses the real post-processing steps instead of the quick substitutes, so pictures are really
// rendered and a lighter model is really written. The engine's part is kept to one tick.
TEST(CoordinatorRunTest, TheApplicationsOwnPostProcessingRendersThePreviewTurntable)
{
    TempDir root;
    gentest::GenerationRig rig(root, {{"FAKE_TICKS", "1"}});
    rig.makeCoordinator(PostProcessing::standard());
    QueuedRequest request = rig.request("rendered");
    request.outputMode = core::OutputMode::game;
    ASSERT_TRUE(rig.coordinator->enqueue(request).ok());
    ASSERT_TRUE(gentest::waitUntil([&] { return rig.coordinator->phase() == GenerationPhase::finished(); }));
    // The current job stays readable after the run has finished. Its id is kept so that the
    // history record can be polled as post-processing fills it in.
    const QString id = rig.coordinator->currentJob()->id;
    ASSERT_TRUE(gentest::waitUntil([&] {
        const auto job = rig.history->job(id);
        return job && job->usdzPath && job->previewImagePath && job->optimizedModelPath;
    }, 60));
    const QDir folder(rig.history->job(id)->jobFolderPath);
    // The number is padded to two digits: frame 7 is preview_orbit4_07.png.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(folder.exists(QStringLiteral("preview_orbit4_%1.png").arg(i, 2, 10, QLatin1Char('0')))) << i;
    // A missing or unreadable picture loads as a null image of size 0 x 0, so this check covers
    // the file's existence too.
    EXPECT_EQ(QImage(folder.filePath("preview.png")).size(), QSize(448, 448));
    // The lighter copy of a game run comes as OBJ with its material library too, as every
    // web and high-quality copy does.
    const QString optimized = *rig.history->job(id)->optimizedModelPath;
    // The recorded path must lead to a real file, and model.obj must lie in the same folder.
    EXPECT_TRUE(QFile::exists(optimized));
    EXPECT_TRUE(QFileInfo(optimized).dir().exists(QStringLiteral("model.obj"))) << optimized.toStdString();
}

} // namespace
} // namespace sculptory::generation
