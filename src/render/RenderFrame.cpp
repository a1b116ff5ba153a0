/*
 * Turns a camera and its node's world transform into the view and projection matrices of a frame.
 * The depth range is fitted to the scene's bounds when the camera asks for it and bounds are
 * given. Depth ranges and angles that cannot form a projection are replaced with defaults.
 */
#include "render/RenderFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sculptory::render {

std::optional<RenderCamera> RenderCamera::fromNode(const scene::Node& node)
{
    if (!node.camera)
        return std::nullopt;
    return RenderCamera{*node.camera, node.worldTransform()};
}

double fieldOfViewForLens(double focalLength, double sensorHeight)
{
    if (!(focalLength > 0) || !(sensorHeight > 0))
        return 60.0;
    // Half the sensor height over the focal length is the tangent of half the angle: 12 mm on a 24
    // mm sensor gives 2 × atan(1) = 90°.
    return 2.0 * std::atan(sensorHeight / (2.0 * focalLength)) * 180.0 / std::numbers::pi;
}

FrameMatrices frameMatrices(const RenderFrame& frame, const std::optional<scene::Geometry::Bounds>& bounds)
{
    const scene::Camera& camera = frame.camera.camera;
    FrameMatrices result;
    result.view = frame.camera.worldTransform.inverted();
    result.position = frame.camera.worldTransform.map(QVector3D(0, 0, 0));
    const float aspect = float(frame.width) / float(frame.height);

    float zNear = camera.zNear;
    float zFar = camera.zFar;
    if (camera.automaticallyAdjustsZRange && bounds) {
        // Fit the depth range to the scene: its nearest and farthest corner along the view.
        float nearest = std::numeric_limits<float>::max();
        float farthest = -std::numeric_limits<float>::max();
        for (int corner = 0; corner < 8; ++corner) {
            // The index's three bits pick max or min per axis: corner 5 (binary 101) is max x, min
            // y, max z.
            const QVector3D p((corner & 1) ? bounds->max.x() : bounds->min.x(),
                              (corner & 2) ? bounds->max.y() : bounds->min.y(),
                              (corner & 4) ? bounds->max.z() : bounds->min.z());
            const float depth = -result.view.map(p).z();
            nearest = std::min(nearest, depth);
            farthest = std::max(farthest, depth);
        }
        // Keeps the corners off the clip planes and a flat scene's range above zero. Depths 2 to
        // 10 give a margin of 0.08, so the planes lie at 1.92 and 10.08.
        const float margin = std::max(0.01f * (farthest - nearest), 1e-4f);
        if (camera.usesOrthographicProjection) {
            zNear = nearest - margin;
            zFar = farthest + margin;
        } else {
            // A perspective near plane must be positive even with the camera inside the scene, so
            // it stays at or above a ten-thousandth of the far distance.
            zFar = std::max(farthest + margin, 1e-3f);
            zNear = std::max(nearest - margin, zFar * 1e-4f);
        }
    }
    if (!(zFar > zNear)) {
        zNear = 0.01f;
        zFar = 100.0f;
    }
    if (camera.usesOrthographicProjection) {
        const float half = camera.orthographicScale > 0 ? camera.orthographicScale : 1.0f;
        result.projection.ortho(-half * aspect, half * aspect, -half, half, zNear, zFar);
    } else {
        if (!(zNear > 0))
            zNear = zFar * 1e-4f;
        const float fov = camera.fieldOfView > 0 && camera.fieldOfView < 180 ? camera.fieldOfView : 60.0f;
        result.projection.perspective(fov, aspect, zNear, zFar);
    }
    return result;
}

} // namespace sculptory::render
