#include "render/RenderFrame.h"

#include <cmath>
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
    return 2.0 * std::atan(sensorHeight / (2.0 * focalLength)) * 180.0 / std::numbers::pi;
}

} // namespace sculptory::render
