// Photo Scan runs against a fake "colmap" on the search path (tests/fixtures/engines/photoscan):
// the steps it calls, how their output becomes events, the failures the user reads and the
// retry on isolated objects.

#include "EngineTestSupport.h"

#include "engines/ObjectCaptureBackend.h"
#include "engines/PhotoScanRules.h"

#include "core/AtomicFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <csignal>

namespace sculptory::testing {
namespace {

using engines::ObjectCaptureBackend;
using engines::PhotoScanTools;
using Event = core::GenerationProgressEvent;
namespace Rules = engines::PhotoScanRules;

// Holds the fake programs: "colmap" for the reconstruction steps and "surface" for the step that
// builds the mesh.
const QString kFixtures = fixturePath(QStringLiteral("engines/photoscan"));

// The general failure text, shared by the rule test for an error without details and the run whose
// mapper fails on both attempts.
const QString kCannotReconstruct = QStringLiteral(
    "COLMAP could not reconstruct a model from these photos. Photo Scan needs lots of overlapping photos taken while "
    "moving around the object, ten or more, and struggles with thin, plain or shiny things. Add more angles with "
    "plenty of overlap, or try one of the AI models, which can build a shape from a single photo.");

// Prepares a job folder, a temporary folder and a set of tools in which each outside program or
// library is replaced by a fake. A test adds photos, picks the fake's behaviour through
// environment variables, and then starts a run that returns the recorded stream. The tools are
// handed to the backend when a run starts, so changes to them have to come first.
class PhotoScanBackendTest : public ::testing::Test {
protected:
    PhotoScanBackendTest()
    {
        // The fake is found the way the application finds the real one: on the search path.
        const QByteArray path = qgetenv("PATH");
        // The fixture folder goes in front, so the fake wins over a COLMAP installed on the
        // machine.
        qputenv("PATH", kFixtures.toUtf8() + ':' + path);
        tools = PhotoScanTools::fromSearchPath();
        // The search path belongs to the whole process, so it is put back before other tests can
        // see the change.
        qputenv("PATH", path);
        // Started in place of a Python interpreter, so the surface step needs neither Python nor
        // Open3D.
        tools.pythonProgram = kFixtures + QStringLiteral("/surface");
        tools.available = [] { return true; };
        // Captures the fixture itself, so a test can switch success off between runs and read how
        // many photos were tried. The count goes up before the outcome is decided, which means a
        // failed attempt is counted too.
        tools.isolateSubject = [this](const QImage& photo, const storage::CancelToken&) -> core::Result<QImage> {
            ++isolated;
            if (!isolateSucceeds)
                return core::AppError(QStringLiteral("Cutout failed"), QStringLiteral("No subject found."), {});
            // The left half is the subject; the right half is background.
            QImage cut = photo.convertToFormat(QImage::Format_RGBA8888);
            // Only the alpha becomes zero; the background keeps a visible colour. That lets the
            // masking test tell whether the backend itself paints the hidden pixels black.
            for (int y = 0; y < cut.height(); ++y)
                for (int x = cut.width() / 2; x < cut.width(); ++x)
                    cut.setPixelColor(x, y, QColor(200, 100, 50, 0));
            return cut;
        };
        // Writes placeholder bytes instead of converting a mesh. It fails when the surface file is
        // missing, so a successful run proves that the surface step left one where the backend
        // looks for it.
        tools.writeModel = [](const QString& ply, const QString& glb, const QString& usdz) -> core::Status {
            if (!QFileInfo(ply).isFile())
                return core::AppError({}, QStringLiteral("no surface"), {});
            if (!core::AtomicFile::write(glb, "glb") || !core::AtomicFile::write(usdz, "usdz"))
                return core::AppError({}, QStringLiteral("cannot write"), {});
            return core::Done{};
        };
        // The fake notes its calls in this file. It lies below the test's own root, so tests do
        // not see each other's calls.
        tools.environment.insert(QStringLiteral("FAKE_COLMAP_LOG"), root.path() + QStringLiteral("/colmap.log"));

        request.jobID = QStringLiteral("scan-1");
        request.jobFolder = root.path() + QStringLiteral("/Jobs/scan-1");
        request.tempDir = root.path() + QStringLiteral("/Temp");
        request.engineKind = core::EngineKind::objectCapture;
        // The temporary root starts without these folders, and the photos are saved straight into
        // the job folder.
        QDir().mkpath(request.jobFolder);
        QDir().mkpath(request.tempDir);
    }

