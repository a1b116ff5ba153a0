// Engine packs from the pack builder to a finished model, offline: the builder makes a pack
// from a lock over stub inputs; the real installer gets it from the loopback release server
// (or Get builds it here, when no release publishes it); it passes its self-test; and the real
// coordinator runs the pack's Python on a runner that drives a stub upstream engine.

#include "AppModelTestSupport.h"

#include "app/ModelAvailability.h"
#include "engines/EngineInstaller.h"
#include "engines/EnginePackSources.h"
#include "engines/InstalledPacks.h"
#include "engines/RunnerHost.h"
#include "engines/TrellisGenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/QueuedRequest.h"
#include "storage/ModelDownloadManager.h"

#include <QImage>
#include <QSignalSpy>

using namespace sculptory;
using app::AppModel;
using app::ModelAvailability;

namespace {

class EnginePackEndToEnd : public sculptory::testing::AppModelTest {
protected:
    EnginePackEndToEnd()
    {
        configureWorkspace();
        defaults.setValue("selectedGeneratorID", QStringLiteral("stability-triposr"));
        // TripoSR's weights are in place: the hub repository's marker and the DINO configuration.
        temp.writeFile("workspace/Models/TripoSR/model.ckpt", "weights");
        temp.writeFile("workspace/HFCache/hub/models--facebook--dino-vitb16/snapshots/abc/config.json", "{}");
        runners = sculptory::testing::stubPackInputs().runners;
        packSupply.runnersFolder = runners;
    }

    // A model whose engine runner uses the stub runners and the installed packs.
    AppModel& makePackModel()
    {
        engines::RunnerHost host;
        host.scriptsFolder = runners;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PATH", "LANG"})
            host.environment.insert(QString::fromLatin1(name), system.value(QString::fromLatin1(name)));
        host.environment.insert("HOME", home);
        host.physicalMemoryGB = 64;
        host.device = engines::ComputeDevice::cpu;
        host.defaults = &defaults;
        host.packPython = engines::installedPackPython;

        AppModel::Options options = baseOptions();
        options.runnerScriptsFolder = runners;
        options.backends = {std::make_shared<engines::TrellisGenerationBackend>(engines::TrellisEngine::mps, host)};
        defaults.setValue(QStringLiteral("onboardingComplete"), true);
        model = std::make_unique<AppModel>(std::move(options));
        waitForLibrary();
        QSignalSpy reloaded(&model->modelDownloads(), &storage::ModelDownloadManager::reloadFinished);
        model->modelDownloads().refresh();
        reloaded.wait(10000);
        return *model;
    }

    // Runs the pack builder on the stub lock, as a release does: the archive, its digest and
    // its release record.
    nlohmann::json buildReleaseArchive(const QString& out)
    {
        QProcess builder;
        builder.start("python3", {sculptory::testing::packBuilderScript(), "build", "--lock",
                                  sculptory::testing::stubPackInputs().lock, "--runners", runners, "--out", out,
                                  "--cache", temp.filePath("release-cache"), "--progress", "json"});
        EXPECT_TRUE(builder.waitForFinished(600000));
        EXPECT_EQ(builder.exitCode(), 0) << builder.readAllStandardError().toStdString();
        const QList<QByteArray> lines = builder.readAllStandardOutput().trimmed().split('\n');
        const nlohmann::json finished = nlohmann::json::parse(lines.last().toStdString());
        EXPECT_EQ(finished.value("type", ""), "finished");
        return nlohmann::json::parse(sculptory::testing::readFile(QString::fromStdString(finished["record"])).toStdString());
    }

    const storage::ModelManifest triposr = *storage::ModelManifest::generator("stability-triposr");
    QString runners;
};

} // namespace

