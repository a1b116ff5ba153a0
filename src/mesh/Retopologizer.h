#pragma once

#include "core/ProcessTable.h"
#include "core/Result.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::mesh {

// How many faces a retopology aims for: 3000, 6000 or 12000. The raw value names the
// version folder ("retopo_medium") and is the `quality` of its record.
enum class RetopoDetail { low, medium, high };

inline constexpr std::array kAllRetopoDetails{RetopoDetail::low, RetopoDetail::medium, RetopoDetail::high};

QString toRaw(RetopoDetail detail);
std::optional<RetopoDetail> retopoDetailFromRaw(QStringView raw);
int targetFaceCount(RetopoDetail detail);

// A finished retopology: a version folder "retopo_<detail>" under the job's "optimized"
// folder.
struct RetopoResult {
    QString objPath;                 // the quad mesh, "model.obj"
    std::optional<QString> usdzPath; // "model.usdz"; absent when it could not be written
    QString metadataPath;            // "optimization.json"
    std::int64_t quadCount = 0;      // face lines of the OBJ
    std::int64_t beforeTriangles = 0; // primitives of the source model
    bool textured = false;           // the script rebaked the texture ("model.glb" beside the OBJ)
};

// Rebuilds a job's model as a clean quad mesh through outside programs: a Python script
// from the application's resources ("retopo.py") drives the quadriflow remesher (also a
// resource) and, when the interpreter has the modules for it, rebakes the texture onto new
// UVs. The interpreter is borrowed from an installed engine pack.
//
// The script's contract: it is run as `<python> retopo.py <source.glb> <model.obj>
// <target faces>` with "QUADRIFLOW_BIN" naming the remesher, its standard output and error
// read as one stream. It reports its stages with lines "PROGRESS <stage> [anything]"; it
// succeeds by exiting with 0 having written model.obj, and writes "model.glb" beside it
// when it rebaked the texture. Otherwise its last lines say what went wrong.
namespace Retopologizer {

// The words of the script's progress lines.
enum class Stage { preparing, remeshing, texturing };

QString toRaw(Stage stage);
std::optional<Stage> stageFromRaw(QStringView raw);

// The stage a line of the script's output reports: a line beginning with "PROGRESS " (the
// word in capitals and one space) whose first word after it is a stage; words after the
// stage are ignored. Nothing for any other line.
std::optional<Stage> progressStage(QStringView line);

struct RetopoError {
    enum class Kind {
        failed,       // "Retopology failed. " and `text`
        noModel,      // "This job has no model to retopologize. Is the workspace drive connected?"
        noPython,     // "Retopology needs an installed model engine, which provides the mesh tools. …"
        toolsMissing, // "The retopology tools are missing from this build."
    };
    Kind kind = Kind::failed;
    QString text; // why the script failed (`failed` only)

    static RetopoError failed(QString text) { return {Kind::failed, std::move(text)}; }
};

QString description(const RetopoError& error);
// The "Retopology failed" error whose explanation is `error`'s sentence.
core::AppError makeError(const RetopoError& error);

// Where the runner finds the programs it drives and what it hands them. The application
// model fills it with `forApplication(engines' installed-pack lookup)`; tests point it at
// fake programs.
struct Tools {
    // The application's resource folder, holding "retopo.py" and the executable
    // "quadriflow".
    QString resourcesFolder;
    // The application's environment: the script inherits it (with "QUADRIFLOW_BIN" set),
    // and "SCULPTORY_RETOPO_PYTHON" in it names a developer's interpreter.
    QProcessEnvironment environment;
    // The Python of the newest installed version of an engine pack ("engine-triposr", …),
    // or none. Unset: no pack is installed.
    std::function<std::optional<QString>(const QString& packName)> packPython;

    QString scriptPath() const;
    QString remesherPath() const;

    // "<program folder>/../share/sculptory", where an installed application keeps its
    // resources.
    static QString defaultResourcesFolder();
    // The installed application's resources and environment, with the engine packs'
    // lookup.
    static Tools forApplication(std::function<std::optional<QString>(const QString& packName)> packPython);
};

// The interpreters to try, each only when it is an executable file: the developer override
// "SCULPTORY_RETOPO_PYTHON", then the packs "engine-triposr", "engine-triposg",
// "engine-spar3d", "engine-sf3d" and "engine", in this order.
QStringList pythonCandidates(const Tools& tools);

// Whether the interpreter has the modules of the texture rebake (xatlas, scipy, PIL,
// trimesh): it runs `-c "import xatlas, scipy, PIL, trimesh"` and exits with 0. Blocks
// until the probe ends.
bool bakeCapable(const QString& python);

// Both resources are there and there is an interpreter to run them with. Starts nothing.
bool isAvailable(const Tools& tools);

// Called once, on the calling thread, right after the script has started.
using StartHandler = std::function<void(const core::ProcessIdentity& script)>;
// Called on the calling thread for every progress line, in order, as the lines arrive.
using ProgressHandler = std::function<void(Stage stage)>;

// Runs the script on the job's GLB into "<job>/optimized/retopo_<detail>" and turns what it
// wrote into a model version: model.usdz (from the rebaked model.glb with its materials
// made double-sided and opaque, or else from model.obj under one plain grey material) and
// optimization.json. The first interpreter that passes `bakeCapable` is used, else the
// first candidate (the run then skips the rebake). A second run at the same detail reuses
// the folder and replaces the first run's files; the script's outputs of an earlier run
// are removed before it starts, so nothing is ever built from them.
//
// Blocks the calling thread until the script has ended and everything is written: call it
// off the GUI thread, from a thread that lives until it returns. Holds the scene access
// lock only for its own scene loads and writes, never while the script runs. The script
// leads a process group of its own; stopping it is up to the caller (`onStart`).
//
// Fails, before anything is written, with `noModel` (no GLB set, or no file there),
// `noPython` or `toolsMissing`; with `failed` when the script exits with another status
// than 0 or leaves no model.obj (its last three lines other than progress, joined by
// spaces, or "exit <status>"; the folder stays as the script left it); or with the
// system's reason when the folder cannot be made, the script cannot be started or the
// record cannot be written. A USDZ that cannot be written is no failure: the result then
// has no `usdzPath`.
core::Result<RetopoResult> retopologize(const Tools& tools, const core::GenerationJob& job, RetopoDetail detail,
                                        const QDateTime& createdAt, const StartHandler& onStart,
                                        const ProgressHandler& onProgress);

} // namespace Retopologizer

} // namespace sculptory::mesh