    // Saves the photos under the job's file names and lists them in the request: the first is
    // input.png, the second view_00.png, the third view_01.png. A second call overwrites the files
    // but appends to the views already listed.
    void addPhotos(int count)
    {
        for (int i = 0; i < count; ++i) {
            QImage photo(32, 24, QImage::Format_RGB32);
            // Hues advance by 20 degrees, so up to 18 photos differ in colour before they repeat.
            photo.fill(QColor::fromHsv(i * 20 % 360, 200, 200));
            const QString path = request.jobFolder + (i == 0 ? QStringLiteral("/input.png")
                                                              : QStringLiteral("/view_%1.png").arg(i - 1, 2, 10, QLatin1Char('0')));
            // A failed assertion only leaves this helper, but the test is still marked as failed.
            ASSERT_TRUE(photo.save(path));
            if (i == 0)
                request.inputImage = path;
            else
                request.viewImages << path;
        }
    }

    // Replaces the mode set before, which then holds for each later run until it is changed again.
    void setMode(const QString& mode) { tools.environment.insert(QStringLiteral("FAKE_COLMAP_MODE"), mode); }

    // Builds a new backend from the current tools and keeps it alive until its stream has ended.
    // The caller gets a finished recording, with the backend already gone.
    StreamRecorder run()
    {
        ObjectCaptureBackend backend(tools);
        StreamRecorder recorder(backend.generate(request, {}));
        EXPECT_TRUE(recorder.waitForEnd());
        return recorder;
    }

    // Reduces each logged call to its first word, the COLMAP command, so tests can compare the
    // order of steps without their arguments.
    QStringList colmapCalls() const
    {
        const QString log = QString::fromUtf8(readFile(root.path() + QStringLiteral("/colmap.log")));
        QStringList commands;
        for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts))
            commands << line.section(u' ', 0, 0);
        return commands;
    }

    // Mirrors the name the backend derives from the job ID. Its work folder is the same path with
    // ".work" appended. Tests use both to check that a run leaves nothing behind.
    QString inputFolder() const { return request.tempDir + QStringLiteral("/objectcapture-scan-1"); }

    TempDir root;
    PhotoScanTools tools;
    core::GenerationRequest request;
    bool isolateSucceeds = true;
    int isolated = 0;
};

// Picks the payloads of one event type, in stream order, so a test can compare them without the
// other events in between.
template <typename T>
QList<T> eventsOf(const QList<Event>& events)
{
    QList<T> found;
    for (const Event& event : events) {
        if (const T* payload = event.as<T>())
            found << *payload;
    }
    return found;
}

