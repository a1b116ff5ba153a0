// Whether a TRELLIS.2 run could start now: the same things a launch needs, checked in the
// order a user or developer would have to put them in place.

#include "engines/TrellisGenerationBackend.h"

#include "engines/EnginePackRecords.h"
#include "storage/ModelFolderValidator.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::engines {

using core::BackendHealth;

BackendHealth TrellisGenerationBackend::checkHealth(const BackendContext& context) const
{
    // The folder of each variant's developer checkout keeps its stored name.
    const QString variant = m_engine == Engine::mlx ? QStringLiteral("trellis2-apple") : QStringLiteral("trellis-mac");

    const auto modelFolderVerdict = [&] {
        const storage::ModelFolderValidation validation = storage::ModelFolderValidator::validate(context.modelFolder);
        if (validation.status == storage::ModelFolderValidation::Status::plausible)
            return BackendHealth{BackendHealth::State::ready,
                                 m_host.device == ComputeDevice::cuda
                                     ? QStringLiteral("CUDA engine ready. Fastest option on this computer")
                                     : QStringLiteral("CPU engine ready")};
        return BackendHealth{BackendHealth::State::unavailable,
                             QStringLiteral("Model folder not ready. ") + validation.detail};
    };

    const QString wrapper = QDir(m_host.scriptsFolder).filePath(engineRunnerProfile(core::EngineKind::trellis2MLX).script);
    if (!QFileInfo(wrapper).isFile())
        return {BackendHealth::State::unavailable, QStringLiteral("Backend wrapper script missing from this installation.")};

    if (m_host.installedPython(*packNameFor(core::EngineKind::trellis2MLX)))
        return modelFolderVerdict();

    if (!isExecutableFile(QDir(context.workspace.pythonEnvsPath).filePath(QStringLiteral("trellis/bin/python3"))))
        return {BackendHealth::State::unavailable,
                QStringLiteral("No Python environment in the workspace yet (PythonEnvs/trellis). Install the engine in "
                               "Settings, or run the developer setup.")};

    // A hand-made environment is the developer setup, which also wants the engine's
    // checkout in the workspace.
    const QString checkout = QDir(context.workspace.workspacePath)
                                 .filePath(QStringLiteral("Repos/BackendCandidates/%1/.venv/bin/python3").arg(variant));
    if (isExecutableFile(checkout))
        return modelFolderVerdict();
    return {BackendHealth::State::unavailable,
            QStringLiteral("TRELLIS.2 developer environment not found. Connect the workspace drive or run the developer "
                           "setup.")};
}

} // namespace sculptory::engines
