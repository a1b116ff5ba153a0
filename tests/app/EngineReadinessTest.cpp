// Honest readiness through the real application model: an engine is ready only with its
// runner script, its weights and a pack that passed its self-test, and every other state
// says why, without offering what could not be completed.

#include "AppModelTestSupport.h"

#include "app/AutoEnginePick.h"
#include "app/ModelAvailability.h"
#include "engines/EngineInstaller.h"
#include "engines/EngineLaunch.h"
#include "storage/ModelDownloadManager.h"

#include <QSignalSpy>

using namespace sculptory;
using app::AppModel;
using app::ModelAvailability;
using State = core::BackendHealth::State;

namespace {

class EngineReadinessTest : public sculptory::testing::AppModelTest {
protected:
    EngineReadinessTest()
    {
        configureWorkspace();
        // Only TripoSR and Stable Fast 3D have their runner scripts here.
        runnerScripts = temp.makeDir("some-runners");
        for (core::EngineKind kind : {core::EngineKind::tripoSR, core::EngineKind::sf3d})
            temp.writeFile("some-runners/" + engines::engineRunnerProfile(kind).script, "");
        packSupply.runnersFolder = runnerScripts;
        // TripoSR's weights are in place.
        temp.writeFile("workspace/Models/TripoSR/model.ckpt", "weights");
        temp.writeFile("workspace/HFCache/hub/models--facebook--dino-vitb16/snapshots/abc/config.json", "{}");
    }

    AppModel& start()
    {
        AppModel& app = makeModel();
        waitForLibrary();
        QSignalSpy reloaded(&app.modelDownloads(), &storage::ModelDownloadManager::reloadFinished);
        app.modelDownloads().refresh();
        reloaded.wait(10000);
        return app;
    }

    static storage::ModelManifest generator(const char* id) { return *storage::ModelManifest::generator(id); }

    QString triposrPacks = workspace + "/Engines/engine-triposr";
};

} // namespace

TEST_F(EngineReadinessTest, EnginesThatCannotBeCompletedSayWhyAndStartNothing)
{
    AppModel& app = start();
    struct Case {
        const char* id;
        ModelAvailability expected;
    };
    const Case cases[] = {
        // No runner script: not on Linux, whatever else is true.
        {"stable-x-hi3dgen", ModelAvailability::notOnLinux()},
        {"microsoft-trellis2-4b", ModelAvailability::notOnLinux()},
        // Its weights are shared only with signed-in accounts on the hub.
        {"stability-sf3d",
         ModelAvailability::notOffered("Stable Fast 3D is shared only with signed-in model-hub accounts that accepted "
                                       "its licence, which Sculptory can\u2019t do for you yet.")},
        // Weights in place, but no pack can be had: no checksum on the server, no lock here.
        {"stability-triposr",
         ModelAvailability::notOffered("The release server lists no checked CPU engine pack for it, and this build has "
                                       "no lock to build one here.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const storage::ModelManifest row = generator(c.id);
        EXPECT_EQ(app::availability(app, row), c.expected);
        EXPECT_FALSE(app.generatorFullyInstalled(row));
        app.setEngineInstallFailure(std::nullopt);
        app.installGenerator(row);
        EXPECT_TRUE(app.engineInstallFailure().has_value());
        EXPECT_FALSE(app.modelDownloads().state(row).isDownloading()) << "nothing is fetched";
        if (const auto* installer = app.engineInstaller(row.engineKind)) {
            EXPECT_FALSE(installer->isBusy());
        }
    }
    EXPECT_EQ(app.engineInstallFailure(), std::optional<QString>("The release server lists no checked CPU engine pack for "
                                                                 "it, and this build has no lock to build one here."));

    // The status line of the selected engine says the same.
    app.settings().setSelectedGeneratorID("stable-x-hi3dgen");
    EXPECT_EQ(app.backendHealth(), (core::BackendHealth{State::unavailable, "Not available on Linux yet"}));
}

TEST_F(EngineReadinessTest, APackIsReadyOnlyOnceItPassedItsCheck)
{
    // Installed before the program checked packs: not ready until checked.
    sculptory::testing::makeInstalledPack(triposrPacks, "3.11", sculptory::testing::stampJson("", {"torch_core"}), false);
    AppModel& app = start();
    const storage::ModelManifest triposr = generator("stability-triposr");
    app.settings().setSelectedGeneratorID(triposr.id);
    EXPECT_EQ(app::availability(app, triposr), ModelAvailability::settingUpEngine());
    EXPECT_NE(app.backendHealth().state, State::ready);

    QSignalSpy readiness(&app, &AppModel::engineReadinessChanged);
    app.checkUncheckedPacks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app::availability(app, triposr).isReady(); }, 60000));
    EXPECT_FALSE(readiness.isEmpty());
    EXPECT_EQ(app.backendHealth(), (core::BackendHealth{State::ready, "TripoSR ready"}));

    // A pack that cannot import what its engine needs fails its check and says why; Get
    // installs it again.
    sculptory::testing::writePackFiles(triposrPacks + "/3.11",
                                       sculptory::testing::packFiles(std::nullopt, sculptory::testing::PackCheck::failsImport));
    engines::EngineInstaller* installer = app.engineInstaller(core::EngineKind::tripoSR);
    bool checked = false;
    installer->checkInstalledPack([&](std::optional<QString>) { checked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 60000));
    const ModelAvailability failed = app::availability(app, triposr);
    ASSERT_EQ(failed.kind(), ModelAvailability::Kind::engineCheckFailed);
    EXPECT_TRUE(failed.text().startsWith("exit 4: ")) << failed.text().toStdString();
    EXPECT_TRUE(app.backendHealth().message.startsWith("Its engine failed its check: exit 4: "));

    publishPack(core::EngineKind::tripoSR, sculptory::testing::archiveEntries(sculptory::testing::packFiles(
                                               sculptory::testing::stampJson("", {"torch_core"}))));
    app.installEnginePack(core::EngineKind::tripoSR);
    EXPECT_TRUE(installer->isBusy()) << "a pack that failed its check is installed again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installer->isBusy(); }, 120000));
    EXPECT_TRUE(app::availability(app, triposr).isReady());
}

