#pragma once

// A machine for the coordinator's tests: a workspace in a temporary folder, preferences over
// a temporary defaults file, the real engine runner pointed at the fake engine in
// tests/fixtures/generation, and the history store.

#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "engines/EngineProcessController.h"
#include "engines/EnginePackHold.h"
#include "engines/RunnerHost.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "support/TempDir.h"

#include <QImage>
#include <QProcessEnvironment>

#include <functional>
#include <memory>

namespace sculptory::gentest {

using testing::TempDir;

QString pythonInterpreter();

// Runs the event loop until `condition` holds; false after `seconds`.
bool waitUntil(const std::function<bool()>& condition, int seconds = 120);

// A photo of `size` pixels, opaque, in a colour of its own per `seed`.
QImage testPhoto(int size = 64, int seed = 0);

// A GLB built in memory: `triangles` triangles in one indexed primitive, and, when
// `textureSide` is given, one embedded PNG of that side.
QByteArray makeGlb(int triangles, std::optional<int> textureSide = std::nullopt);

// Whether a process is gone or a zombie; its state letter from /proc otherwise.
bool processGone(pid_t pid);
char processState(pid_t pid);

class GenerationRig {
public:
    // `engineEnvironment` is added to the fake engine's environment (FAKE_TICKS, ...).
    explicit GenerationRig(const TempDir& root, QMap<QString, QString> engineEnvironment = {});
    ~GenerationRig();

    const TempDir& root;
    core::UserDefaults defaults;
    std::unique_ptr<core::AppSettings> settings;
    std::unique_ptr<storage::ExternalWorkspaceManager> workspace;
    std::unique_ptr<generation::GenerationHistoryStore> history;
    std::unique_ptr<engines::EngineProcessController> processes;
    std::unique_ptr<engines::EnginePackHold> packHold;
    std::unique_ptr<generation::GenerationCoordinator> coordinator;
    QString scriptsFolder;
    QString pidsFolder;
    // Backends added after the engine runner's two variants (a photogrammetry stand-in).
    std::vector<std::shared_ptr<engines::GenerationBackend>> extraBackends;
    std::int64_t freeBytes = 100'000'000'000; // what the coordinator reads as free on the workspace drive

    QString workspacePath() const;
    QString jobsPath() const;
    // The coordinator over these services; `postProcessing` replaces the standard steps.
    void makeCoordinator(std::optional<generation::PostProcessing> postProcessing = std::nullopt);
    // The engine's pids ("<job id>.pids"), once it has written them.
    QList<pid_t> enginePids(const QString& jobID) const;

    generation::QueuedRequest request(const QString& name, int seed = 0) const;

private:
    QMap<QString, QString> m_engineEnvironment;
};

// Post-processing that writes the turntable frames as plain pictures (no renderer needed)
// and the real USDZ converter; the optimiser gives a version path without work.
generation::PostProcessing quickPostProcessing();

} // namespace sculptory::gentest
