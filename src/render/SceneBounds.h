#pragma once

#include "scene/Geometry.h"
#include "scene/Scene.h"

#include <QVector3D>

#include <optional>

namespace sculptory::render {

// The world bounds used to frame and light a model. Every node with geometry contributes
// the eight corners of its local bounding box carried into world space (hidden nodes too,
// as they still belong to the model). Nothing when no node has positions.
std::optional<scene::Geometry::Bounds> worldBoundingBox(const scene::Scene& scene);

// The bounding sphere of a scene's root node, used wherever a camera distance is taken in
// model radii (turntables, the viewer's orbit camera, lens changes): the centre of
// `worldBoundingBox` and half its diagonal. A scene without geometry gives the origin and
// radius 0.
struct BoundingSphere {
    QVector3D centre;
    float radius = 0;
};
BoundingSphere boundingSphere(const scene::Scene& scene);

} // namespace sculptory::render
