/*
 * Drives the application model through its public calls, with a scratch workspace, stored settings
 * and a loopback server in place of the real ones, and checks the answers a window would show.
 * What the model must find at its start is stored or published before it is built; later changes
 * test whether a living model notices them. Work that ends later is awaited with signal spies or
 * by polling, both of which keep the event loop turning. Installs, moves, runs and updates exclude
 * one another, so many tests start one, ask for another, and then check that the holds are
 * released.
 */
#include "AppModelTestSupport.h"

#include "app/UpdateChecker.h"
#include "app/entry/OpenedUrlHandler.h"
#include "app/UpdaterService.h"

#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "engines/EngineInstaller.h"
#include "engines/EnginePackHold.h"
#include "engines/GenerationBackend.h"
#include "engines/GenerationEventStream.h"
#include "generation/CutoutEngine.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "storage/EngineLocationMover.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/ModelSources.h"
#include "storage/StorageTestSupport.h"
#include "support/ScratchMount.h"

#include <QDateTime>
#include <QPromise>
#include <QSignalSpy>

using namespace sculptory;
using app::AppModel;
using sculptory::testing::AppModelTest;

namespace {

using State = core::BackendHealth::State;

// Builds the content of a history file with the given number of completed jobs. Zero gives an
// empty list, which is still a valid file.
QByteArray historyWith(int jobs)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < jobs; ++i) {
        core::GenerationJob job;
        // The last two digits of the time in the id are the job's index, as is the number of
        // seconds added to its creation time: job 3 is job-20260101-120003-abcd, created three
        // seconds after noon UTC. This agreement holds for up to 60 jobs.
        job.id = QStringLiteral("job-20260101-1200%1-abcd").arg(i, 2, 10, QChar(u'0'));
        job.name = QStringLiteral("Chair %1").arg(i);
        job.createdAt = QDateTime::fromSecsSinceEpoch(1'767'268'800 + i, Qt::UTC);
        job.status = core::JobStatus::completed;
        job.backendID = QStringLiteral("trellis2-mlx");
        job.jobFolderPath = QStringLiteral("/nowhere/") + job.id;
        list.push_back(job.toJson());
    }
    return QByteArray::fromStdString(list.dump());
}

// A backend whose health checks answer only when the test says so.
class ScriptedBackend final : public engines::GenerationBackend {
public:
    explicit ScriptedBackend(QString id) : m_id(std::move(id)) {}

    QString id() const override { return m_id; }
    QString displayName() const override { return m_id; }
    bool supportsPause() const override { return false; }
    // Each call leaves a new unfinished promise in `pending` and hands out its future, so the
    // caller stays without an answer until the test calls answer() with the index of that call.
    QFuture<core::BackendHealth> healthCheck(const engines::BackendContext&) const override
    {
        auto promise = std::make_shared<QPromise<core::BackendHealth>>();
        promise->start();
        // The list shares ownership of the promise. Without it the promise would be destroyed on
        // return, and a QPromise destroyed unfinished cancels its future.
        pending.append(promise);
        return promise->future();
    }
    // Hands back a stream that has already ended with an error text, so a run started by mistake
    // stops at once and does not hang.
    std::unique_ptr<engines::GenerationEventStream> generate(const core::GenerationRequest&,
                                                             const engines::BackendContext&) override
    {
        auto [stream, continuation] = engines::GenerationEventStream::make();
        continuation.finish(QStringLiteral("not in this test"));
        // A structured binding is not moved implicitly on return, so the move is written out.
        return std::move(stream);
    }
    void pauseActiveRun() override {}
    void resumeActiveRun() override {}

    // Indexes follow the order of the health checks, 0 being the first. The index must exist, so
    // callers check the size of `pending` before they answer. An index can be answered once, since
    // finishing closes the promise.
    void answer(int index, const core::BackendHealth& health) const
    {
        // The result goes in before finish(): a finished future takes no more results.
        pending.at(index)->addResult(health);
        pending.at(index)->finish();
    }

    // Mutable because healthCheck() is const in the backend interface but has to record its
    // promise.
    mutable QList<std::shared_ptr<QPromise<core::BackendHealth>>> pending;

private:
    QString m_id;
};

} // namespace

