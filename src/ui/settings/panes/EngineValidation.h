#pragma once

// The ZOVI.2 readiness check of the Debug tab: starts the engine pack's Python once with an
// import probe (nothing is generated) and turns what it learns into a short report. The run
// blocks its caller until the child exits or the time limit passes, so it belongs on a
// worker thread.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings::EngineValidation {

inline constexpr const char* kPythonOverride = "SCULPTORY_LATO2_PYTHON";
inline constexpr const char* kPackName = "engine-lato2";
inline constexpr const char* kRunnerScript = "lato2_generate.py";
inline constexpr const char* kProbe = "import torch, numpy, trimesh; print('cuda', torch.cuda.is_available())";
inline constexpr const char* kGpuMarker = "cuda True";
inline constexpr qsizetype kErrorTailLength = 300;
// A Python that hangs on import is stopped after this long.
inline constexpr std::chrono::seconds kTimeLimit{180};

struct Inputs {
    QString pythonPath;
    bool weightsInstalled = false;
    bool runnerBundled = false;
};

// What the application has now (GUI thread): the weights' state, the Python to probe (the
// override variable, else the newest pack Python) and whether the runner script ships.
Inputs gather(const app::AppModel& model);

// The report; never fails (every failure is a report text).
QString run(const Inputs& inputs, std::chrono::milliseconds timeLimit = kTimeLimit);

// The four-line report of a probe that exited cleanly.
QString readyReport(bool gpuUsable, bool weightsInstalled);
// The last `kErrorTailLength` characters (as a reader counts them) of trimmed UTF-8 text;
// bytes that are not UTF-8 give an empty text.
QString errorTail(const QByteArray& bytes);

} // namespace sculptory::ui::settings::EngineValidation
