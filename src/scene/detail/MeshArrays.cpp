/*
 * Cleans up the flat arrays of a parsed mesh and turns them into a geometry. The clean-up first
 * packs the usable triangles together, then removes non-finite vertices from every attribute and
 * renumbers the indices to match. Building the geometry relies on that order of calls, since it
 * checks attribute sizes but not the indices themselves.
 */
#include "scene/detail/MeshArrays.h"

#include <algorithm>
#include <cmath>

namespace sculptory::scene::detail {

std::size_t MeshArrays::dropUnusableTriangles()
{
    const std::size_t vertexCount = positions.size() / 3;
    std::vector<bool> finite(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i)
        finite[i] = std::isfinite(positions[3 * i]) && std::isfinite(positions[3 * i + 1]) && std::isfinite(positions[3 * i + 2]);
    // The range test comes first, so `finite` is never read past its end.
    const auto usable = [&](std::uint32_t index) { return index < vertexCount && finite[index]; };

    // Kept triangles move down in place; `kept` never passes `t`, so no triangle is overwritten
    // before it is read. If the second of four is bad, the third and fourth move to slots 1 and 2
    // and the result is 1.
    std::size_t kept = 0;
    const std::size_t total = triangles.size() / 3;
    for (std::size_t t = 0; t < total; ++t) {
        const std::uint32_t a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        if (!usable(a) || !usable(b) || !usable(c))
            continue;
        triangles[3 * kept] = a;
        triangles[3 * kept + 1] = b;
        triangles[3 * kept + 2] = c;
        ++kept;
    }
    triangles.resize(3 * kept);

    // Non-finite vertices leave the arrays too, so that no writer ever sees them.
    if (std::find(finite.begin(), finite.end(), false) != finite.end()) {
        std::vector<std::uint32_t> moved(vertexCount);
        std::uint32_t next = 0;
        const auto compact = [&](std::vector<float>& values, std::size_t components) {
            if (values.size() != vertexCount * components)
                return;
            std::size_t to = 0;
            for (std::size_t i = 0; i < vertexCount; ++i)
                if (finite[i])
                    for (std::size_t k = 0; k < components; ++k)
                        values[to++] = values[components * i + k];
            values.resize(to);
        };
        // With vertex 1 of four non-finite, `moved` is 0, 0, 1, 2 and triangle (0, 2, 3) becomes
        // (0, 1, 2). The 0 given to a dropped vertex is never looked up, as no kept triangle uses
        // one.
        for (std::size_t i = 0; i < vertexCount; ++i)
            moved[i] = finite[i] ? next++ : 0;
        compact(normals, 3);
        compact(colors, 4);
        compact(texcoords, 2);
        compact(positions, 3);
        for (std::uint32_t& index : triangles)
            index = moved[index];
    }
    return total - kept;
}

GeometryPtr MeshArrays::makeGeometry(const QString& name) &&
{
    if (triangles.empty())
        return nullptr;
    const std::int64_t count = vertexCount();
    using Semantic = GeometrySource::Semantic;
    auto made = std::make_shared<Geometry>();
    made->name = name;
    made->sources.push_back(GeometrySource::fromFloats(Semantic::vertex, positions, 3));
    // An attribute whose length does not fit the vertex count is left out rather than failing the
    // mesh.
    if (normals.size() == positions.size())
        made->sources.push_back(GeometrySource::fromFloats(Semantic::normal, normals, 3));
    if (texcoords.size() == std::size_t(count) * 2)
        made->sources.push_back(GeometrySource::fromFloats(Semantic::texcoord, texcoords, 2));
    if (colors.size() == std::size_t(count) * 4)
        made->sources.push_back(GeometrySource::fromFloats(Semantic::color, colors, 4));
    // 65535 vertices have 65534 as their highest index and take 2 bytes each; from 65536 on,
    // indices take 4.
    const int width = count > 0xFFFF ? 4 : 2;
    made->elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::triangles, triangles, width));
    return made;
}

// Corners 0 to 4 give (0, 1, 2), (0, 2, 3) and (0, 3, 4). Fewer than three corners add nothing,
// and writing the test as i + 1 < count keeps a count of 0 from wrapping around.
void appendFan(std::vector<std::uint32_t>& triangles, const std::uint32_t* corners, std::size_t count)
{
    for (std::size_t i = 1; i + 1 < count; ++i) {
        triangles.push_back(corners[0]); // one by one: a ranged insert costs a call per triangle
        triangles.push_back(corners[i]);
        triangles.push_back(corners[i + 1]);
    }
}

} // namespace sculptory::scene::detail
