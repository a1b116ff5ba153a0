#include "mesh/detail/EdgeTable.h"

#include <algorithm>
#include <cassert>

namespace sculptory::mesh::detail {

EdgeTable buildEdgeTable(std::span<const std::uint32_t> indices, std::size_t vertexCount)
{
    const std::size_t cornerCount = indices.size() / 3 * 3;
    assert(cornerCount < std::size_t(UINT32_MAX));
    const auto otherEnd = [&](std::size_t corner) { return indices[corner % 3 == 2 ? corner - 2 : corner + 1]; };

    // Bucket every corner's edge under its lower vertex, corners in order...
    std::vector<std::uint32_t> bucketStart(vertexCount + 1, 0);
    for (std::size_t corner = 0; corner < cornerCount; ++corner) {
        const std::uint32_t low = std::min(indices[corner], otherEnd(corner));
        assert(std::max(indices[corner], otherEnd(corner)) < vertexCount);
        ++bucketStart[std::size_t(low) + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v)
        bucketStart[v + 1] += bucketStart[v];

    // ...as (higher vertex, corner) pairs, which sort within a bucket by edge, then by corner.
    std::vector<std::uint64_t> entries(cornerCount);
    {
        std::vector<std::uint32_t> cursor(bucketStart.begin(), bucketStart.end() - 1);
        for (std::size_t corner = 0; corner < cornerCount; ++corner) {
            const std::uint32_t a = indices[corner];
            const std::uint32_t b = otherEnd(corner);
            entries[cursor[std::min(a, b)]++] = std::uint64_t(std::max(a, b)) << 32 | std::uint64_t(corner);
        }
    }

    EdgeTable table;
    table.cornerEdge.resize(cornerCount);
    table.edgeTriangles.resize(cornerCount);
    table.edgeStart.reserve(cornerCount / 2 + 1);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const auto begin = entries.begin() + bucketStart[v];
        const auto end = entries.begin() + bucketStart[v + 1];
        if (end - begin > 1)
            std::sort(begin, end);
        std::uint64_t previousHigh = UINT64_MAX;
        for (auto it = begin; it != end; ++it) {
            const std::uint64_t high = *it >> 32;
            const auto corner = std::uint32_t(*it);
            const auto position = std::uint32_t(it - entries.begin());
            if (high != previousHigh) {
                table.edgeStart.push_back(position);
                previousHigh = high;
            }
            table.cornerEdge[corner] = std::uint32_t(table.edgeStart.size() - 1);
            table.edgeTriangles[position] = corner / 3;
        }
    }
    table.edgeStart.push_back(std::uint32_t(cornerCount));
    return table;
}

} // namespace sculptory::mesh::detail
