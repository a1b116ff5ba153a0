#pragma once

#include "core/GenerationJob.h"
#include "core/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace sculptory::scene {
class Scene;
}

// Brings an outside model file into the workspace as a finished job of its own: a folder
// "imported-<yyyyMMdd-HHmmss>-<four hex characters>" under the jobs folder holding a copy of
// the file, "output.usdz", "output.glb" (the GLB itself, or the model written as one, so that
// an opened model can be simplified and exported to every format like a generated one) and
// a "preview.png" still.
namespace sculptory::exporting::ModelImporter {

enum class ImportError {
    unreadable,  // "<file name> couldn't be read as a 3D model."
    empty,       // "The file contains no geometry."
    writeFailed, // "The imported copy couldn't be written to the workspace."
};

// The user-facing sentence; `fileName` is named by `unreadable`.
QString description(ImportError error, const QString& fileName = {});
// The "Import failed" error whose explanation is `error`'s sentence; a `reason` (the system's
// or a writer's account of what went wrong) takes the place of its full stop after a colon.
core::AppError makeError(ImportError error, const QString& fileName = {}, const QString& reason = {});

// The name of a new import folder made at `now`: "imported-<yyyyMMdd-HHmmss>-<xxxx>".
QString importFolderName(const QDateTime& now);
// Creates a new import folder under `jobsRoot` (and the jobs folder itself when missing)
// that no other job uses: the folder is made exclusively, and a name taken in the same
// second draws another suffix. Returns the folder's name. The folder holds kUnfinishedMarker
// until markFinished: an import killed part way leaves a folder that says so, and the next
// start removes it (no record names it, yet it would count on disk).
core::Result<QString> createImportFolder(const QString& jobsRoot, const QDateTime& now);
inline constexpr const char* kUnfinishedMarker = ".import-unfinished";
// Removes the marker from a finished import's folder.
void markFinished(const QString& folder);
// True for a folder directly in the jobs folder that an import began and never finished.
bool isUnfinishedImport(const QString& folder);

// The lower-case extensions the application hands to the importer: "glb", "gltf", "usdz",
// "usd", "usdc", "obj", "stl", "ply", "3mf".
const QStringList& supportedExtensions();
// True when the file's extension, in any case, is one of them.
bool isSupported(const QString& path);

// The model file as a scene; fails with `unreadable` naming the file, followed by the
// reader's own reason ("… couldn't be read as a 3D model: its USD layer is binary …"), and a
// suggestion that never names the file's own format. Takes no lock: a freshly read scene is
// seen by nobody else, so the parse never holds the scene access lock.
core::Result<scene::Scene> loadScene(const QString& path);

// Triangles of every triangles element of every node; a geometry shown by several nodes
// counts once per node.
std::int64_t triangleCount(const scene::Scene& scene);

// Imports `sourcePath` into a new folder under `jobsRoot` and returns the finished job
// (named after the file, backend "imported", `imported` set, mesh statistics with the
// triangle count, the largest texture side and the source's size). Reads the file first, then holds the scene access
// lock for the rest, and blocks the calling thread, so call it off the GUI thread.
//
// Fails with `unreadable` or `empty` (nothing is created), with the system's reason when
// the folder cannot be made, or with `writeFailed` and the writer's reason when output.usdz
// cannot be written (the folder is removed again). A failed copy of the source, an output.glb that cannot be
// written and a preview that cannot be rendered leave those fields absent; the import still
// succeeds.
core::Result<core::GenerationJob> importModel(const QString& sourcePath, const QString& jobsRoot, const QDateTime& now);

} // namespace sculptory::exporting::ModelImporter