TEST_F(AppModelTest, FirstScreenFollowsOnboardingAndTheHistory)
{
    // `expected` is the start screen once the history is in, `screen` the main screen at that
    // moment. They can differ: with onboarding open and three jobs, the start screen stays on the
    // walkthrough while the library is already chosen behind it.
    struct Case {
        const char* name;
        bool onboardingComplete;
        int jobs;
        AppModel::StartScreen expected;
        AppModel::MainScreen screen;
    } cases[] = {
        {"walkthrough until onboarding is done", false, 3, AppModel::StartScreen::onboarding, AppModel::MainScreen::library},
        {"no history: the editor", true, 0, AppModel::StartScreen::editor, AppModel::MainScreen::editor},
        {"one job: the library", true, 1, AppModel::StartScreen::library, AppModel::MainScreen::library},
        {"many jobs: the library", true, 40, AppModel::StartScreen::library, AppModel::MainScreen::library},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model of the previous case goes first, so the history file is replaced while no
        // model is using it.
        model.reset();
        QFile::remove(applicationSupport + "/history.json");
        // With no jobs the file is not written at all, so that case also shows that a missing
        // history counts as an empty one. The helper takes paths relative to the temporary folder,
        // hence the conversion.
        if (c.jobs > 0)
            temp.writeFile(QDir(temp.path()).relativeFilePath(applicationSupport + "/history.json"), historyWith(c.jobs));

        AppModel& app = makeModel(/*hostingTests=*/true, c.onboardingComplete);
        // The history is read off the GUI thread: the window can show before it is in.
        EXPECT_FALSE(app.isLibraryLoaded());
        EXPECT_EQ(app.startScreen(),
                  c.onboardingComplete ? AppModel::StartScreen::loading : AppModel::StartScreen::onboarding);
        // The main screen is the editor until the history is in, even in the cases that end on the
        // library.
        EXPECT_EQ(app.activeScreen(), AppModel::MainScreen::editor);

        // Attached while the history is still being read, so it counts just the step from loading
        // to the chosen screen. During onboarding the start screen does not change when the
        // history arrives, which makes the expected count 0.
        QSignalSpy started(&app, &AppModel::startScreenChanged);
        waitForLibrary();
        EXPECT_EQ(app.startScreen(), c.expected);
        EXPECT_EQ(app.activeScreen(), c.screen);
        EXPECT_EQ(started.size(), c.onboardingComplete ? 1 : 0);
    }
}

