#include "render/detail/WireEdges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace sculptory;
using render::detail::wireEdges;
using scene::GeometryElement;

namespace {

std::set<std::pair<std::uint32_t, std::uint32_t>> edgeSet(const std::vector<std::uint32_t>& lines)
{
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        edges.insert(std::minmax(lines[i], lines[i + 1]));
    EXPECT_EQ(edges.size() * 2, lines.size()) << "each edge once";
    return edges;
}

// A flat n × n grid of unit quads in the x-y plane, each split into two triangles.
std::vector<float> gridPositions(int n)
{
    std::vector<float> positions;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            positions.insert(positions.end(), {float(x), float(y), 0});
    return positions;
}

std::vector<std::uint32_t> gridTriangles(int n)
{
    std::vector<std::uint32_t> triangles;
    const auto at = [n](int x, int y) { return std::uint32_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            triangles.insert(triangles.end(),
                             {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    return triangles;
}

} // namespace

TEST(WireEdges, QuadsShowTheirSidesWithoutDiagonals)
{
    const auto positions = gridPositions(2);
    const auto edges = edgeSet(wireEdges(GeometryElement::triangles(gridTriangles(2)), positions));
    EXPECT_EQ(edges.size(), 12u) << "a 2 × 2 grid has 12 quad sides";
    for (const auto& [a, b] : edges) {
        const float dx = positions[3 * b] - positions[3 * a], dy = positions[3 * b + 1] - positions[3 * a + 1];
        EXPECT_TRUE(dx == 0 || dy == 0) << "diagonal " << a << "–" << b;
    }

    // Folded along the diagonal, the two triangles are no longer a flat quad: it stays.
    std::vector<float> folded = gridPositions(1);
    folded[3 * 3 + 2] = 0.5f; // corner (1, 1) lifted: the two triangles are not one plane
    EXPECT_EQ(edgeSet(wireEdges(GeometryElement::triangles(gridTriangles(1)), folded)).size(), 5u);

    // A tetrahedron: all six edges, nothing is flat.
    const std::vector<float> tetrahedron{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<std::uint32_t> faces{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    EXPECT_EQ(edgeSet(wireEdges(GeometryElement::triangles(faces), tetrahedron)).size(), 6u);
}

TEST(WireEdges, PolygonsShowTheirSidesAndBadIndicesGiveNothing)
{
    const auto positions = gridPositions(1); // corners 0, 1 (bottom), 2, 3 (top)
    // One quad: its corner count, then its corners, in 32-bit indices.
    GeometryElement quad;
    quad.primitiveType = GeometryElement::PrimitiveType::polygon;
    quad.primitiveCount = 1;
    quad.bytesPerIndex = 4;
    const std::uint32_t data[] = {4, 0, 1, 3, 2};
    quad.data = QByteArray(reinterpret_cast<const char*>(data), sizeof data);
    const auto edges = edgeSet(wireEdges(quad, positions));
    EXPECT_EQ(edges, (std::set<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 3}, {2, 3}, {0, 2}}));

    EXPECT_TRUE(wireEdges(GeometryElement::triangles({0, 1, 9}), positions).empty());
}
