#pragma once

#include "core/GenerationEnums.h"
#include "core/GenerationRequest.h"
#include "engines/GenerationBackend.h"
#include "engines/RunnerHost.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::engines {

// The two variants of the engine runner: PyTorch ("mps") and MLX ("mlx"). The variant only
// adds TRELLIS.2's "--engine" argument and one memory setting; the engine itself is chosen
// by the request's engine kind.
enum class TrellisEngine { mps, mlx };

QString toRaw(TrellisEngine engine);
std::optional<TrellisEngine> trellisEngineFromRaw(QStringView raw);

// One engine of the runner: its script, the name its messages use, and the variables a
// developer may set to point it at an interpreter or a checkout of its code.
struct EngineRunnerProfile {
    QString script;                             // file name in the scripts folder
    QString displayName;                        // "TripoSR", "Stable Fast 3D", ...
    std::optional<QString> interpreterVariable; // "SCULPTORY_TRIPOSR_PYTHON", ...
    QStringList checkoutVariables;              // the code checkout first ("SCULPTORY_SF3D_REPO", ...)
};

// The runner of an engine kind; TRELLIS.2's wrapper for the kinds without their own script.
const EngineRunnerProfile& engineRunnerProfile(core::EngineKind kind);

// Everything needed to start one engine process.
struct EngineLaunch {
    QString program;       // the interpreter
    QStringList arguments; // the script's path, then the engine's own arguments
    QProcessEnvironment environment;
    bool backgroundPriority = false;
};

// A launch, or the one sentence that says why there is none.
struct EngineLaunchPlan {
    std::optional<EngineLaunch> launch;
    QString failure;
};

// Whether `path` names an executable file (a folder does not count).
bool isExecutableFile(const QString& path);

// Chooses the script and the interpreter of the request's engine and builds its command
// line and environment. Looks at the file system (the script, the interpreter, the model
// hub cache) but starts nothing.
EngineLaunchPlan planEngineLaunch(const core::GenerationRequest& request, const BackendContext& context,
                                  TrellisEngine engine, const RunnerHost& host);

} // namespace sculptory::engines
