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

// Rebuilds a job's model as a clean quad mesh through an outside program: Blender, run
// headless, carries the QuadriFlow remesher, and a script of ours ("retopo.py", built into
// the application) drives it. Without Blender, retopology is not available.
//
// The script's contract: it is run as `blender -b --factory-startup -noaudio
// --python-exit-code 1 -P retopo.py -- <source.glb> <model.obj> <target faces>`, its standard
// output and error read as one stream. It reports its stages with lines
// "PROGRESS <stage> [anything]"; it succeeds by exiting with 0 having written model.obj, and
// writes "model.glb" beside it when it rebaked the texture. Otherwise its last lines say
// what went wrong.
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
        noBlender,    // "Retopology needs Blender, which carries the QuadriFlow remesher. …"
        toolsMissing, // "The retopology tools are missing from this build."
    };
    Kind kind = Kind::failed;
    QString text; // why the script failed (`failed` only)

    static RetopoError failed(QString text) { return {Kind::failed, std::move(text)}; }
};

QString description(const RetopoError& error);
// The "Retopology failed" error whose explanation is `error`'s sentence.
core::AppError makeError(const RetopoError& error);

// Where the runner finds the programs it drives. The application model uses
// `forApplication()`; tests point it at a fake Blender.
struct Tools {
    // The retopology script: a file, or a resource of the application (":/…"), which is
    // written to a temporary file for each run.
    QString scriptPath;
    // The Blender program; empty when it is not installed.
    QString blenderPath;
    // The application's environment, which the script inherits.
    QProcessEnvironment environment;

    // The script built into the application.
    static QString builtInScript();
    // The built-in script, and "blender" as the search path of `environment` finds it.
    static Tools forApplication(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

// A built-in script is written for each run into "<temporary folder>/sculptory-retopo-<process
// id>-<six characters>", removed however the run ends unless the program is killed; the next
// start removes what a process that is gone left (the temporary folder is shared with every
// other process, a second Sculptory among them).
inline constexpr const char* kScratchFolderPrefix = "sculptory-retopo-";

// Blender is there and so is the script. Starts nothing.
bool isAvailable(const Tools& tools);
// Why retopology is not available, for the person who wants it; empty when it is.
QString unavailableReason(const Tools& tools);

// Called once, on the calling thread, right after Blender has started.
using StartHandler = std::function<void(const core::ProcessIdentity& script)>;
// Called on the calling thread for every progress line, in order, as the lines arrive.
using ProgressHandler = std::function<void(Stage stage)>;

// Runs the script on the job's GLB into "<job>/optimized/retopo_<detail>" and turns what it
// wrote into a model version: model.usdz (from a rebaked model.glb with its materials made
// double-sided and opaque, or else from model.obj under one plain grey material) and
// optimization.json. A second run at the same detail reuses the folder and replaces the
// first run's files; the script's outputs of an earlier run are removed before it starts,
// so nothing is ever built from them.
//
// Blocks the calling thread until the script has ended and everything is written: call it
// off the GUI thread, from a thread that lives until it returns. Holds the scene access
// lock only for its own scene loads and writes, never while the script runs. Blender leads
// a process group of its own; stopping it is up to the caller (`onStart`).
//
// Fails, before anything is written, with `noModel` (no GLB set, or no file there),
// `noBlender` or `toolsMissing`; with `failed` when the script exits with another status
// than 0 or leaves no model.obj (its last three lines other than progress, joined by
// spaces, or "exit <status>"; the folder stays as the script left it); or with the
// system's reason when the folder cannot be made, Blender cannot be started or the record
// cannot be written. A USDZ that cannot be written is no failure: the result then has no
// `usdzPath`.
core::Result<RetopoResult> retopologize(const Tools& tools, const core::GenerationJob& job, RetopoDetail detail,
                                        const QDateTime& createdAt, const StartHandler& onStart,
                                        const ProgressHandler& onProgress);

} // namespace Retopologizer

} // namespace sculptory::mesh