TEST_F(AppModelTest, FinishingOnboardingShowsTheChosenScreen)
{
    AppModel& app = makeModel(true, /*onboardingComplete=*/false);
    waitForLibrary();
    QSignalSpy changed(&app, &AppModel::startScreenChanged);
    // The history is already in, and empty, so the start screen goes straight from the walkthrough
    // to the editor. There is no loading step between them, hence one signal, and it is sent
    // before the setter returns.
    app.settings().setOnboardingComplete(true);
    EXPECT_EQ(app.startScreen(), AppModel::StartScreen::editor);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(AppModelTest, WindowStateNotifiesOnlyOnChange)
{
    AppModel& app = makeModel();
    QSignalSpy search(&app, &AppModel::librarySearchChanged);
    QSignalSpy pane(&app, &AppModel::requestedSettingsPaneChanged);
    QSignalSpy screen(&app, &AppModel::activeScreenChanged);
    QSignalSpy failure(&app, &AppModel::engineInstallFailureChanged);

    app.setLibrarySearch("chair");
    app.setLibrarySearch("chair");
    app.setRequestedSettingsPane(AppModel::SettingsPane::models);
    app.setRequestedSettingsPane(AppModel::SettingsPane::models);
    app.setRequestedSettingsPane(std::nullopt);
    app.setActiveScreen(AppModel::MainScreen::editor); // already there
    app.setEngineInstallFailure(std::nullopt);

    EXPECT_EQ(search.size(), 1);
    // Three calls, two changes: to the models pane, the same again without a signal, then back to
    // no pane.
    EXPECT_EQ(pane.size(), 2);
    EXPECT_EQ(screen.size(), 0);
    EXPECT_EQ(failure.size(), 0);

    // The initial values of the window-wide state.
    EXPECT_EQ(app.libraryScope(), AppModel::LibraryScope::all);
    EXPECT_EQ(app.libraryKind(), AppModel::LibraryKind::all);
    EXPECT_EQ(app.librarySort(), AppModel::LibrarySort::recent);
    EXPECT_TRUE(app.librarySearchEngines());
    EXPECT_FALSE(app.librarySearchFileTypes());
    EXPECT_EQ(app.finishedStageView(), AppModel::ProjectStage::model);
    EXPECT_FALSE(app.exportSheetRequest());
    // No health check has answered yet, so this is the text shown until the first one does.
    EXPECT_EQ(app.runtimeHealth(), (core::BackendHealth{State::unavailable, QStringLiteral("Checking\u2026")}));
}

// An unknown id falls back to trellis2-mlx, while "trellis2" is kept in debug mode and replaced
// outside it. "object-capture" is a current id and stays as stored, which shows that the
// correction leaves valid choices alone.
TEST_F(AppModelTest, StoredBackendChoiceIsBroughtUpToDate)
{
    struct Case {
        QString stored;
        bool debugMode;
        QString expected;
    } cases[] = {
        {"gone-backend", false, "trellis2-mlx"},
        {"trellis2", false, "trellis2-mlx"},
        {"trellis2", true, "trellis2"},
        {"object-capture", false, "object-capture"},
        {"", false, "trellis2-mlx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The old model is gone before the stored values change, so the new one is the only one to
        // read and correct them.
        model.reset();
        defaults.setValue("selectedBackendID", c.stored);
        defaults.setValue("debugMode", c.debugMode);
        AppModel& app = makeModel();
        EXPECT_EQ(app.settings().selectedBackendID(), c.expected);
        // The corrected id is also written back, so the stored setting, the settings object and
        // the active backend agree.
        EXPECT_EQ(defaults.stringValue("selectedBackendID"), std::optional<QString>(c.expected));
        EXPECT_EQ(app.activeBackend().id(), c.expected);
    }
}

TEST_F(AppModelTest, TestHostStartsNoJobsOfItsOwn)
{
    // A feed address and a workspace are both provided, so an update check and a health check
    // would each have something to do. That neither happens is then due to the test host flag
    // alone.
    defaults.setValue(app::UpdaterService::kFeedURLKey, server.url("/appcast.xml").toString());
    configureWorkspace();
    AppModel& app = makeModel(/*hostingTests=*/true);
    waitForLibrary();
    // Leaves time for a request that should not come; right after the start an empty request list
    // would prove little.
    QTest::qWait(300);
    EXPECT_EQ(app.runtimeHealth().message, QStringLiteral("Checking\u2026"));
    EXPECT_TRUE(server.requests().empty()) << "no update check from a test host";
    EXPECT_EQ(app.updater().checker().outcome().kind, app::UpdateChecker::Outcome::Kind::idle);
    // A test host never relaunches for an update.
    int relaunches = 0;
    // False means that the install did not go ahead; the callback is what would relaunch the
    // application, so it must not have been called either.
    EXPECT_FALSE(app.updater().offerInstall("9.9", [&] { ++relaunches; }));
    EXPECT_EQ(relaunches, 0);
}

TEST_F(AppModelTest, WithoutAWorkspaceEveryAnswerSaysSo)
{
    AppModel& app = makeModel(/*hostingTests=*/false);
    // Outside a test host the missing workspace is reported at once, in place of the "Checking"
    // text, without waiting for a backend.
    EXPECT_EQ(app.runtimeHealth(), (core::BackendHealth{State::unavailable, QStringLiteral("No workspace selected")}));
    EXPECT_FALSE(app.backendContext());
    // Even for a generator with an engine pack of its own, the missing workspace comes before any
    // question of what is installed.
    app.settings().setSelectedGeneratorID("stability-triposr");
    EXPECT_EQ(app.backendHealth(), app.runtimeHealth());

    const std::optional<core::AppError> error = app.workspaceUnavailableError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), "No workspace selected");
    EXPECT_FALSE(error->message().contains("Internal disk"));

    // Opening a model or a project says the same; no drive is named that does not exist.
    app::OpenedUrlHandler opener(app);
    QList<core::AppError> shown;
    QObject::connect(&opener, &app::OpenedUrlHandler::importError, [&](const core::AppError& e) { shown << e; });
    // True does not mean that anything was imported: the refusal arrives through importError.
    // Neither file exists, yet the person reads about the workspace, because that is what stands
    // in the way first.
    EXPECT_TRUE(opener.importModels({QUrl::fromLocalFile(QStringLiteral("/somewhere/bust.glb"))}));
    EXPECT_TRUE(opener.importProjects({QUrl::fromLocalFile(QStringLiteral("/somewhere/bust.sculptory"))}));
    ASSERT_EQ(shown.size(), 2);
    for (const core::AppError& e : shown) {
        EXPECT_EQ(e.title(), error->title());
        EXPECT_EQ(e.explanation(), error->explanation());
    }
}

