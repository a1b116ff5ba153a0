/*
 * Answers questions about a mesh from its stored attribute lists: which source or material to use,
 * how many vertices there are, and the box around them. The source lookups hand out pointers into
 * `sources`, so they hold only until that vector changes. The vertex count and the bounds both
 * start from the first position source.
 */
#include "scene/Geometry.h"

#include <algorithm>
#include <cmath>

namespace sculptory::scene {

const GeometrySource* Geometry::firstSource(GeometrySource::Semantic semantic) const
{
    for (const GeometrySource& source : sources)
        if (source.semantic == semantic)
            return &source;
    return nullptr;
}

std::vector<const GeometrySource*> Geometry::sourcesWith(GeometrySource::Semantic semantic) const
{
    std::vector<const GeometrySource*> found;
    for (const GeometrySource& source : sources)
        if (source.semantic == semantic)
            found.push_back(&source);
    return found;
}

MaterialPtr Geometry::materialForElement(std::size_t elementIndex) const
{
    // Must come before the modulo below, which would divide by zero. With 2 materials, elements 0,
    // 1 and 2 get materials 0, 1 and 0.
    if (materials.empty())
        return nullptr;
    return materials[elementIndex % materials.size()];
}

void Geometry::Bounds::extend(std::optional<Bounds>& bounds, const QVector3D& p)
{
    if (!bounds) {
        bounds = Bounds{p, p};
        return;
    }
    bounds->min = QVector3D(std::min(bounds->min.x(), p.x()), std::min(bounds->min.y(), p.y()),
                            std::min(bounds->min.z(), p.z()));
    bounds->max = QVector3D(std::max(bounds->max.x(), p.x()), std::max(bounds->max.y(), p.y()),
                            std::max(bounds->max.z(), p.z()));
}

std::int64_t Geometry::vertexCount() const
{
    const GeometrySource* positions = firstSource(GeometrySource::Semantic::vertex);
    // This is the declared count; it is not checked against the bytes held.
    return positions ? positions->vectorCount : 0;
}

std::optional<Geometry::Bounds> Geometry::boundingBox() const
{
    const GeometrySource* source = firstSource(GeometrySource::Semantic::vertex);
    if (!source)
        return std::nullopt;
    const auto positions = source->floatVectors(3);
    if (!positions)
        return std::nullopt;
    std::optional<Bounds> bounds;
    for (std::size_t i = 0; i + 2 < positions->size(); i += 3) {
        const float x = (*positions)[i], y = (*positions)[i + 1], z = (*positions)[i + 2];
        // A NaN in the first point would stay in the box, as comparisons with it are false, and an
        // infinity would stretch the box without end.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            continue;
        Bounds::extend(bounds, QVector3D(x, y, z));
    }
    return bounds;
}

} // namespace sculptory::scene
