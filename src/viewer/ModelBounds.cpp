/*
 * Measures a scene's vertices in world space and derives a sphere and crop positions from the
 * resulting box. The box starts out empty and is passed by reference through the tree walk, which
 * multiplies transforms on the way down and widens the box geometry by geometry. It stays empty
 * when no usable vertex turns up, so callers must be ready for a missing box.
 */
#include "viewer/ModelBounds.h"

#include "viewer/ViewportNodes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace sculptory::viewer {

namespace {

void extendWithGeometry(const scene::Geometry& geometry, const QMatrix4x4& world,
                        std::optional<scene::Geometry::Bounds>& box)
{
    {
        const auto* source = geometry.firstSource(scene::GeometrySource::Semantic::vertex);
        if (const auto positions = source ? source->floatVectors(3) : std::nullopt) {
            // The i + 2 bound skips an incomplete triple at the end.
            for (std::size_t i = 0; i + 2 < positions->size(); i += 3) {
                const QVector3D p = world.map(QVector3D((*positions)[i], (*positions)[i + 1], (*positions)[i + 2]));
                // A NaN component leaves its axis alone, as the crop tool measures.
                if (!box) {
                    // The first point needs a number on all three axes: std::min and std::max
                    // would keep a NaN already in the box for good.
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

// The positions of `top` and the nodes below it, viewport nodes and theirs left out; a stack
// of our own rather than a call per level.
void extendWithPositions(const scene::Node& top, const QMatrix4x4& parentWorld,
                         std::optional<scene::Geometry::Bounds>& box)
{
    std::vector<std::pair<const scene::Node*, QMatrix4x4>> pending{{&top, parentWorld}};
    while (!pending.empty()) {
        const auto [node, above] = pending.back();
        pending.pop_back();
        // Skipping before the children are pushed drops the whole subtree.
        if (ViewportNodes::isViewportNode(node->name))
            continue;
        const QMatrix4x4 world = above * node->transform;
        if (node->geometry)
            extendWithGeometry(*node->geometry, world, box);
        for (const auto& child : node->children())
            pending.emplace_back(child.get(), world);
    }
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
    // A box from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and radius 3; the floor keeps a
    // single-point model from yielding radius 0.
    return {centre, std::max((box.max - centre).length(), 0.001f)};
}

QVector3D fromNormalized(const scene::Geometry::Bounds& box, const QVector3D& normalized)
{
    // Values are not clamped: on an axis from -1 to 3, 0.25 gives 0 and 1.5 gives 5.
    return box.min + normalized * (box.max - box.min);
}

} // namespace sculptory::viewer
