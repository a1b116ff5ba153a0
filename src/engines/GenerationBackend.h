#pragma once

#include "core/BackendHealth.h"
#include "core/GenerationEnums.h"
#include "core/GenerationRequest.h"
#include "core/MemoryMode.h"
#include "core/WorkspaceConfig.h"
#include "engines/GenerationEventStream.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace sculptory::engines {

// Debug tuning from the Debug preferences. Carried for backends that simulate runs; the
// backends of this application do not read it.
struct MockTuning {
    double durationScale = 1.0;
    std::optional<core::GenerationStage> failAtStage;

    friend bool operator==(const MockTuning&, const MockTuning&) = default;
};

// What a backend is given besides the request, built by its caller for each health check
// and each run.
struct BackendContext {
    core::WorkspaceConfig workspace;
    std::optional<QString> modelFolder; // the model folder of the preferences, when known
    core::MemoryMode memoryMode = core::MemoryMode::balanced;
    MockTuning mockTuning;
    bool powerSaver = false; // run the engine at background priority

    friend bool operator==(const BackendContext&, const BackendContext&) = default;
};

// One way of turning a request into a 3D model. The generation coordinator picks one for
// each run, reads its event stream and may pause and resume the run through it; the
// application asks the active one for its health.
class GenerationBackend {
public:
    virtual ~GenerationBackend() = default;

    // Stable identifier, stored in the preferences and in each job record.
    virtual QString id() const = 0;
    // The name shown in pickers and diagnostics.
    virtual QString displayName() const = 0;

    // Whether a run could start now, and why not. Runs off the calling thread; never fails.
    virtual QFuture<core::BackendHealth> healthCheck(const BackendContext& context) const = 0;

    // Starts the run (before returning, unless an earlier run's engine is still shutting
    // down, in which case it starts as soon as that has gone) and reports it through the
    // returned stream. Dropping or cancelling the stream stops the run.
    virtual std::unique_ptr<GenerationEventStream> generate(const core::GenerationRequest& request,
                                                            const BackendContext& context) = 0;

    // Freeze and continue the run in progress; nothing when none runs or when the backend
    // cannot pause (`supportsPause()` false).
    virtual void pauseActiveRun() = 0;
    virtual void resumeActiveRun() = 0;
    virtual bool supportsPause() const = 0;
};

} // namespace sculptory::engines
