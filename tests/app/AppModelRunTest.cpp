// The application model while a generation really runs: the real coordinator and engine
// runner driving the fake engine of the generation tests.

#include "AppModelTestSupport.h"

#include "engines/EngineInstaller.h"
#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/QueuedRequest.h"
#include "storage/EngineLocationMover.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "support/TestPaths.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QSignalSpy>

using namespace sculptory;
using app::AppModel;

namespace {

class AppModelRunTest : public sculptory::testing::AppModelTest {
protected:
    // The members, `scripts` among them, are initialised before this body runs, so the folder is
    // there to receive the script. The generator choice is stored here because the model is built
    // later, in makeRunningModel, and starts with it.
    AppModelRunTest()
    {
        QFile::copy(sculptory::testing::fixturePath(QStringLiteral("generation/fake_engine.py")),
                    scripts + "/dididaveve_generate.py");
        defaults.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
    }

    // A model whose backends run the fake engine: a long run that the test ends by cancelling.
    AppModel& makeRunningModel()
    {
        engines::RunnerHost host;
        host.scriptsFolder = scripts;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        // Only PATH and LANG are carried over from the real environment; HOME points at the test's
        // own folder, so the engine process does not work in the home of whoever runs the tests.
        for (const char* name : {"PATH", "LANG"})
            host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        host.environment.insert("HOME", home);
        host.environment.insert("FAKE_TICKS", "600");
        host.environment.insert("FAKE_TICK", "0.05");
        host.physicalMemoryGB = 64;
        host.defaults = &defaults;
        // Answers with the same interpreter whatever it is asked for, so the fake script can run
        // without an installed engine pack.
        host.packPython = [](const QString&) { return std::optional<QString>(QStringLiteral("/usr/bin/python3")); };

        AppModel::Options options = baseOptions();
        options.packHold = &hold;
        // Both variants get the same host, so either of them starts the fake engine.
        options.backends = {
            std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mlx, host),
            std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, host)};
        model = std::make_unique<AppModel>(std::move(options));
        return *model;
    }

    // Queues one request and returns once the coordinator reports that it is generating, which may
    // take up to 10 seconds. The ASSERT macros need a function that returns void, so the outcome
    // is seen in the coordinator's phase and not in a result.
    void startRun(AppModel& app)
    {
        generation::QueuedRequest request;
        request.name = "Chair";
        request.sourceImagePath = "/photos/chair.jpg";
        // The picture travels in the request as pixels; nothing is created at the path given
        // above.
        QImage photo(64, 64, QImage::Format_ARGB32);
        photo.fill(Qt::darkCyan);
        request.sourceImage = generation::makeSharedImage(photo);
        request.seedMode = core::SeedMode::fixed(7);
        const core::Status started = app.coordinator().enqueue(std::move(request));
        ASSERT_TRUE(started.ok()) << started.error().message().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.coordinator().phase().isGenerating(); }, 10000));
    }

    // Cancelling only asks for the end: the phase changes later, so the helper keeps the event
    // loop turning until it does. Each test calls this, so that no engine process is still at work
    // when the fixture goes.
    void endRun(AppModel& app)
    {
        app.coordinator().cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.coordinator().phase().isGenerating(); }, 20000));
    }

    QString scripts = temp.makeDir("scripts");
    engines::EnginePackHold hold;
};

} // namespace

