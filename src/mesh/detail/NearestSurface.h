#pragma once

#include "mesh/BakedMesh.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sculptory::mesh::detail {

// Nearest points on the triangles of a mesh, for query points at most `reach` from them.
// Triangles are listed in cubic buckets of edge 2 × reach over every bucket their box
// (grown by `reach`) overlaps; a triangle whose box spans many buckets is listed only in
// the buckets around sample points on it, so a sliver across the whole model costs no more
// than its area. A query then reads the one bucket it falls in.
//
// Triangles with an index past the vertices or a non-finite corner are left out.
class NearestSurface {
public:
    NearestSurface(const BakedMesh& mesh, float reach);

    // The nearest point of the surface to `point` when one lies within `reach`.
    std::optional<std::array<float, 3>> nearest(const std::array<float, 3>& point) const;

private:
    struct Entry {
        std::uint64_t bucket;
        std::uint32_t triangle;
        friend bool operator<(const Entry& a, const Entry& b)
        {
            return a.bucket != b.bucket ? a.bucket < b.bucket : a.triangle < b.triangle;
        }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::uint64_t bucketOf(const std::array<int, 3>& b) const;
    std::array<int, 3> bucketCoordinates(const std::array<float, 3>& p) const;

    const BakedMesh& m_mesh;
    float m_reach;
    float m_bucket;
    std::array<float, 3> m_origin{};
    std::vector<Entry> m_entries;
};

} // namespace sculptory::mesh::detail
