/*
 * Numbers the undirected edges of a triangle list by grouping corners instead of hashing vertex
 * pairs. Each corner stands for the edge to the next corner. The corners are counted and placed by
 * that edge's lower vertex, each group is sorted, and one sweep opens a new edge number wherever
 * the higher vertex changes. countEdges runs the same build without triangle lists and reads only
 * the run lengths.
 */
#include "mesh/detail/EdgeTable.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace sculptory::mesh::detail {

namespace {

// Buckets hold a handful of entries (about three per vertex on a typical surface); a plain
// insertion sort beats the library sort there. Crowded buckets take the library sort.
void sortBucket(std::uint64_t* begin, std::uint64_t* end)
{
    // Each entry carries its own corner number, so no two are equal and both sorts give the same
    // order.
    if (end - begin > 32) {
        std::sort(begin, end);
        return;
    }
    for (std::uint64_t* it = begin + 1; it < end; ++it) {
        const std::uint64_t value = *it;
        std::uint64_t* hole = it;
        while (hole > begin && hole[-1] > value) {
            *hole = hole[-1];
            --hole;
        }
        *hole = value;
    }
}

} // namespace

EdgeTable buildEdgeTable(std::span<const std::uint32_t> indices, std::size_t vertexCount, EdgeTableContents contents)
{
    const std::size_t cornerCount = indices.size() / 3 * 3;
    assert(cornerCount < std::size_t(UINT32_MAX));
    // The edge from a triangle's last corner wraps to its first: corner 4 pairs with 5, corner 5
    // with 3.
    const auto otherEnd = [&](std::size_t corner) { return indices[corner % 3 == 2 ? corner - 2 : corner + 1]; };

    // Bucket every corner's edge under its lower vertex, corners in order...
    std::vector<std::uint32_t> bucketStart(vertexCount + 1, 0);
    for (std::size_t corner = 0; corner < cornerCount; ++corner) {
        const std::uint32_t low = std::min(indices[corner], otherEnd(corner));
        assert(std::max(indices[corner], otherEnd(corner)) < vertexCount);
        // Counting one slot up lets the running sum leave each bucket's start in place: counts 2,
        // 0, 1 become starts 0, 2, 2, 3.
        ++bucketStart[std::size_t(low) + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v)
        bucketStart[v + 1] += bucketStart[v];

    // ...as (higher vertex, corner) pairs, which sort within a bucket by edge, then by corner.
    const auto entries = std::make_unique_for_overwrite<std::uint64_t[]>(cornerCount);
    {
        // Placing advances these copies; the sweep below still needs the untouched starts.
        std::vector<std::uint32_t> cursor(bucketStart.begin(), bucketStart.end() - 1);
        for (std::size_t corner = 0; corner < cornerCount; ++corner) {
            const std::uint32_t a = indices[corner];
            const std::uint32_t b = otherEnd(corner);
            entries[cursor[std::min(a, b)]++] = std::uint64_t(std::max(a, b)) << 32 | std::uint64_t(corner);
        }
    }

    EdgeTable table;
    const bool withTriangles = contents == EdgeTableContents::withTriangles;
    table.cornerEdge.resize(cornerCount);
    if (withTriangles)
        table.edgeTriangles.resize(cornerCount);
    table.edgeStart.reserve(cornerCount / 2 + 1);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        std::uint64_t* begin = entries.get() + bucketStart[v];
        std::uint64_t* end = entries.get() + bucketStart[v + 1];
        sortBucket(begin, end);
        // No 32-bit vertex equals this value, so every non-empty bucket opens a new edge, keeping
        // {1, 7} and {2, 7} apart.
        std::uint64_t previousHigh = UINT64_MAX;
        for (std::uint64_t* it = begin; it != end; ++it) {
            const std::uint64_t high = *it >> 32;
            const auto corner = std::uint32_t(*it);
            const auto position = std::uint32_t(it - entries.get());
            if (high != previousHigh) {
                table.edgeStart.push_back(position);
                previousHigh = high;
            }
            table.cornerEdge[corner] = std::uint32_t(table.edgeStart.size() - 1);
            if (withTriangles)
                table.edgeTriangles[position] = corner / 3;
        }
    }
    // Closes the last edge's run; without triangles it is the only entry, giving zero edges.
    table.edgeStart.push_back(std::uint32_t(cornerCount));
    return table;
}

EdgeCounts countEdges(std::span<const std::uint32_t> indices, std::size_t vertexCount)
{
    const EdgeTable table = buildEdgeTable(indices, vertexCount, EdgeTableContents::useCounts);
    EdgeCounts counts;
    for (std::uint32_t e = 0; e < table.edgeCount(); ++e) {
        const std::uint32_t uses = table.useCount(e);
        counts.boundary += uses == 1;
        counts.nonManifold += uses > 2;
    }
    return counts;
}

} // namespace sculptory::mesh::detail