// The library's file lives in the application's data folder, the imported model in the
// workspace: when the first cannot be written, the import is refused whole (no record that the
// next start would lose, no folder that no record names) and the person reads why.
TEST_F(AppModelTest, AnImportTheLibraryCannotSaveIsRefusedAndLeavesNothingBehind)
{
    QString whyNot;
    // Mounts a file system of 1 << 20 bytes, one mebibyte, over the application's data folder. It
    // can be filled for real while the workspace, which lies outside it, still has room. The mount
    // has to be in place before the model is built, and where none can be made the test is
    // skipped.
    const auto dataFolder = sculptory::testing::ScratchMount::mountTmpfs(applicationSupport, 1 << 20, &whyNot);
    if (!dataFolder)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    configureWorkspace();
    const QString jobs = QDir(workspace).filePath(QStringLiteral("Jobs"));
    // Created up front, so that an empty listing later means an empty folder and not a missing
    // one.
    ASSERT_TRUE(QDir().mkpath(jobs));
    // Four facets that close into a tetrahedron: a complete small model, so the import gets as far
    // as saving the library and fails there, not on the geometry.
    const QString source = temp.writeFile(QStringLiteral("models/chair.stl"),
                                          "solid chair\n"
                                          "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\n"
                                          "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 1\nendloop\nendfacet\n"
                                          "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 0 1 0\nendloop\nendfacet\n"
                                          "facet normal 1 1 1\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
                                          "endsolid chair\n");
    AppModel& app = makeModel();
    waitForLibrary();
    // Filled only after the history has been read, so the start of the model is not disturbed and
    // the first write to fail is the one made for the import.
    dataFolder->fill();

    app::OpenedUrlHandler opener(app);
    QList<core::AppError> shown;
    QObject::connect(&opener, &app::OpenedUrlHandler::importError, [&](const core::AppError& e) { shown << e; });
    QSignalSpy finished(&opener, &app::OpenedUrlHandler::importsFinished);
    ASSERT_TRUE(opener.importModels({QUrl::fromLocalFile(source)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 120000));
    // The signal is sent even though the only import failed, with 0 as its first argument.
    EXPECT_EQ(finished.first().first().toInt(), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().title(), QStringLiteral("Couldn't import chair.stl"));
    EXPECT_TRUE(shown.first().explanation().contains(QStringLiteral("No space left on device")))
        << shown.first().explanation().toStdString();
    EXPECT_TRUE(app.history().jobs().isEmpty());
    // Reads the folder anew on each call and includes hidden entries, so a half-written folder
    // under a hidden name would be found too.
    const auto jobFolders = [&] { return QDir(jobs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    // Polled, because the imported files may be removed a little after the import has been
    // reported as finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return jobFolders().isEmpty(); }, 10000)) << jobFolders().join(u' ').toStdString();

    // With room again, the next start lists nothing and finds nothing unlisted.
    ASSERT_TRUE(QFile::remove(applicationSupport + QStringLiteral("/.filler")));
    // From here on the test goes through `model`: the reference `app` belongs to the model
    // destroyed here. The new model has nothing but the disk to go by, so it would bring to light
    // a leftover record or folder.
    model.reset();
    makeModel();
    waitForLibrary();
    EXPECT_TRUE(model->history().jobs().isEmpty());
    EXPECT_TRUE(jobFolders().isEmpty());
}

TEST_F(AppModelTest, AMissingWorkspaceDriveIsNamed)
{
    configureWorkspace();
    // The settings still name the workspace, but its folder is gone. That is a different case from
    // having chosen none, and it gets its own title and an explanation with the path in it.
    QDir(workspace).removeRecursively();
    AppModel& app = makeModel();
    const std::optional<core::AppError> error = app.workspaceUnavailableError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), "External SSD not connected");
    EXPECT_TRUE(error->explanation().contains(workspace));
}

TEST_F(AppModelTest, OnlyTheNewestHealthCheckIsKept)
{
    configureWorkspace();
    // The first backend has the id that the settings fall back to, so it is the active one when
    // the model starts. The test keeps both pointers in order to answer their checks itself.
    auto first = std::make_shared<ScriptedBackend>("trellis2-mlx");
    auto second = std::make_shared<ScriptedBackend>("second");
    app::AppModel::Options options = baseOptions();
    options.backends = {first, second};
    model = std::make_unique<AppModel>(std::move(options));

    model->refreshBackendHealth();              // asks the first backend
    model->settings().setSelectedBackendID("second");
    model->refreshBackendHealth();              // the user switched: asks the second
    // One check each: switching the backend asks nothing by itself, and index 0 is valid for both
    // answers below.
    ASSERT_EQ(first->pending.size(), 1);
    ASSERT_EQ(second->pending.size(), 1);

    second->answer(0, {State::ready, "second ready"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->runtimeHealth().message == "second ready"; }, 5000));
    // The older question is answered last. If the model took answers in order of arrival, this one
    // would replace the health of the backend in use.
    first->answer(0, {State::unavailable, "stale answer of the first backend"});
    // Gives the late answer time to be delivered; without the pause the next check would pass
    // before the model had seen it.
    QTest::qWait(200);
    EXPECT_EQ(model->runtimeHealth().message, "second ready");
}

TEST_F(AppModelTest, ReadinessTextsFollowTheSelectedGenerator)
{
    configureWorkspace();
    // No pack of TripoSR can be had (the release server lists no checksum for it and there is
    // no lock to build one): the text says why, instead of asking to install it.
    AppModel& app = makeModel();
    app.settings().setSelectedGeneratorID("stability-triposr");
    EXPECT_EQ(app.backendHealth(),
              (core::BackendHealth{State::unavailable, "The release server lists no checked CPU engine pack for it, "
                                                       "and this build has no lock to build one here."}));
    // Once the release lists it, installing is what is left.
    publishPack(core::EngineKind::tripoSR, sculptory::testing::archiveEntries(sculptory::testing::packFiles()));
    // The same model gives a new answer with no refresh between: the text follows from what the
    // release lists when it is asked.
    EXPECT_EQ(app.backendHealth(),
              (core::BackendHealth{State::unavailable,
                                   "TripoSR isn't installed yet. Install it in Settings \u203A Engines."}));
    app.settings().setSelectedGeneratorID("apple-object-capture");
    EXPECT_EQ(app.backendHealth().state, State::unavailable) << "no colmap in this test";

    // A Hunyuan row stays uninstallable until its licence territory is confirmed.
    const auto hunyuan = storage::ModelManifest::generator("tencent-hunyuan3d-2");
    // The row must have a licence family, or the refusal below would not be about the licence.
    ASSERT_TRUE(hunyuan && hunyuan->licenseFamily);
    EXPECT_FALSE(app.installGenerator(*hunyuan));
    // The refused install must not stay behind as a pending choice that would be adopted later.
    EXPECT_FALSE(app.pendingActiveGenerator());
    EXPECT_FALSE(app.generatorFullyInstalled(*hunyuan));
}

