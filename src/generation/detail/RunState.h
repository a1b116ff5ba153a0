#pragma once

#include "engines/EnginePackHold.h"
#include "engines/GenerationEventStream.h"
#include "generation/GenerationPhase.h"
#include "generation/QueuedRequest.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace sculptory::engines {
class GenerationBackend;
}

namespace sculptory::generation::detail {

// What the coordinator holds for the run in progress, from the moment its checks pass
// (while the job's input files are still being written) until its stream has ended.
struct RunState {
    bool starting = true; // the input files are being written; no stream yet
    QString jobID;
    QString jobFolder;
    // The background write of the input files, and the request it serves, put back in the
    // queue when the application quits before the run could begin.
    QFuture<void> inputsWritten;
    QueuedRequest request;
    std::unique_ptr<engines::GenerationEventStream> stream;
    engines::GenerationBackend* backend = nullptr;
    std::optional<engines::EnginePackHold::Lease> lease; // keeps the engine's pack from being replaced
    bool cancelRequested = false;
    std::optional<QDateTime> pauseBegan;
    double pausedTotal = 0;
    // What the coordinator showed before, put back when the job's files cannot be written.
    GenerationPhase previousPhase;
    QString previousStageMessage;
};

} // namespace sculptory::generation::detail