// Checks the pure rules without running a process: user texts, file names, progress and the choice
// of log lines. The expected values sit on the borders, where a small change in a rule shows
// first.
TEST(PhotoScanRulesTest, TextsAndProgressFollowTheRules)
{
    EXPECT_EQ(Rules::photoCountLine(1), "1 photo to work from");
    EXPECT_EQ(Rules::photoCountLine(12), "12 photos to work from");
    EXPECT_EQ(Rules::fewPhotosWarning(7), "Only 7 photos. Below the 8 a scan usually needs, so this may fail or come out rough.");
    EXPECT_EQ(Rules::fewPhotosWarning(8), std::nullopt);
    // The index is padded to three digits. A source without a suffix gets .png, and an existing
    // suffix keeps its upper or lower case.
    EXPECT_EQ(Rules::linkedPhotoName(0, "/a/photo"), "photo_000.png");
    EXPECT_EQ(Rules::linkedPhotoName(12, "/a/b.JPG"), "photo_012.JPG");

    const struct {
        double fraction;
        core::GenerationStage stage;
        std::int64_t percent;
    } progress[] = {
        {0.4999, core::GenerationStage::generatingStructure, 50},
        {0.5, core::GenerationStage::generatingMesh, 50},
        {0.125, core::GenerationStage::generatingStructure, 13},
        {1.0, core::GenerationStage::generatingMesh, 100},
    };
    // The stage follows the fraction and not the rounded percent: 0.4999 and 0.5 both show 50, but
    // only the second belongs to the mesh stage. Halves round up, so 0.125, or 12.5 percent,
    // becomes 13.
    for (const auto& row : progress) {
        SCOPED_TRACE(row.fraction);
        EXPECT_EQ(Rules::progressEvent(row.fraction),
                  Event(Event::Progress{row.stage, row.percent, row.percent, QStringLiteral("Reconstructing")}));
    }

    using Rules::Step;
    // Each step reads only its own kind of line, so the extraction line gives nothing during
    // mapping. For the block line, one full row of two and the first block of the second row make
    // 3 of 4, or 0.75. For the mapper the number in brackets counts, not the one after the hash
    // sign: 12 of the 24 photos passed in is 0.5.
    const struct {
        Step step;
        const char* line;
        std::optional<double> fraction;
    } lines[] = {
        {Step::extractFeatures, "Processed file [3/24]", 0.125},
        {Step::matchFeatures, "Matching block [2/2, 1/2] in 1.0s", 0.75},
        {Step::matchFeatures, "Matching image [6/24] in 0.2s", 0.25},
        {Step::mapScene, "Registering image #7 (12)", 0.5},
        {Step::buildSurface, "PROGRESS 0.35 Fitting the surface", 0.35},
        {Step::mapScene, "Processed file [3/24]", std::nullopt},
        {Step::extractFeatures, "  Features:        512", std::nullopt},
    };
    for (const auto& row : lines) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Rules::stepFraction(row.step, QString::fromLatin1(row.line), 24), row.fraction);
    }
    // The end of mapping lies exactly at 0.5, the fraction at which the progress rows above change
    // from the structure stage to the mesh stage.
    EXPECT_DOUBLE_EQ(Rules::overallFraction(Step::mapScene, 1.0), 0.5);

    // The log keeps sentences, also those that open with a count, and drops rules and the
    // rows of the solver's iteration tables.
    const struct {
        const char* line;
        bool kept;
    } logLines[] = {
        {"1843 points seen from 24 photos", true},
        {"24 photos to work from", true},
        {"Elapsed time: 0.012 [minutes]", true},
        {"   0  4.185660e+06    0.00e+00    1.09e+08   0.00e+00   0.00e+00  1.00e+04        0    7.59e-02    3.37e-01", false},
        {"12\t-3.5e-02\t17", false},
        {"==============================", false},
        {"  ------  ", false},
        {"   ", false},
    };
    // A leading number alone cannot decide, since "24 photos to work from" is kept. The dropped
    // table rows hold nothing but numbers, whether spaces or tabs separate them.
    for (const auto& row : logLines) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Rules::isLogWorthy(QString::fromLatin1(row.line)), row.kept);
    }
    EXPECT_DOUBLE_EQ(Rules::overallFraction(Step::extractFeatures, 2.0), 0.15);
}

