#pragma once

#include "core/Result.h"
#include "mesh/OptimizePreset.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sculptory::core {
struct GenerationJob;
}
namespace sculptory::scene {
class Scene;
}

// Makes a lighter copy of a job's model as a version: every mesh simplified towards the
// plan's keep ratio, textures shrunk to its cap (a shrunk texture that would weigh more than
// the original keeps the original), written as model.usdz and model.glb (and, for the web
// and high-quality presets, as model.obj with its material library and PNG textures when an
// OBJ writer is given) into `<job>/optimized/<folder>`, with its optimization.json. The
// source model is never changed.
namespace sculptory::mesh::SmartOptimizer {

enum class OptimizeError {
    noModel,         // "This job has no GLB to optimize. Is the workspace drive connected?"
    sceneLoadFailed, // "The model couldn't be loaded for optimization."
    exportFailed,    // "Writing the optimized model failed."
};

QString description(OptimizeError error);
// The "Optimization failed" error whose explanation is `error`'s sentence.
core::AppError makeError(OptimizeError error);

// Writes the optimised scene as an OBJ file at `objPath`, with its side files beside it.
// Called with the scene access lock held.
using ObjExport = std::function<core::Status(const scene::Scene& scene, const QString& objPath)>;

// Which version folder a run writes into.
struct VersionFolder {
    enum class Kind {
        presetName,     // the preset's metadata name ("web_app", …); reused when present
        named,          // `name`, reused when present (e.g. a hidden temporary folder)
        nextSimplified, // a new "simplified_<n>" folder that no other run can share
    };
    Kind kind = Kind::presetName;
    QString name;

    static VersionFolder presetName() { return {}; }
    static VersionFolder named(QString name) { return {Kind::named, std::move(name)}; }
    static VersionFolder nextSimplified() { return {Kind::nextSimplified, {}}; }
};

struct Options {
    OptimizePreset preset = OptimizePreset::webApp;
    OptimizeStrength strength = OptimizeStrength::balanced;
    // Replaces the plan's keep ratio, clamped to 0.01…1; the texture cap stays the plan's.
    std::optional<float> customKeepRatio;
    VersionFolder folder;
    // The model to start from; absent: the job's GLB.
    std::optional<QString> sourcePath;
    QDateTime createdAt;
    // Absent: no OBJ copy is written.
    ObjExport objExport;
};

struct OptimizeResult {
    OptimizePreset preset = OptimizePreset::webApp;
    QString folderName;
    std::optional<QString> usdzPath; // absent when the USDZ write failed
    std::optional<QString> objPath;  // absent when no OBJ was asked for or it failed
    std::optional<QString> glbPath;  // "model.glb"; absent when it could not be written
    QString metadataPath;
    std::int64_t beforeTriangles = 0;
    std::int64_t afterTriangles = 0;
    std::int64_t beforeBytes = 0;
    std::int64_t afterBytes = 0;     // the GLB copy's size for a GLB source, else the USDZ's
    std::int64_t beforeTexture = 0; // largest texture side of the source, pixels
    std::int64_t afterTexture = 0;  // largest texture side of the written copy
    bool simplified = false;        // at least one mesh was simplified
    QStringList warnings;
};

// Runs one optimisation, holding the scene access lock for the whole call; blocks the
// calling thread, so call it off the GUI thread.
//
// Fails with `noModel` (no source, or no file there), `sceneLoadFailed`, `exportFailed`
// (neither USDZ nor OBJ written; the version folder stays), or with the system's reason
// when the version folder or the record cannot be written (model files already written
// stay).
core::Result<OptimizeResult> optimize(const core::GenerationJob& job, const Options& options);

// The name the next "simplified_<n>" folder would get; only reads the versions area.
QString nextSimplifyFolder(const core::GenerationJob& job);

// Triangles of every triangles element of every node (a geometry shared by several nodes
// counts once per node) and the longest side of any image in the diffuse, metalness,
// roughness, normal, emission and ambient-occlusion slots of their materials.
struct SceneFigures {
    std::int64_t triangles = 0;
    std::int64_t maxTexture = 0;
};
SceneFigures inspect(const scene::Scene& scene);

// Shrinks every image in those six slots whose longer side exceeds `cap` so that it fits
// (each side truncated, at least 1 pixel); images that fit or cannot be decoded stay.
void resizeTextures(scene::Scene& scene, int cap);

} // namespace sculptory::mesh::SmartOptimizer