TEST_F(EnginePackEndToEnd, ABuiltPackInstallsFromTheReleaseServerPassesItsCheckAndGenerates)
{
    // The release: the builder's archive on the server, its checksum in the data file that
    // ships with the program (the release step fills it in), no preference set by hand.
    const nlohmann::json record = buildReleaseArchive(temp.makeDir("dist"));
    const QString archiveFile = QString::fromStdString(record["archiveFile"]);
    const QString relative = QString::fromStdString(record["path"]);
    QDir().mkpath(QFileInfo(serverRoot + "/" + relative).path());
    ASSERT_TRUE(QFile::copy(temp.filePath("dist/" + archiveFile), serverRoot + "/" + relative));
    QProcess release;
    release.start("python3", {sculptory::testing::packBuilderScript(), "release", "--data",
                              temp.filePath("engine-packs.json"), "--server", server.baseUrl().toString(),
                              temp.filePath("dist/" + QString::fromStdString(record["archiveTag"]) + ".release.json")});
    ASSERT_TRUE(release.waitForFinished(60000));
    ASSERT_EQ(release.exitCode(), 0) << release.readAllStandardError().toStdString();
    defaults.remove(QString::fromLatin1(engines::kReleaseServerKey));
    packSupply.dataFile = temp.filePath("engine-packs.json");

    AppModel& app = makePackModel();
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::tripoSR);
    ASSERT_EQ(app.packOffer(core::EngineKind::tripoSR).kind, engines::EnginePackOffer::Kind::download);
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::needsEngine());
    EXPECT_EQ(app.backendHealth().state, core::BackendHealth::State::unavailable);

    app.installGenerator(triposr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 300000));
    ASSERT_FALSE(app.engineInstallFailure()) << app.engineInstallFailure()->toStdString();
    EXPECT_EQ(installer->state(), engines::EnginePackState::ready("3.11"));
    EXPECT_EQ(installer->packCheck(), engines::EnginePackCheck::passed());
    bool downloaded = false;
    for (const nlohmann::json& request : server.requests())
        downloaded = downloaded || (request.value("method", "") == "GET" && request.value("path", "") == "/" + relative.toStdString());
    EXPECT_TRUE(downloaded);

    // Ready everywhere: the pack, the weights and the runner script are there and it passed.
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::ready());
    EXPECT_EQ(app.backendHealth(), (core::BackendHealth{core::BackendHealth::State::ready, "TripoSR ready"}));

    // A photo through the coordinator: the pack's Python runs the runner, which runs the stub engine.
    generation::QueuedRequest request;
    request.name = "Chair";
    request.sourceImagePath = "/photos/chair.jpg";
    QImage photo(64, 64, QImage::Format_ARGB32);
    photo.fill(Qt::darkCyan);
    request.sourceImage = generation::makeSharedImage(photo);
    request.seedMode = core::SeedMode::fixed(7);
    request.engine = generation::EngineChoice{triposr.id, core::EngineKind::tripoSR, {}};
    ASSERT_TRUE(app.coordinator().enqueue(std::move(request)).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& jobs = app.history().jobs();
        return !jobs.isEmpty() && jobs.front().status != core::JobStatus::running && jobs.front().previewImagePath;
    }, 120000)) << app.coordinator().logLines().join('\n').toStdString();
    app.coordinator().waitForFileWork();
    const core::GenerationJob job = app.history().jobs().front();
    EXPECT_EQ(job.status, core::JobStatus::completed) << job.errorMessage.value_or("").toStdString();
    EXPECT_EQ(job.generatorID, "stability-triposr");
    const QDir folder(job.jobFolderPath);
    for (const char* file : {"output.glb", "output.usdz", "preview.png", "events.jsonl"})
        EXPECT_TRUE(folder.exists(file)) << file;
    const QString events = QString::fromUtf8(sculptory::testing::readFile(folder.filePath("events.jsonl")));
    EXPECT_TRUE(events.contains("Reconstructing")) << events.toStdString();
    EXPECT_EQ(job.meshStats->triangles, 1);
}

TEST_F(EnginePackEndToEnd, WithoutAReleaseServerGetBuildsThePackHereFromTheCommittedLock)
{
    defaults.remove(QString::fromLatin1(engines::kReleaseServerKey));
    packSupply.builderFolder = sculptory::testing::stubBuilderFolder(temp);
    AppModel& app = makePackModel();
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::tripoSR);
    ASSERT_EQ(app.packOffer(core::EngineKind::tripoSR).kind, engines::EnginePackOffer::Kind::localBuild);
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::needsEngine());

    QList<engines::EnginePackState> states;
    QObject::connect(installer, &engines::EngineInstaller::stateChanged, [&] { states.append(installer->state()); });
    app.installGenerator(triposr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 300000));
    ASSERT_FALSE(app.engineInstallFailure()) << app.engineInstallFailure()->toStdString();
    EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                            [](const engines::EnginePackState& s) { return s.isInstalling() && s.progress() > 0.0; }));
    // Recorded exactly as a downloaded pack: the version folder, its check, nothing else.
    const QString packFolder = workspace + "/Engines/engine-triposr";
    EXPECT_EQ(QDir(packFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".selftest.json", "3.11"}));
    EXPECT_EQ(installer->packCheck(), engines::EnginePackCheck::passed());
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::ready());
    EXPECT_EQ(app.settings().selectedGeneratorID(), "stability-triposr");
}

