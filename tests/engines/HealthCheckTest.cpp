/*
 * Checks which health state and text the TRELLIS backend reports for a given installation. The
 * fixture starts as a complete one, with a wrapper script, a pack interpreter and a model folder
 * on disk, and each test takes away or adds one piece. A check builds a new backend from the
 * current host and context, so changes made between two checks take effect.
 */
#include "engines/EngineTestSupport.h"
#include "engines/TrellisGenerationBackend.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sculptory;
using namespace sculptory::engines;
using namespace sculptory::testing;
using core::BackendHealth;
using State = BackendHealth::State;

namespace {

class HealthCheckTest : public ::testing::Test {
protected:
    HealthCheckTest() : scripts(root), host(testHost(scripts.folder()))
    {
        // The health check only needs the wrapper to exist under this name; which fake stands
        // behind it makes no difference to the expected texts.
        scripts.install(QStringLiteral("echo_engine.py"), QStringLiteral("dididaveve_generate.py"));
        context.workspace = workspaceIn(root);
        modelFolder = root.makeDir(QStringLiteral("Workspace/Models/trellis"));
        // A weights file makes the folder plausible as a model folder; its content is a
        // placeholder.
        root.writeFile(QStringLiteral("Workspace/Models/trellis/model.safetensors"), "weights");
    }

    BackendHealth check(TrellisEngine engine) const { return TrellisGenerationBackend(engine, host).checkHealth(context); }

    void makeExecutable(const QString& relative) const
    {
        // The relative path is resolved below the temporary root, and the file needs the execute
        // bit to pass for an interpreter.
        const QString path = root.writeFile(relative, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    // The order of these members matters: the scripts are installed below the root and the host is
    // built from the scripts' folder, and members are initialised in the order of declaration.
    TempDir root;
    FakeScripts scripts;
    RunnerHost host;
    BackendContext context;
    QString modelFolder;
};

TEST_F(HealthCheckTest, AnInstalledPackNeedsAPlausibleModelFolder)
{
    context.modelFolder = modelFolder;
    EXPECT_EQ(check(TrellisEngine::mlx), (BackendHealth{State::ready, "CPU engine ready"}));
    // The device is part of the host, so the same installation now gets the CUDA text.
    host.device = ComputeDevice::cuda;
    EXPECT_EQ(check(TrellisEngine::mps), (BackendHealth{State::ready, "CUDA engine ready. Fastest option on this computer"}));

    context.modelFolder.reset();
    EXPECT_EQ(check(TrellisEngine::mlx),
              (BackendHealth{State::unavailable, "Model folder not ready. No model folder selected. The mock backend "
                                                 "doesn’t need one."}));

    // The asynchronous form gives the same answer.
    QFuture<BackendHealth> future = TrellisGenerationBackend(TrellisEngine::mps, host).healthCheck(context);
    EXPECT_EQ(future.result().state, State::unavailable);
}

TEST_F(HealthCheckTest, WithoutTheWrapperScriptNothingElseMatters)
{
    context.modelFolder = modelFolder;
    // The interpreter and the model folder are still in place, so the missing script alone decides
    // the answer.
    QFile::remove(scripts.folder() + QStringLiteral("/dididaveve_generate.py"));
    EXPECT_EQ(check(TrellisEngine::mlx),
              (BackendHealth{State::unavailable, "Backend wrapper script missing from this installation."}));
}

TEST_F(HealthCheckTest, TheDeveloperSetupNeedsAnEnvironmentAndTheVariantsCheckout)
{
    context.modelFolder = modelFolder;
    // With no pack installed, the backend has to fall back on the developer setup in the
    // workspace.
    host.packPython = [](const QString&) { return std::nullopt; };
    for (TrellisEngine engine : {TrellisEngine::mlx, TrellisEngine::mps}) {
        EXPECT_EQ(check(engine),
                  (BackendHealth{State::unavailable, "No Python environment in the workspace yet (PythonEnvs/trellis). "
                                                     "Install the engine in Settings, or run the developer setup."}));
    }

    // The workspace environment is shared, while each variant has its own checkout. Only the
    // trellis-mac one exists so far, so mps becomes ready and mlx still reports its environment as
    // missing.
    makeExecutable(QStringLiteral("Workspace/PythonEnvs/trellis/bin/python3"));
    makeExecutable(QStringLiteral("Workspace/Repos/BackendCandidates/trellis-mac/.venv/bin/python3"));
    EXPECT_EQ(check(TrellisEngine::mps), (BackendHealth{State::ready, "CPU engine ready"}));
    EXPECT_EQ(check(TrellisEngine::mlx),
              (BackendHealth{State::unavailable, "TRELLIS.2 developer environment not found. Connect the workspace drive "
                                                 "or run the developer setup."}));

    // The second checkout completes the setup for mlx too.
    makeExecutable(QStringLiteral("Workspace/Repos/BackendCandidates/trellis2-apple/.venv/bin/python3"));
    EXPECT_EQ(check(TrellisEngine::mlx), (BackendHealth{State::ready, "CPU engine ready"}));
}

} // namespace