TEST_F(EngineReadinessTest, AnEngineThatRunsOnCudaOnlyNeedsAnNvidiaGpuEvenAsADeveloperSetup)
{
    // Hunyuan3D as a developer sets it up: a checkout with its interpreter and the shape
    // weights in upstream's own cache, which the runner reads. It has no pack; on a computer
    // without an NVIDIA GPU it cannot run.
    temp.writeFile("some-runners/" + engines::engineRunnerProfile(core::EngineKind::hunyuan3D).script, "");
    const QString repo = temp.makeDir("hunyuan");
    temp.writeFile("hunyuan/hy3dshape/hy3dshape/pipelines.py", "");
    temp.writeFile("hunyuan/hy3dpaint/textureGenPipeline.py", "");
    const QString python = temp.writeFile("hunyuan/.venv/bin/python3", "#!/bin/sh\n");
    QFile(python).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    for (const char* file : {"config.yaml", "model.fp16.ckpt"})
        temp.writeFile(QStringLiteral("home/.cache/hy3dgen/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1/") + file, "");
    environment.set("SCULPTORY_HUNYUAN_REPO", repo);
    defaults.setValue("territoriesConfirmedOutside", QStringList{"hunyuanFlashVDM"});
    const storage::ModelManifest hunyuan = generator("tencent-hunyuan3d-2");
    ASSERT_TRUE(storage::ModelDownloadManager::devEngineAvailable(hunyuan));

    AppModel& app = start();
    EXPECT_EQ(app::availability(app, hunyuan),
              ModelAvailability::unsupported("Needs an NVIDIA GPU, which this computer does not have."));
    EXPECT_FALSE(app.generatorFullyInstalled(hunyuan));
    // Never the automatic choice, and chosen by hand it says why instead of failing at Generate.
    EXPECT_EQ(app::AutoEnginePick::choose(app, 1), std::nullopt);
    app.settings().setSelectedGeneratorID(hunyuan.id);
    EXPECT_EQ(app.backendHealth(),
              (core::BackendHealth{State::unavailable, "Needs an NVIDIA GPU, which this computer does not have."}));

    // With the GPU the same setup is ready.
    packSupply.device = engines::ComputeDevice::cuda;
    AppModel& withGpu = start();
    EXPECT_EQ(app::availability(withGpu, hunyuan), ModelAvailability::ready());
    EXPECT_EQ(app::AutoEnginePick::choose(withGpu, 1)->id, hunyuan.id);
}
