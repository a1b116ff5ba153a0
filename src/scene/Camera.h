#pragma once

#include <QString>

#include <memory>

namespace sculptory::scene {

// A camera attached to a node, as SceneKit's camera. It looks along the node's −Z axis,
// with +Y up.
struct Camera {
    QString name;
    // Perspective: vertical field of view in degrees.
    float fieldOfView = 60.0f;
    // Depth range in scene units; when `automaticallyAdjustsZRange` the renderer fits the
    // range to the scene's bounds instead.
    float zNear = 0.01f;
    float zFar = 100.0f;
    bool automaticallyAdjustsZRange = false;
    // Orthographic: half the visible height in scene units.
    bool usesOrthographicProjection = false;
    float orthographicScale = 1.0f;
};

using CameraPtr = std::shared_ptr<Camera>;

} // namespace sculptory::scene
