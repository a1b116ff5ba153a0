/*
 * Walks the node tree to grow one axis-aligned world box, then derives the sphere from that box,
 * so both come out empty together.
 */
#include "render/SceneBounds.h"

namespace sculptory::render {

std::optional<scene::Geometry::Bounds> worldBoundingBox(const scene::Scene& scene)
{
    std::optional<scene::Geometry::Bounds> bounds;
    scene.rootNode().forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        const auto local = node.geometry->boundingBox();
        if (!local)
            return;
        const QMatrix4x4 world = node.worldTransform();
        // A rotation can make any corner the extreme one, so mapping only min and max would not
        // do; bits 0, 1 and 2 pick max for x, y and z, so corner 5 is (max, min, max).
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p((corner & 1) ? local->max.x() : local->min.x(),
                              (corner & 2) ? local->max.y() : local->min.y(),
                              (corner & 4) ? local->max.z() : local->min.z());
            scene::Geometry::Bounds::extend(bounds, world.map(p));
        }
    });
    return bounds;
}

BoundingSphere boundingSphere(const scene::Scene& scene)
{
    const auto box = worldBoundingBox(scene);
    if (!box)
        return {};
    // The sphere passes through the box's corners, so it may be looser than the model needs: a 2 ×
    // 2 × 1 box has diagonal 3 and radius 1.5.
    return {(box->min + box->max) * 0.5f, (box->max - box->min).length() * 0.5f};
}

} // namespace sculptory::render
