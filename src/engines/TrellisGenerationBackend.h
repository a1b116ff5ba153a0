#pragma once

#include "engines/EngineLaunch.h"
#include "engines/GenerationBackend.h"
#include "engines/RunnerHost.h"

#include <QStringView>

#include <optional>

namespace sculptory::engines {

class EngineProcessController;

// The engine runner: starts every Python engine of the catalogue as a child process with
// its command line and environment, turns its output into progress events, and pauses,
// resumes and stops its process tree. Comes in an MLX and a PyTorch variant; the engine of
// a run is chosen by the request's engine kind, the variant only adds TRELLIS.2's
// "--engine" argument and one memory setting.
//
// Runs are started and read in the GUI thread. Pause and resume reach the engine started
// last, whichever variant started it.
class TrellisGenerationBackend final : public GenerationBackend {
public:
    using Engine = TrellisEngine;

    // The variant for a raw value ("mps" or "mlx"); none for anything else.
    static std::optional<TrellisGenerationBackend> fromRaw(QStringView raw);

    // `controller` defaults to the application's one.
    explicit TrellisGenerationBackend(Engine engine, RunnerHost host = RunnerHost::system(),
                                      EngineProcessController* controller = nullptr);

    Engine engine() const { return m_engine; }
    const RunnerHost& host() const { return m_host; }

    QString id() const override;          // "trellis2-mlx" or "trellis2"
    QString displayName() const override; // "TRELLIS.2 (CUDA)" or "TRELLIS.2 (CPU)", by the host's device
    bool supportsPause() const override { return true; }

    // Whether a TRELLIS.2 run could start: its wrapper script, an interpreter (the pack's,
    // or a developer environment in the workspace) and a plausible model folder. Never
    // reports `degraded`.
    QFuture<core::BackendHealth> healthCheck(const BackendContext& context) const override;
    // The same check, on the calling thread.
    core::BackendHealth checkHealth(const BackendContext& context) const;

    // A failure before launch (missing script, interpreter, or a launch error) is one
    // error event and the end of the stream; no process is started then.
    std::unique_ptr<GenerationEventStream> generate(const core::GenerationRequest& request,
                                                    const BackendContext& context) override;

    void pauseActiveRun() override;  // SIGSTOP to the engine's process tree
    void resumeActiveRun() override; // SIGCONT to the engine's process tree

private:
    Engine m_engine;
    RunnerHost m_host;
    EngineProcessController* m_controller;
};

} // namespace sculptory::engines