// A tiny engine pack and its model weights, published on the loopback server and installed
// through the real managers, until the generator is ready and adopted.
TEST_F(AppModelTest, InstallingAGeneratorReachesReady)
{
    configureWorkspace();
    publishPack(core::EngineKind::tripoSR, sculptory::testing::archiveEntries(sculptory::testing::packFiles()));
    defaults.setValue(storage::ModelSources::kReleaseBaseKey, server.url("/weights/").toString());

    // Takes a row of the real manifest and points it at a tiny archive: the id and the remaining
    // fields stay, while the download, the folder and the marker file are replaced. The archive
    // holds one config.json below the folder's snapshots, which is the file the marker names.
    auto weights = [&](const QString& id, const QString& folder) {
        storage::ModelManifest row = *storage::ModelManifest::row(id);
        const QString path = serverRoot + "/weights/" + id + ".tar.gz";
        QDir().mkpath(serverRoot + "/weights");
        EXPECT_TRUE(sculptory::testing::makeArchive(
            path, nlohmann::json::array({{{"name", (folder + "/snapshots/abc/config.json").toStdString()}, {"data", "{}"}}})));
        const QByteArray bytes = sculptory::testing::readFile(path);
        // Checksum and size are taken from the archive just written, so the download is checked
        // against what the server really sends.
        row.kind = storage::ModelInstallKind::archive(id + ".tar.gz", QString::fromLatin1(sha256Hex(path)), bytes.size());
        row.installFolderName = folder;
        row.installMarker = "config.json";
        return row;
    };
    const storage::ModelManifest generator = weights("stability-triposr", "models--stabilityai--TripoSR");
    const storage::ModelManifest dependency = weights("triposr-dino-vitb16", "models--facebook--dino-vitb16");
    // Set before the model is built, so that it works with these two small rows in place of the
    // full-sized ones.
    catalog = std::make_shared<QList<storage::ModelManifest>>(QList<storage::ModelManifest>{generator, dependency});

    AppModel& app = makeModel();
    EXPECT_FALSE(app.generatorFullyInstalled(generator));
    EXPECT_TRUE(app.installGenerator(generator));
    // The generator is only pending until its pack and weights are in; the selection changes when
    // it is adopted.
    EXPECT_EQ(app.pendingActiveGenerator(), std::optional<QString>("stability-triposr"));

    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::tripoSR);
    ASSERT_TRUE(installer);
    // One wait covers the pack, the weights and the dependency. If it runs out, the message gives
    // the state of each, which tells the part that got stuck.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.pendingActiveGenerator(); }, 30000))
        << (app.engineInstallFailure() ? app.engineInstallFailure()->toStdString() : std::string("no failure"))
        << " pack " << int(installer->state().kind()) << " weights " << int(app.modelDownloads().state(generator).kind())
        << app.modelDownloads().state(generator).failureText().toStdString() << " dependency "
        << int(app.modelDownloads().state(dependency).kind())
        << app.modelDownloads().state(dependency).failureText().toStdString();
    EXPECT_EQ(installer->state(), engines::EnginePackState::ready("3.11"));
    EXPECT_EQ(app.modelDownloads().state(generator).kind(), storage::ModelInstallState::Kind::installed);
    // Also covers the dependency: the generator does not count as fully installed on its own
    // weights alone.
    EXPECT_TRUE(app.generatorFullyInstalled(generator));
    EXPECT_EQ(app.settings().selectedGeneratorID(), "stability-triposr");
    EXPECT_FALSE(app.engineInstallFailure());
    app.settings().setSelectedGeneratorID("stability-triposr");
    EXPECT_EQ(app.backendHealth(), (core::BackendHealth{State::ready, "TripoSR ready"}));
}