TEST(PhotoScanRulesTest, FriendlyFailuresNameWhatWentWrong)
{
    using Kind = Rules::SessionError::Kind;
    // Only the last part of the path appears in the text, so the user reads a short name instead
    // of a full temporary path.
    EXPECT_EQ(Rules::friendlyFailure({Kind::invalidImages, "/tmp/objectcapture-7", 0}),
              "COLMAP could not read the photos in objectcapture-7. Use JPEG or HEIC photos straight from the camera.");
    EXPECT_EQ(Rules::friendlyFailure({Kind::invalidOutput, "/jobs/7/output.usdz", 0}),
              "COLMAP could not write its result to output.usdz. Check the workspace folder in Settings, then try again.");
    // Sizes are counted in decimal gigabytes: 2,345,000,000 bytes give 2.3, where binary units
    // would give 2.2.
    EXPECT_EQ(Rules::friendlyFailure({Kind::insufficientStorage, {}, 2'345'000'000}),
              "COLMAP needs about 2.3 GB of free disk space for this scan. Free some space and try again.");
    // An error with no details falls back to the general advice.
    EXPECT_EQ(Rules::friendlyFailure({}), kCannotReconstruct);
}

// Follows one run from the first event to the last: what is announced, which commands are called,
// how progress moves, which files are reported and what is left on disk. Eight photos are the
// smallest set without the warning about too few.
TEST_F(PhotoScanBackendTest, ASuccessfulRunGoesThroughEveryStepAndReportsTheModel)
{
    // Confirms that the search path led to the fake; otherwise the rest of the test would say
    // nothing about it.
    ASSERT_EQ(tools.colmapProgram, kFixtures + "/colmap");
    addPhotos(8);
    // A prepared photo replaces the input; a view whose file is gone is left out.
    QImage(32, 24, QImage::Format_RGB32).save(request.jobFolder + "/prepared.png");
    request.preparedImage = request.jobFolder + "/prepared.png";
    // This file was never written, so the run still has to count 8 photos and not 9.
    request.viewImages << request.jobFolder + "/view_99.png";

    const StreamRecorder recorder = run();
    const QList<Event>& events = recorder.events();
    ASSERT_GE(events.size(), 4);
    EXPECT_EQ(events[0], Event(Event::JobStarted{"scan-1"}));
    EXPECT_EQ(events[1], Event(Event::StageStarted{core::GenerationStage::validatingInput, "Checking the photo set"}));
    const QStringList logs = recorder.logMessages();
    EXPECT_TRUE(logs.contains("8 photos to work from"));
    EXPECT_FALSE(logs.join('\n').contains("Only "));
    EXPECT_TRUE(logs.contains("Registering image #8 (8)")) << "the tools' own lines go to the log";
    EXPECT_FALSE(logs.contains(QString(78, u'='))) << "rules are left out of the log";
    EXPECT_TRUE(eventsOf<Event::StageStarted>(events).contains(
        Event::StageStarted{core::GenerationStage::generatingStructure, "Matching 8 photos"}));

    // One pass over the commands means there was no retry. The surface step is missing from this
    // list because it is not a COLMAP command.
    EXPECT_EQ(colmapCalls(), (QStringList{"feature_extractor", "exhaustive_matcher", "mapper", "model_converter"}));

    // Progress climbs through both stages to 100.
    const QList<Event::Progress> progress = eventsOf<Event::Progress>(events);
    // Each value has to be larger than the last, so sending the same percent twice would fail as
    // well.
    ASSERT_FALSE(progress.isEmpty());
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].percent, progress[i - 1].percent);
    EXPECT_EQ(progress.first().stage, core::GenerationStage::generatingStructure);
    EXPECT_EQ(progress.last(), (Event::Progress{core::GenerationStage::generatingMesh, 100, 100, "Reconstructing"}));

    // The order counts too: the GLB is announced before the USDZ.
    EXPECT_EQ(eventsOf<Event::Artifact>(events),
              (QList<Event::Artifact>{{core::ArtifactKind::glb, request.jobFolder + "/output.glb"},
                                      {core::ArtifactKind::usdz, request.jobFolder + "/output.usdz"}}));
    EXPECT_EQ(events[events.size() - 2], Event(Event::StageStarted{core::GenerationStage::finished, "Done"}));
    EXPECT_TRUE(events.last().as<Event::JobFinished>());
    EXPECT_TRUE(recorder.errorMessages().isEmpty());
    // The photos are isolated only for a retry, so a first attempt that succeeds must not touch
    // them.
    EXPECT_EQ(isolated, 0);
    EXPECT_FALSE(QFileInfo::exists(inputFolder()));
    EXPECT_FALSE(QFileInfo::exists(inputFolder() + ".work"));
}

