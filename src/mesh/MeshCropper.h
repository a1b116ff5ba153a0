#pragma once

#include "core/Result.h"
#include "mesh/CropBox.h"
#include "scene/Geometry.h"

#include <QDateTime>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sculptory::core {
struct GenerationJob;
}

// Cuts a model down to the triangles whose centres lie inside a box (borders included;
// triangles are never split) and saves the result as a new "edit_<n>" version of the job.
// The model it was cut from is not touched.
//
// Normalised model space is the world-space bounding box of the positions of every geometry
// mapped to 0…1 per axis; an axis of zero extent counts as 0.000001 long.
namespace sculptory::mesh::MeshCropper {

enum class CropError {
    loadFailed, // "Could not read the model to edit."
    empty,      // "The crop removed everything. Widen the box and try again."
    writeFailed, // "Could not save the edited model."
};

QString description(CropError error);
// The "Crop failed" error whose explanation is `error`'s sentence.
core::AppError makeError(CropError error);

struct CropResult {
    QString usdzPath;     // the new version's model.usdz
    QString metadataPath; // its optimization.json
    std::int64_t keptTriangles = 0;
};

// The centre of every triangle of the model, in normalised model space, for the live count
// while the box is dragged. Holds the scene access lock while it reads. Never fails: a model
// that cannot be read gives an empty list.
std::vector<QVector3D> normalizedCentroids(const QString& modelPath);

// How many centres lie outside `box` (a NaN component counts as outside): the triangles a
// crop with that box would remove. One pass, no allocation.
std::size_t removedCount(std::span<const QVector3D> centroids, const CropBox& box);

// Cuts `sourcePath` by the box (keepMin, keepMax) in normalised space and writes the result
// with its record into a new version folder of `job` (only its folder is used). Every
// geometry keeps the triangles of each of its materials that lie inside, with every vertex
// attribute of the kept vertices; materials become double-sided and opaque. Holds the scene
// access lock throughout.
//
// Fails with `loadFailed` (unreadable model, no geometry, no vertex), `empty` (no triangle
// inside; nothing is written), `writeFailed` (the USDZ could not be written), or with the
// system's reason when a folder or the record cannot be written. A failure after the
// version folder was made leaves that folder as it is.
core::Result<CropResult> crop(const core::GenerationJob& job, const QString& sourcePath, const QVector3D& keepMin,
                              const QVector3D& keepMax, const QDateTime& createdAt);

// One geometry cut by a world-space box: the triangles of every triangles element whose
// world centre lies inside [boxMin, boxMax], each kept element with the material it was
// drawn with; every source compacted to the used vertices in ascending order as packed
// 32-bit floats; 32-bit indices. `localPositions` holds three floats per vertex.
// Non-triangle elements, triples with an index past the vertices and sources that are not
// float data covering every vertex are dropped. Nothing when no triangle is kept.
struct CutGeometry {
    scene::GeometryPtr geometry;
    std::int64_t triangles = 0;
};
std::optional<CutGeometry> cropGeometry(const scene::Geometry& geometry, std::span<const float> localPositions,
                                        const QMatrix4x4& worldTransform, const QVector3D& boxMin,
                                        const QVector3D& boxMax);

} // namespace sculptory::mesh::MeshCropper