TEST_F(AppModelTest, ASecondInstallOfARunningPackIsRefused)
{
    configureWorkspace();
    publishPack(core::EngineKind::sf3d, sculptory::testing::archiveEntries(sculptory::testing::packFiles()));
    // Resolved from the same stored settings as the model uses, to learn the path under which the
    // server will be asked for the archive.
    const auto release = engines::releaseFor(core::EngineKind::sf3d, engines::EnginePackReleaseSource::fromDefaults(defaults));
    // Sends 4096 bytes every 100 ms, about 40 KB a second, so the first install is still running
    // when the next two requests are made.
    server.setRule(release->url.path(), {{"drip_bytes", 4096}, {"drip_delay_ms", 100}});

    AppModel& app = makeModel();
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::sf3d);
    app.installEnginePack(core::EngineKind::sf3d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->state().isInstalling(); }, 5000));
    app.installEnginePack(core::EngineKind::sf3d);
    app.installEnginePack(core::EngineKind::sf3d);

    // Lifts the brake so that the install can finish within the time allowed.
    server.clearRules();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 30000));
    EXPECT_EQ(installer->state(), engines::EnginePackState::ready("3.11"));
    // Counts only GET requests for the archive itself, so other traffic between the model and the
    // server does not disturb the result. A second install would show up as a second download.
    int archiveRequests = 0;
    for (const nlohmann::json& request : server.requests())
        archiveRequests += request["method"] == "GET"
                           && QString::fromStdString(request["path"].get<std::string>()) == release->url.path();
    EXPECT_EQ(archiveRequests, 1) << nlohmann::json(server.requests()).dump();
    // Asking twice is harmless and is not reported as a failure.
    EXPECT_FALSE(app.engineInstallFailure());
}

TEST_F(AppModelTest, AMoveDuringAnInstallIsRefusedAndChangesNothing)
{
    configureWorkspace();
    publishPack(core::EngineKind::spar3d, sculptory::testing::archiveEntries(sculptory::testing::packFiles()));
    const auto release =
        engines::releaseFor(core::EngineKind::spar3d, engines::EnginePackReleaseSource::fromDefaults(defaults));
    // Half the speed of the test above, about 20 KB a second, because a whole attempted move has
    // to fit in while the install runs.
    server.setRule(release->url.path(), {{"drip_bytes", 2048}, {"drip_delay_ms", 100}});
    // A finished pack of another engine, which a move would take along. It shows that the refusal
    // comes before any pack is touched, not just the one being installed.
    const QString installedPython = sculptory::testing::makeInstalledPack(workspace + "/Engines/engine", "3.11");
    const QString destination = temp.makeDir("new-engines");

    AppModel& app = makeModel();
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::spar3d);
    app.installEnginePack(core::EngineKind::spar3d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->state().isInstalling(); }, 5000));
    const engines::EnginePackState during = installer->state();
    const auto configBefore = app.workspace().config();

    EXPECT_EQ(app.engineMoveBusyReason(), std::optional<QString>("Wait for the engine install to finish, then move the engines."));
    app.moveEngines(destination);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.engineLocation().phase().isRunning(); }, 10000));
    EXPECT_EQ(app.engineLocation().phase(),
              storage::EngineLocationMover::Phase::failed("Wait for the engine install to finish, then move the engines."));

    // Nothing moved, and the running install kept its state, holds released.
    EXPECT_TRUE(installer->state().isInstalling() || installer->isBusy());
    // Only the kind is compared: the download goes on during the attempt, so the progress inside
    // the state may differ.
    EXPECT_EQ(installer->state().kind(), during.kind());
    EXPECT_EQ(app.workspace().config(), configBefore);
    EXPECT_TRUE(QFileInfo::exists(installedPython));
    EXPECT_TRUE(QDir(destination).isEmpty());
    EXPECT_FALSE(app.modelDownloads().engineMoveInProgress());
    // The attempt must not leave its holds set, or the queue and new downloads would stay blocked
    // after the refusal.
    EXPECT_FALSE(app.coordinator().engineMoveHold());

    // The install is allowed to finish, which shows that the refused move did it no harm.
    server.clearRules();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 30000));
    EXPECT_EQ(installer->state(), engines::EnginePackState::ready("3.11"));
}

TEST_F(AppModelTest, AnIdleMoveTakesTheEnginesAndTheModelFolderAlong)
{
    configureWorkspace();
    sculptory::testing::makeInstalledPack(workspace + "/Engines/engine", "3.11");
    QDir().mkpath(workspace + "/Models/TRELLIS2");
    const QString destination = temp.makeDir("elsewhere");

    AppModel& app = makeModel();
    // The setting holds an absolute path inside the workspace. After the move it must have the new
    // root, so workspace/Models/TRELLIS2 becomes destination/Models/TRELLIS2; otherwise it would
    // point at the folder the models have left.
    app.settings().setModelFolderPath(workspace + "/Models/TRELLIS2");
    EXPECT_FALSE(app.engineMoveBusyReason());
    app.moveEngines(destination);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.engineLocation().phase().isRunning(); }, 20000));
    // The wait above also ends on a failed move, so the phase is checked before the paths, and its
    // message says what went wrong.
    ASSERT_EQ(app.engineLocation().phase().kind, storage::EngineLocationMover::Phase::Kind::done)
        << app.engineLocation().phase().message.toStdString();
    // The new root is recorded in the workspace configuration, where a later start can find it.
    EXPECT_EQ(app.workspace().config()->engineRootPath, std::optional<QString>(destination));
    EXPECT_EQ(app.settings().modelFolderPath(), destination + "/Models/TRELLIS2");
    EXPECT_TRUE(QFileInfo::exists(destination + "/Engines/engine/3.11/bin/python3.11"));
    EXPECT_FALSE(app.modelDownloads().engineMoveInProgress());
}

