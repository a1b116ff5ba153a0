#pragma once

#include "scene/GeometryElement.h"
#include "scene/GeometrySource.h"
#include "scene/Material.h"

#include <QString>
#include <QVector3D>

#include <memory>
#include <optional>
#include <vector>

namespace sculptory::scene {

// A mesh: vertex sources, primitive elements and materials, as SceneKit's geometry. Every
// source describes the same vertices (source i's vector k belongs to vertex k), and the
// elements index into them. Element i is drawn with material i modulo the material count;
// a geometry without materials is drawn with a default white material.
//
// Geometries are shared by reference (`std::shared_ptr<Geometry>`): nodes that show the
// same mesh point at one geometry, each with its own transform.
//
// What the readers guarantee: every source's layout lies inside its data, every source
// has the vertex count, and every element's indices are below it. Geometries made in code
// may break that, so code that reads outside input checks before it indexes.
struct Geometry {
    QString name;
    std::vector<GeometrySource> sources;
    std::vector<GeometryElement> elements;
    std::vector<MaterialPtr> materials;

    // The first source with `semantic`, or null.
    const GeometrySource* firstSource(GeometrySource::Semantic semantic) const;
    // Every source with `semantic`, in order (texture-coordinate sets 0, 1, …).
    std::vector<const GeometrySource*> sourcesWith(GeometrySource::Semantic semantic) const;
    // The material element `elementIndex` is drawn with, or null when there is none.
    MaterialPtr materialForElement(std::size_t elementIndex) const;

    // The number of vertices: the vector count of the first vertex source (0 without one).
    std::int64_t vertexCount() const;

    // Local-space bounds of the finite positions of the first vertex source, or nothing
    // when there are none.
    struct Bounds {
        QVector3D min;
        QVector3D max;

        // Grows `bounds` (made when empty) to take in `point`.
        static void extend(std::optional<Bounds>& bounds, const QVector3D& point);
    };
    std::optional<Bounds> boundingBox() const;
};

using GeometryPtr = std::shared_ptr<Geometry>;

} // namespace sculptory::scene
