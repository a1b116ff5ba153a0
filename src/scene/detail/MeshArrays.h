#pragma once

#include "scene/Geometry.h"

#include <QString>

#include <cstdint>
#include <vector>

// The flat arrays our own readers fill while they parse, turned into one geometry at the
// end. What every reader of this module guarantees is enforced here once: a triangle that
// uses a vertex past the vertex count, or a vertex whose position is not a finite number,
// is dropped (the triangle only, never the rest of the mesh).
namespace sculptory::scene::detail {

struct MeshArrays {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex, or empty
    std::vector<float> colors;    // 4 per vertex (linear RGBA), or empty
    std::vector<float> texcoords; // 2 per vertex (v = 0 at the image's top row), or empty
    std::vector<std::uint32_t> triangles; // 3 per triangle

    std::int64_t vertexCount() const { return std::int64_t(positions.size() / 3); }

    // Drops the triangles that are out of range or touch a non-finite position, and the
    // non-finite vertices themselves; returns how many triangles were dropped.
    std::size_t dropUnusableTriangles();

    // The geometry (sources of the kept attributes, one triangles element with the
    // narrowest index width), or null when no triangle is left. Call
    // dropUnusableTriangles() first.
    GeometryPtr makeGeometry(const QString& name) &&;
};

// Appends the triangles of a polygon given by its corner indices, as a fan around the
// first corner (the polygons of the plain formats are convex in practice).
void appendFan(std::vector<std::uint32_t>& triangles, const std::uint32_t* corners, std::size_t count);

} // namespace sculptory::scene::detail
