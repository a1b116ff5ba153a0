/*
 * Gives a scene its root node and computes its bounds by walking the node tree, skipping nodes
 * without geometry or readable positions.
 */
#include "scene/Scene.h"

#include <QVector4D>

#include <cmath>

namespace sculptory::scene {

Scene::Scene() : m_root(Node::make()) {}

std::optional<Geometry::Bounds> Scene::boundingBox() const
{
    std::optional<Geometry::Bounds> bounds;
    m_root->forEach([&bounds](const Node& node) {
        if (!node.geometry)
            return;
        const GeometrySource* source = node.geometry->firstSource(GeometrySource::Semantic::vertex);
        const auto positions = source ? source->floatVectors(3) : std::nullopt;
        if (!positions)
            return;
        const QMatrix4x4 world = node.worldTransform();
        // An incomplete last triple is ignored: 7 floats give two points.
        for (std::size_t i = 0; i + 2 < positions->size(); i += 3) {
            const QVector4D p = world * QVector4D((*positions)[i], (*positions)[i + 1], (*positions)[i + 2], 1.0f);
            // Tested after the transform, since a matrix can turn finite input into infinity or
            // NaN.
            if (std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()))
                Geometry::Bounds::extend(bounds, p.toVector3D());
        }
    });
    return bounds;
}

} // namespace sculptory::scene