TEST_F(EnginePackEndToEnd, WithoutAnyLockGetShowsItsSourcesThenLocksAndBuildsThePackHere)
{
    defaults.remove(QString::fromLatin1(engines::kReleaseServerKey));
    packSupply.builderFolder = sculptory::testing::stubRecipeBuilderFolder(temp);
    AppModel& app = makePackModel();
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::tripoSR);
    const engines::EnginePackOffer offer = app.packOffer(core::EngineKind::tripoSR);
    ASSERT_EQ(offer.kind, engines::EnginePackOffer::Kind::localBuild) << offer.reason.toStdString();
    EXPECT_TRUE(offer.localBuild->locksHere());
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::needsEngine());

    // Nothing is fetched from sources the user was not shown.
    const std::optional<engines::EnginePackLocalBuild> plan = app.packSourcesToConfirm(core::EngineKind::tripoSR);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(app.installGenerator(triposr));
    EXPECT_FALSE(installer->isBusy());
    ASSERT_TRUE(app.engineInstallFailure());
    EXPECT_TRUE(app.engineInstallFailure()->contains("not confirmed")) << app.engineInstallFailure()->toStdString();
    app.setEngineInstallFailure(std::nullopt);
    app.installEnginePack(core::EngineKind::tripoSR); // the pack alone, as "Install engine" asks
    EXPECT_FALSE(installer->isBusy());
    ASSERT_TRUE(app.engineInstallFailure());
    EXPECT_FALSE(QFileInfo::exists(workspace + "/Engines/engine-triposr"));

    // What the confirmation lists: every source of the recipe (here all on this computer).
    const engines::EnginePackSources sources = engines::readPackSources(*plan);
    ASSERT_FALSE(sources.error) << sources.error->toStdString();
    ASSERT_EQ(sources.hosts.size(), 1);
    EXPECT_EQ(sources.hosts[0].name, "this computer");
    // The Python, the upstream source and any further upstream project, and the package index.
    const QStringList items = sources.hosts[0].items;
    EXPECT_EQ(items.mid(0, 2), QStringList({"Python", "the engine\u2019s source"}));
    EXPECT_EQ(items.last(), "package index") << items.join(", ").toStdString();

    app.confirmPackSources(core::EngineKind::tripoSR);
    app.setEngineInstallFailure(std::nullopt);
    QList<engines::EnginePackState> states;
    QObject::connect(installer, &engines::EngineInstaller::stateChanged, [&] { states.append(installer->state()); });
    ASSERT_TRUE(app.installGenerator(triposr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 600000));
    ASSERT_FALSE(app.engineInstallFailure()) << app.engineInstallFailure()->toStdString();
    // The same progress as any build: the lock's share first, then the build's.
    const auto sawProgress = [&](double from, double to) {
        return std::any_of(states.begin(), states.end(), [&](const engines::EnginePackState& s) {
            return s.isInstalling() && s.progress() > from && s.progress() < to;
        });
    };
    EXPECT_TRUE(sawProgress(0.0, 0.9 * 0.25));
    EXPECT_TRUE(sawProgress(0.9 * 0.25, 0.9));

    // Installed and checked like any pack; the lock made here stays with it, for repairs.
    const QString packFolder = workspace + "/Engines/engine-triposr";
    EXPECT_EQ(QDir(packFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".locks", ".selftest.json", "3.11"}));
    const QString lock = packFolder + "/.locks/engine-triposr.cpu.lock.json";
    const nlohmann::json locked = nlohmann::json::parse(sculptory::testing::readFile(lock).toStdString());
    EXPECT_EQ(locked.value("pack", ""), "engine-triposr");
    EXPECT_EQ(installer->packCheck(), engines::EnginePackCheck::passed());
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::ready());
    EXPECT_FALSE(app.packSourcesToConfirm(core::EngineKind::tripoSR));
}