TEST_F(AppModelTest, MigrationHoldsInstallsAndDownloadsWhilePacksMove)
{
    configureWorkspace();
    // A pack in the application's data folder. The migration takes it to the workspace's Engines
    // folder under the same folder name.
    const QString legacy = applicationSupport + "/engine-triposr";
    sculptory::testing::makeInstalledPack(legacy, "3.11");

    AppModel& app = makeModel();
    QSignalSpy finished(&app, &AppModel::packMigrationFinished);
    // Returns while the packs are still moving, with the holds already set. The checks below rely
    // on that and run before the event loop can report the end.
    app.migrateEnginePacksToWorkspace();
    // While the packs move, the queue and new downloads wait and installs are refused.
    EXPECT_TRUE(app.modelDownloads().engineMoveInProgress());
    EXPECT_TRUE(app.coordinator().engineMoveHold());
    app.installEnginePack(core::EngineKind::sf3d);
    EXPECT_EQ(app.engineInstallFailure(),
              std::optional<QString>("The engines are moving to a new folder. Install again once the move finishes."));
    // A second move is kept out as well, by the same question that the user's own move asks.
    EXPECT_TRUE(app.engineMoveBusyReason().has_value());

    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(QFileInfo::exists(workspace + "/Engines/engine-triposr/3.11/bin/python3.11"));
    EXPECT_FALSE(app.modelDownloads().engineMoveInProgress());
    EXPECT_FALSE(app.coordinator().engineMoveHold());
    EXPECT_FALSE(app.engineMoveBusyReason());
}

// The engine pack's promotion waits while a run of that pack holds it, and happens the moment
// the run ends; the live pack is untouched until then.
TEST_F(AppModelTest, APackUpdateWaitsForTheRunningJob)
{
    configureWorkspace();
    const QStringList capabilities{"geometry_only", "geometry_high"};
    sculptory::testing::makeInstalledPack(workspace + "/Engines/engine", "3.11", sculptory::testing::stampJson("2026.01.01", {"geometry_only"}));
    publishPack(core::EngineKind::trellis2MLX,
                sculptory::testing::archiveEntries(sculptory::testing::packFiles(sculptory::testing::stampJson("2026.11.12", capabilities))));
    engines::EnginePackHold hold;

    app::AppModel::Options options = baseOptions();
    options.packHold = &hold;
    model = std::make_unique<AppModel>(std::move(options));
    AppModel& app = *model;

    // Installed 2026.01.01 against published 2026.11.12, so an update is offered. The second
    // engine has no pack here and is reported as not installed, which is not the same as up to
    // date.
    EXPECT_EQ(app.packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::updateAvailable);
    EXPECT_EQ(app.packUpdate(core::EngineKind::objectCapture), engines::EnginePackUpdate::notInstalled());

    // The lease plays the part of a running job. Its name has to match the pack's folder,
    // Engines/engine, or it would hold nothing that the update wants to replace.
    std::optional<engines::EnginePackHold::Lease> run = hold.tryBeginRun("engine");
    ASSERT_TRUE(run);
    app.applyPackUpdate(core::EngineKind::trellis2MLX);
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::trellis2MLX);
    // The wait ends on either outcome, so an install that fails early is reported at once with its
    // message and does not use up the whole minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->isWaitingForRun() || !installer->isBusy(); }, 60000));
    ASSERT_TRUE(installer->isWaitingForRun()) << (app.engineInstallFailure() ? app.engineInstallFailure()->toStdString() : "");
    EXPECT_EQ(app.packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::updateAvailable)
        << "the live pack is untouched while the run holds it";
    // A pack that is downloaded but waits to be put in place still counts as work, so nothing may
    // relaunch the application now.
    EXPECT_TRUE(app.isBusy());

    // Gives the lease back, which is how the end of a run looks to the installer.
    run.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 30000));
    EXPECT_EQ(app.packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::upToDate);
    EXPECT_FALSE(app.engineInstallFailure());
}