// Runs one job per kind of failure and checks that each ends in exactly one error event with the
// right text. The rows share a fixture and a job folder, so each row sets the whole behaviour of
// the fakes again.
TEST_F(PhotoScanBackendTest, FailuresReachTheUserAsOneErrorEvent)
{
    // The first row lets isolation succeed, so the second attempt runs and fails too. In the
    // others isolation fails, and the first attempt's error is the one reported. Of these failures
    // only the crash is marked as recoverable, since the same photos may work another time.
    const struct {
        const char* name;
        const char* mode;
        const char* surfaceExit;
        bool isolates;
        QString message;
        bool recoverable;
    } cases[] = {
        {"mapper fails on both attempts", "fail", nullptr, true, kCannotReconstruct, false},
        {"no photo can be read", "unreadable", nullptr, false,
         "COLMAP could not read the photos in objectcapture-scan-1. Use JPEG or HEIC photos straight from the camera.", false},
        {"the mapper crashes", "crash", nullptr, false,
         "COLMAP stopped before it finished. Try again with more overlapping photos.", true},
        {"no reconstruction comes out", "no-model", nullptr, false,
         "COLMAP finished without producing a model. The photos may not overlap enough, or the object may be too plain "
         "for it to find features on.",
         false},
        {"too few points for a surface", "ok", "3", false,
         "COLMAP finished without producing a model. The photos may not overlap enough, or the object may be too plain "
         "for it to find features on.",
         false},
        {"no Open3D", "ok", "4", false,
         "Photo Scan needs Open3D for Python 3 (the python3-open3d package) to build the surface. Install it, then try "
         "again.",
         false},
    };
    // Three photos are enough to start a scan but fewer than 8, so each row must also log the
    // warning.
    addPhotos(3);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        setMode(QString::fromLatin1(row.mode));
        // The variable is removed when a row does not use it, so an exit code cannot carry over
        // into a later row.
        if (row.surfaceExit)
            tools.environment.insert("FAKE_SURFACE_EXIT", row.surfaceExit);
        else
            tools.environment.remove("FAKE_SURFACE_EXIT");
        isolateSucceeds = row.isolates;
        const StreamRecorder recorder = run();
        const QList<Event::Error> errors = eventsOf<Event::Error>(recorder.events());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first(), (Event::Error{row.message, row.recoverable}));
        EXPECT_TRUE(recorder.events().last().as<Event::Error>()) << "the error is the last event";
        EXPECT_FALSE(recorder.endError()) << "errors are events, never a failed stream";
        EXPECT_TRUE(recorder.logMessages().contains(
            "Only 3 photos. Below the 8 a scan usually needs, so this may fail or come out rough."));
        // The retry is announced for each kind of failure, also for those that isolated photos
        // cannot cure, such as the missing Open3D.
        EXPECT_TRUE(recorder.logMessages().contains("Did not solve on the full frames. Retrying with the object isolated."));
        // Leftovers would also disturb the next row, which uses the same job ID and therefore the
        // same folders.
        EXPECT_FALSE(QFileInfo::exists(inputFolder()));
        EXPECT_FALSE(QFileInfo::exists(request.jobFolder + "/output.glb"));
    }
}

// Covers three reasons why a scan cannot start: too few usable photos, an unsupported system and a
// COLMAP program that is not there. Each must give a single error and leave no folders behind.
TEST_F(PhotoScanBackendTest, ChecksBeforeTheInputFolderFailAtOnce)
{
    addPhotos(1);
    // The request now lists two photos, but only one exists, and the count shown to the user goes
    // by the files.
    request.viewImages << request.jobFolder + "/missing.png";
    StreamRecorder single = run();
    EXPECT_EQ(single.errorMessages(),
              QStringList{"A scan needs photos of the same object from different angles. This job has 1, and one "
                          "picture holds no information about depth. Add more views, or pick one of the AI models, "
                          "which can imagine a shape from a single photo."});
    EXPECT_TRUE(single.logMessages().contains("1 photo to work from"));

    // Enough photos from here on, so the photo count no longer hides the checks that follow. The
    // missing view stays in the list and is left out again.
    addPhotos(4);
    tools.available = [] { return false; };
    StreamRecorder unsupported = run();
    EXPECT_EQ(unsupported.errorMessages(), QStringList{ObjectCaptureBackend::unsupportedMessage()});

    tools.available = [] { return true; };
    tools.colmapProgram = root.path() + "/no-such-colmap";
    StreamRecorder missing = run();
    ASSERT_EQ(missing.errorMessages().size(), 1);
    // Only the fixed opening is compared, because the reason after it is not part of what this
    // test pins down.
    EXPECT_TRUE(missing.errorMessages().first().startsWith("Couldn’t start COLMAP: "));
    EXPECT_FALSE(QFileInfo::exists(inputFolder()));
    EXPECT_FALSE(QFileInfo::exists(request.tempDir + "/objectcapture-scan-1.work"));
}