TEST_F(AppModelRunTest, AMoveDuringARunIsRefusedAndChangesNothing)
{
    configureWorkspace();
    const QString python = sculptory::testing::makeInstalledPack(workspace + "/Engines/engine-sf3d", "3.11");
    const QString destination = temp.makeDir("other-drive");
    AppModel& app = makeRunningModel();
    startRun(app);
    // Taken after the run has started, so a difference found later can only come from the move.
    const auto configBefore = app.workspace().config();

    const QString reason = "Wait for the current generation to finish, then move the engines.";
    EXPECT_EQ(app.engineMoveBusyReason(), std::optional<QString>(reason));
    EXPECT_TRUE(app.isBusy());
    app.moveEngines(destination);
    // A refused move also ends in a phase that is not running, so the test waits for that and then
    // tells refusal from success by the phase itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.engineLocation().phase().isRunning(); }, 10000));
    EXPECT_EQ(app.engineLocation().phase(), storage::EngineLocationMover::Phase::failed(reason));

    EXPECT_TRUE(app.coordinator().phase().isGenerating()) << "the run goes on";
    EXPECT_EQ(app.workspace().config(), configBefore);
    EXPECT_TRUE(QFileInfo::exists(python));
    EXPECT_TRUE(QDir(destination).isEmpty());
    // The refusal must leave neither hold behind: a hold that stayed set would keep the queue and
    // new downloads waiting after the test's move was long over.
    EXPECT_FALSE(app.coordinator().engineMoveHold());
    EXPECT_FALSE(app.modelDownloads().engineMoveInProgress());
    endRun(app);
}

// "Sculptory is generating right now. The engine update will apply once it finishes." is a
// promise: the update starts when the run is over.
TEST_F(AppModelRunTest, APackUpdateAskedForDuringARunAppliesWhenItEnds)
{
    configureWorkspace();
    const QStringList capabilities{"geometry_only", "geometry_high"};
    // The installed stamp, 2026.01.01, is older than the published 2026.11.12 and lists fewer
    // capabilities, so there is an update to apply.
    sculptory::testing::makeInstalledPack(workspace + "/Engines/engine", "3.11", sculptory::testing::stampJson("2026.01.01", {"geometry_only"}));
    publishPack(core::EngineKind::trellis2MLX,
                sculptory::testing::archiveEntries(sculptory::testing::packFiles(sculptory::testing::stampJson("2026.11.12", capabilities))));
    AppModel& app = makeRunningModel();
    startRun(app);

    app.applyPackUpdate(core::EngineKind::trellis2MLX);
    // The notice uses the same field as real install failures, although the request is remembered.
    // It has to be gone once the update starts, which is checked after the run.
    EXPECT_EQ(app.engineInstallFailure(),
              std::optional<QString>("Sculptory is generating right now. The engine update will apply once it finishes."));
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::trellis2MLX);
    // That nothing starts cannot be waited for, so the event loop gets 200 ms in which a premature
    // start would show.
    QTest::qWait(200);
    EXPECT_FALSE(installer->isBusy());

    endRun(app);
    // The start is awaited before the end: right after the run the installer is still idle, and a
    // lone wait for "not busy" would pass before the update had begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->isBusy(); }, 5000)) << "the update starts after the run";
    EXPECT_FALSE(app.engineInstallFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 60000));
    EXPECT_EQ(app.packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::upToDate);
}

// The running engine keeps its temporary files in the workspace's Temp folder; a long pause
// must not let the pruning take them.
TEST_F(AppModelRunTest, TemporaryFilesOfARunningJobAreNotPruned)
{
    configureWorkspace();
    // With one day of retention, a file dated three days back is due for pruning by its age alone;
    // only the running job can keep it.
    defaults.setValue("inBetweenRetention", QStringLiteral("oneDay"));
    const QString engineTemp = temp.writeFile("workspace/Temp/engine-state.bin", "paused");
    AppModel& app = makeRunningModel();
    startRun(app);
    QFile file(engineTemp);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    file.close();

    app.coordinator().pauseGeneration();
    // The spy is attached before pruning is asked for, so the signal cannot slip by. The wait also
    // expects it to arrive through the event loop, after the call has returned.
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.pruneInBetweenFiles();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(QFileInfo::exists(engineTemp));

    // The run is resumed before it is cancelled, so the cancellation does not have to deal with a
    // paused engine.
    app.coordinator().resumeGeneration();
    endRun(app);
    // The end of the run prunes again, now that nothing uses the folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(engineTemp); }, 10000));
}