// A pack built here from its lock has no published release to update from: no update is
// offered and asking for one starts nothing, until a release publishes the pack.
TEST_F(AppModelTest, OnlyAPublishedReleaseIsAPackUpdate)
{
    configureWorkspace();
    sculptory::testing::makeInstalledPack(workspace + "/Engines/engine", "3.11",
                                          sculptory::testing::stampJson("2026.01.01", {"geometry_only"}));
    AppModel& app = makeModel();
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::trellis2MLX);
    ASSERT_TRUE(installer);

    // With nothing published to compare with, an old stamp alone does not make the pack out of
    // date.
    EXPECT_EQ(app.packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::upToDate);
    app.applyPackUpdate(core::EngineKind::trellis2MLX);
    // Asking for the update is passed over in silence: no install begins and no failure is shown.
    EXPECT_FALSE(installer->isBusy());
    EXPECT_FALSE(app.engineInstallFailure());

    publishPack(core::EngineKind::trellis2MLX,
                sculptory::testing::archiveEntries(sculptory::testing::packFiles(sculptory::testing::stampJson("2026.11.12", {"geometry_only"}))));
    // The model was built before the release existed, so the answer is worked out on each call and
    // not kept from the start.
    EXPECT_EQ(app.packUpdate(core::EngineKind::trellis2MLX).kind, engines::EnginePackUpdate::Kind::updateAvailable);
}

TEST_F(AppModelTest, BusyCoversEverythingARelaunchWouldCutOff)
{
    configureWorkspace();
    AppModel& app = makeModel();
    EXPECT_FALSE(app.isBusy());
    // There is no pack to move here, and the migration still counts as work until its signal has
    // been sent.
    app.migrateEnginePacksToWorkspace();
    EXPECT_TRUE(app.isBusy()) << "engines moving";
    QSignalSpy finished(&app, &AppModel::packMigrationFinished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(app.isBusy());

    bool exporting = true;
    // The model gets a question to ask, not a value: it calls the function whenever it needs to
    // know, so changing the variable is enough and no notification is needed.
    app.setExportInProgress([&] { return exporting; });
    EXPECT_EQ(app.busyReason(), std::optional<QString>("an export is being written"));
    exporting = false;
    EXPECT_FALSE(app.isBusy());
}

// An update found while engines move waits, and goes in the moment the work ends: not only
// at the end of a generation run.
TEST_F(AppModelTest, AWaitingUpdateGoesInWhenTheLastWorkEnds)
{
    configureWorkspace();
    // Gives the migration something to move, so the update is offered while real work is under
    // way.
    sculptory::testing::makeInstalledPack(applicationSupport + "/engine-sf3d", "3.11");
    // Not a test host, since a test host turns down every relaunch and the update would never go
    // in.
    AppModel& app = makeModel(/*hostingTests=*/false);
    QSignalSpy finished(&app, &AppModel::packMigrationFinished);
    app.migrateEnginePacksToWorkspace();
    int relaunches = 0;
    // False here means postponed, not dropped: the version stays pending and the callback is kept
    // until the work ends.
    EXPECT_FALSE(app.updater().offerInstall("1.5", [&] { ++relaunches; }));
    EXPECT_EQ(app.updater().pendingInstallVersion(), std::optional<QString>("1.5"));

    ASSERT_TRUE(finished.wait(20000));
    // The update may follow the signal a little later, so it is polled for. With one offer made,
    // the callback is expected once, and the pending version is cleared with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relaunches == 1; }, 5000));
    EXPECT_FALSE(app.updater().pendingInstallVersion());
}

TEST_F(AppModelTest, BackendContextCarriesTheSettingsAndThePowerSource)
{
    configureWorkspace();
    // Stored before the model is built, so the context has to take them from the settings as found
    // at the start.
    defaults.setValue("memoryMode", QStringLiteral("performance"));
    defaults.setValue("mockFastForward", true);
    power.onBattery = true;
    AppModel& app = makeModel();
    std::optional<engines::BackendContext> context = app.backendContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->workspace.workspacePath, workspace);
    EXPECT_EQ(context->memoryMode, core::MemoryMode::performance);
    // With fast forward on, the mock's durations shrink to 0.16 of their length: 10 seconds become
    // 1.6.
    EXPECT_DOUBLE_EQ(context->mockTuning.durationScale, 0.16);
    EXPECT_TRUE(context->powerSaver) << "on battery";

    power.onBattery = false;
    // The model learns of a change of power source through this callback. It is checked first
    // because calling an empty std::function throws.
    if (power.changed)
        power.changed();
    // The context is asked for again, since the one above is a snapshot and still says that the
    // power saver is on.
    EXPECT_FALSE(app.backendContext()->powerSaver);
    app.settings().setPowerSaver(true);
    // The user's setting is enough without the battery, as the battery was enough without the
    // setting: either one turns the power saver on.
    EXPECT_TRUE(app.backendContext()->powerSaver);
}

TEST_F(AppModelTest, ComposerHooksReachTheGenerator)
{
    AppModel& app = makeModel();
    EXPECT_EQ(app.cutoutEngine()->id(), "apple-vision");
    app.generator().setShowComposer(true);
    // The coordinator is asked and the generator changes: the two are tied together by the model,
    // and this checks that the tie is in place, even with no workspace configured.
    app.coordinator().dismissComposer();
    EXPECT_FALSE(app.generator().showComposer());
}