// Checks the second attempt in both directions: a run that is saved by isolating the object, and
// one where isolation fails and the first error has to survive.
TEST_F(PhotoScanBackendTest, AFailedFirstAttemptRetriesOnIsolatedObjects)
{
    addPhotos(8);
    // In this mode the fake fails until it is given masked photos, so only the retry can succeed.
    setMode("fail-unmasked");
    const StreamRecorder recorder = run();
    EXPECT_TRUE(recorder.errorMessages().isEmpty()) << recorder.errorMessages().join('\n').toStdString();
    const QStringList logs = recorder.logMessages();
    const qsizetype retry = logs.indexOf("Did not solve on the full frames. Retrying with the object isolated.");
    const qsizetype isolatedAll = logs.indexOf("Object isolated in all 8 photos. Retrying the scan.");
    ASSERT_GE(retry, 0);
    EXPECT_GT(isolatedAll, retry);
    EXPECT_EQ(isolated, 8);
    // The first attempt stops at the mapper. The second starts again from feature extraction,
    // because the photos themselves have changed and the earlier features no longer describe them.
    EXPECT_EQ(colmapCalls(), (QStringList{"feature_extractor", "exhaustive_matcher", "mapper", "feature_extractor",
                                          "exhaustive_matcher", "mapper", "model_converter"}));
    EXPECT_TRUE(recorder.events().last().as<Event::JobFinished>());

    // When the object cannot be isolated, the first attempt's failure is reported.
    isolateSucceeds = false;
    // The first run left this at 8, and the next check needs the count of the second run alone.
    isolated = 0;
    // This mode has an error text of its own, which shows that the first attempt's failure was
    // kept and not replaced by the general one.
    setMode("unreadable");
    const StreamRecorder failed = run();
    EXPECT_EQ(isolated, 1) << "the first photo that fails ends the pass";
    EXPECT_TRUE(failed.logMessages().contains(
        "Could not isolate the object in every photo, so there is nothing further to try."));
    EXPECT_EQ(failed.errorMessages(),
              QStringList{"COLMAP could not read the photos in objectcapture-scan-1. Use JPEG or HEIC photos straight "
                          "from the camera."});
}

// Looks at a masked photo as COLMAP would get it. The run deletes its input folder at the end, so
// a copy has to be taken while the run is still going.
TEST_F(PhotoScanBackendTest, MaskedPhotosHaveABlackTransparentBackground)
{
    addPhotos(2);
    // The first attempt has to fail, since masked photos are made only for the retry.
    setMode("fail");
    const QString kept = root.path() + "/kept.png";
    // A copy of the fixture's function, held by the wrapper below. Calling through the tools
    // instead would make the wrapper call itself.
    const auto isolate = tools.isolateSubject;
    tools.isolateSubject = [&, isolate](const QImage& photo, const storage::CancelToken& cancel) {
        // By the second photo, the first one's masked copy is in the input folder.
        if (QFileInfo::exists(inputFolder() + "/photo_000.png") && !QFileInfo::exists(kept))
            QFile::copy(inputFolder() + "/photo_000.png", kept);
        return isolate(photo, cancel);
    };
    run();
    const QImage masked(kept);
    // An image loaded from a missing file is null, so this also catches the case where the copy
    // was never taken.
    ASSERT_FALSE(masked.isNull());
    // COLMAP reads colours only: the background must be plain black, not just transparent.
    EXPECT_EQ(masked.pixelColor(masked.width() - 1, 0), QColor(0, 0, 0, 0));
    // The left half is the subject and has to stay fully opaque; the pixel above is from the right
    // half, which the fake cutout made transparent.
    EXPECT_EQ(masked.pixelColor(0, 0).alpha(), 255);
}

// Checks that giving up the stream is enough to stop a running step, including processes that the
// step started itself, and that the input folder is then removed.
TEST_F(PhotoScanBackendTest, DroppingTheStreamStopsTheStepsProcessTree)
{
    addPhotos(8);
    setMode("hang");
    const QString pidFile = root.path() + "/pids";
    // The fake writes process IDs to this file, one to a line, which is how the test learns what
    // it has to watch.
    tools.environment.insert("FAKE_COLMAP_PIDS", pidFile);
    ObjectCaptureBackend backend(tools);
    StreamRecorder recorder(backend.generate(request, {}));
    QList<pid_t> pids;
    ASSERT_TRUE(waitUntil([&] {
        // The file is read again on each poll, so IDs from an earlier and shorter reading must not
        // be counted twice.
        pids.clear();
        for (const QByteArray& line : readFile(pidFile).split('\n'))
            if (!line.isEmpty())
                pids << pid_t(line.toInt());
        return pids.size() == 2;
    }));
    // Destroys the stream while the recorder and the backend stay alive. No end can be waited for
    // any more, so the checks below watch the processes and the folder themselves.
    recorder.drop();
    // The mapper and the child it started both go, well before their minute of sleep.
    EXPECT_TRUE(waitUntil([&] { return hasExited(pids[0]) && hasExited(pids[1]); }));
    // Polled as well, because the clean-up may finish a little later than the processes.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(inputFolder()); }));
}

} // namespace
} // namespace sculptory::testing
