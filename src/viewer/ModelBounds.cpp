#include "viewer/ModelBounds.h"

#include "viewer/ViewportNodes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace sculptory::viewer {

namespace {

void extendWithGeometry(const scene::Geometry& geometry, const QMatrix4x4& world,
                        std::optional<scene::Geometry::Bounds>& box)
{
    {
        const auto* source = geometry.firstSource(scene::GeometrySource::Semantic::vertex);
        if (const auto positions = source ? source->floatVectors(3) : std::nullopt) {
            for (std::size_t i = 0; i + 2 < positions->size(); i += 3) {
                const QVector3D p = world.map(QVector3D((*positions)[i], (*positions)[i + 1], (*positions)[i + 2]));
                // A NaN component leaves its axis alone, as the crop tool measures.
                if (!box) {
                    if (std::isnan(p.x()) || std::isnan(p.y()) || std::isnan(p.z()))
                        continue;
                    box = scene::Geometry::Bounds{p, p};
                    continue;
                }
                for (int axis = 0; axis < 3; ++axis) {
                    if (std::isnan(p[axis]))
                        continue;
                    box->min[axis] = std::min(box->min[axis], p[axis]);
                    box->max[axis] = std::max(box->max[axis], p[axis]);
                }
            }
        }
    }
}

void extendWithPositions(const scene::Node& node, const QMatrix4x4& parentWorld,
                         std::optional<scene::Geometry::Bounds>& box)
{
    if (ViewportNodes::isViewportNode(node.name))
        return;
    const QMatrix4x4 world = parentWorld * node.transform;
    if (node.geometry)
        extendWithGeometry(*node.geometry, world, box);
    for (const auto& child : node.children())
        extendWithPositions(*child, world, box);
}

} // namespace

std::optional<scene::Geometry::Bounds> modelBoundingBox(const scene::Scene& scene)
{
    std::optional<scene::Geometry::Bounds> box;
    const scene::Node& root = scene.rootNode();
    for (const auto& child : root.children())
        extendWithPositions(*child, root.transform, box);
    if (root.geometry) // the root's own geometry (rare) belongs to the model too
        extendWithGeometry(*root.geometry, root.transform, box);
    return box;
}

ModelSphere modelSphere(const scene::Geometry::Bounds& box)
{
    const QVector3D centre = (box.min + box.max) * 0.5f;
    return {centre, std::max((box.max - centre).length(), 0.001f)};
}

QVector3D fromNormalized(const scene::Geometry::Bounds& box, const QVector3D& normalized)
{
    return box.min + normalized * (box.max - box.min);
}

} // namespace sculptory::viewer
