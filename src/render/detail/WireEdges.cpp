/*
 * Turns a geometry element into the vertex index pairs of its wireframe lines. wireEdges() chooses
 * by primitive type: polygons give their sides directly, while triangles and strips first become a
 * plain triangle list whose edges are counted, so that diagonals inside flat quads can be left
 * out. Both paths identify an edge by a key that ignores direction and emit edges in order of
 * first appearance. Malformed indices give an empty result for the whole element, not a partial
 * one.
 */
#include "render/detail/WireEdges.h"

#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace sculptory::render::detail {

namespace {

using Edge = std::uint64_t; // the smaller index in the high half

// Sorting the ends makes both directions one key: (7, 3) and (3, 7) both give 3 in the high half
// and 7 in the low half.
Edge edgeKey(std::uint32_t a, std::uint32_t b)
{
    return a < b ? (Edge(a) << 32) | b : (Edge(b) << 32) | a;
}

// Two triangles count as one flat quad when their normals differ by less than about 1.8°.
constexpr float kFlatCosine = 0.9995f;

// The index list holds the polygons end to end, and `next` marks where the current one starts. A
// polygon 10, 11, 12, 13 gives 10-11, 11-12, 12-13 and the closing side 13-10.
std::vector<std::uint32_t> polygonEdges(const scene::GeometryElement& element, std::size_t vertexCount)
{
    const auto counts = element.polygonCounts();
    const auto indices = element.indices();
    if (!counts || !indices)
        return {};
    std::vector<std::uint32_t> lines;
    std::unordered_map<Edge, bool> seen;
    std::size_t next = 0;
    for (const std::uint32_t count : *counts) {
        // Counts that claim more indices than exist would read past the end.
        if (next + count > indices->size())
            return {};
        // A count of 0 or 1 has no side but still advances `next`. A count of 2 walks its side
        // there and back, and `seen` drops the second pass.
        for (std::uint32_t k = 0; k < count && count >= 2; ++k) {
            const std::uint32_t a = (*indices)[next + k], b = (*indices)[next + (k + 1) % count];
            if (a >= vertexCount || b >= vertexCount)
                return {};
            if (a != b && seen.emplace(edgeKey(a, b), true).second)
                lines.insert(lines.end(), {a, b});
        }
        next += count;
    }
    return lines;
}

// For a unit square split into (0, 1, 2) and (0, 2, 3), edge 0-2 is used twice, the normals agree,
// and its squared length 2 beats the sides' 1. It is dropped and the four sides remain.
std::vector<std::uint32_t> triangleEdges(const std::vector<std::uint32_t>& triangles, std::span<const float> positions)
{
    const std::size_t vertexCount = positions.size() / 3;
    const auto at = [&](std::uint32_t i) { return QVector3D(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]); };
    const std::size_t triangleCount = triangles.size() / 3;
    // Checked up front because at() reads positions without a bounds test.
    for (const std::uint32_t index : triangles)
        if (index >= vertexCount)
            return {};

    // Per edge: how many triangles use it and the first two of them.
    struct Use {
        std::uint32_t count = 0;
        std::uint32_t first = 0, second = 0;
    };
    std::unordered_map<Edge, Use> uses;
    uses.reserve(triangleCount * 2);
    std::vector<Edge> order; // first appearance, so the output does not depend on hashing
    order.reserve(triangleCount * 2);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = triangles[3 * t + k], b = triangles[3 * t + (k + 1) % 3];
            // A repeated corner makes a side of no length, which is no edge.
            if (a == b)
                continue;
            Use& use = uses[edgeKey(a, b)];
            if (use.count == 0)
                order.push_back(edgeKey(a, b));
            (use.count == 0 ? use.first : use.second) = std::uint32_t(t);
            // From the third use on, `second` is overwritten; that does no harm, since the two
            // triangles are looked up only when the count is exactly 2.
            ++use.count;
        }
    }
    const auto normalOf = [&](std::uint32_t t) {
        const QVector3D a = at(triangles[3 * t]), b = at(triangles[3 * t + 1]), c = at(triangles[3 * t + 2]);
        // A triangle without area gets a zero normal, whose dot product is 0, so its edges are
        // never taken for diagonals. Neighbours wound in opposite directions give about -1 and
        // also keep their shared edge.
        return QVector3D::crossProduct(b - a, c - a).normalized();
    };
    // Whether `edge` is the longest side of triangle `t` (ties count as longest).
    const auto longestIn = [&](Edge edge, std::uint32_t t) {
        const std::uint32_t a = std::uint32_t(edge >> 32), b = std::uint32_t(edge & 0xFFFFFFFFu);
        const float length = (at(a) - at(b)).lengthSquared();
        for (int k = 0; k < 3; ++k) {
            const QVector3D p = at(triangles[3 * t + k]), q = at(triangles[3 * t + (k + 1) % 3]);
            // The slack on squared lengths absorbs rounding, so equal sides still tie.
            if ((p - q).lengthSquared() > length * 1.0001f)
                return false;
        }
        return true;
    };

    std::vector<std::uint32_t> lines;
    lines.reserve(order.size() * 2);
    for (const Edge edge : order) {
        const Use& use = uses[edge];
        // The cheap count test comes first, and it also guarantees that both triangle numbers are
        // set.
        const bool diagonal = use.count == 2 && QVector3D::dotProduct(normalOf(use.first), normalOf(use.second)) > kFlatCosine
                              && longestIn(edge, use.first) && longestIn(edge, use.second);
        if (!diagonal)
            lines.insert(lines.end(), {std::uint32_t(edge >> 32), std::uint32_t(edge & 0xFFFFFFFFu)});
    }
    return lines;
}

} // namespace

std::vector<std::uint32_t> wireEdges(const scene::GeometryElement& element, std::span<const float> positions)
{
    using Type = scene::GeometryElement::PrimitiveType;
    switch (element.primitiveType) {
    case Type::polygon: return polygonEdges(element, positions.size() / 3);
    case Type::triangles:
    case Type::triangleStrip: {
        // May be empty when the element's indices cannot be turned into triangles; that gives no
        // lines.
        const auto triangles = element.triangleList();
        return triangles ? triangleEdges(*triangles, positions) : std::vector<std::uint32_t>{};
    }
    case Type::line:
    case Type::point: return {};
    }
    return {};
}

} // namespace sculptory::render::detail
