#pragma once

#include "scene/Geometry.h"
#include "scene/Scene.h"

#include <QVector3D>

#include <optional>

namespace sculptory::viewer {

// The one measure of "the model" that every part of the viewer uses: the crop preview, the
// crop handles, the grid, the floor level, the orbit camera, the orthographic scale and the
// controller's bounds. It is the world-space box of every vertex position of every geometry,
// exactly as the crop tool measures the file it cuts, so a box drawn in the viewer is the
// box that is cut. The viewport's own nodes (lights, floor, grid, crop preview) and their
// children are left out, wherever they hang.
std::optional<scene::Geometry::Bounds> modelBoundingBox(const scene::Scene& scene);

// Centre and radius (half the diagonal, at least 0.001) of a model box.
struct ModelSphere {
    QVector3D centre;
    float radius = 0.001f;
};
ModelSphere modelSphere(const scene::Geometry::Bounds& box);

// Where a normalised point (0…1 per axis) of the crop space lies in the world.
QVector3D fromNormalized(const scene::Geometry::Bounds& box, const QVector3D& normalized);

} // namespace sculptory::viewer
