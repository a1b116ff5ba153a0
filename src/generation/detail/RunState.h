#pragma once

#include "engines/EnginePackHold.h"
#include "engines/GenerationEventStream.h"
#include "generation/GenerationPhase.h"

#include <QDateTime>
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
