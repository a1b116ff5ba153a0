#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sculptory::mesh::detail {

// The undirected edges of a triangle list and the triangles on each. Edge {a, b} of
// triangle t is its edge from corner k to corner (k + 1) mod 3. Edges are numbered in
// ascending order of (min(a, b), max(a, b)); the triangles on an edge are listed in
// triangle order, a triangle that holds the edge twice (a degenerate one) twice.
//
// Built by a counting sort on the lower end of each edge, so building costs linear time
// and a few 32-bit words per corner however many faces meet at one vertex.
struct EdgeTable {
    std::vector<std::uint32_t> cornerEdge;    // per corner 3t + k: the edge from corner k to k + 1
    std::vector<std::uint32_t> edgeStart;     // per edge: first entry in edgeTriangles; one more at the end
    std::vector<std::uint32_t> edgeTriangles; // triangle numbers, grouped by edge (left empty when not asked for)

    std::size_t edgeCount() const { return edgeStart.empty() ? 0 : edgeStart.size() - 1; }
    // Number of triangles that contain the edge (1: boundary, 2: manifold, more: non-manifold).
    std::uint32_t useCount(std::uint32_t edge) const { return edgeStart[edge + 1] - edgeStart[edge]; }
    std::span<const std::uint32_t> triangles(std::uint32_t edge) const
    {
        return {edgeTriangles.data() + edgeStart[edge], useCount(edge)};
    }
};

enum class EdgeTableContents { useCounts, withTriangles };

// `indices` holds whole triangles whose indices are all below `vertexCount`; a trailing
// incomplete triangle is ignored.
EdgeTable buildEdgeTable(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                         EdgeTableContents contents = EdgeTableContents::withTriangles);

struct EdgeCounts {
    std::size_t boundary = 0;    // edges used by one triangle
    std::size_t nonManifold = 0; // edges used by more than two
};

EdgeCounts countEdges(std::span<const std::uint32_t> indices, std::size_t vertexCount);

} // namespace sculptory::mesh::detail
