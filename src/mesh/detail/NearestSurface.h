#pragma once

#include "mesh/BakedMesh.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sculptory::mesh::detail {

// Nearest points on the triangles of a mesh, for query points at most `reach` from them.
// Triangles are listed in cubic buckets (edge 2 × reach, larger for a model so wide that the
// buckets would not fit a dense grid) over every bucket their box (grown by `reach`)
// overlaps; a triangle whose box spans many buckets is listed only in the buckets around
// sample points on it, so a sliver across the whole model costs no more than its area. A
// query then reads the one bucket it falls in. Each bucket lists its triangles in index
// order, so the answer never depends on how the lists were built; they are built on all
// cores, and queries may run on several threads at once.
//
// Triangles with an index past the vertices or a non-finite corner are left out.
class NearestSurface {
public:
    NearestSurface(const BakedMesh& mesh, float reach);

    // The nearest point of the surface to `point` when one lies within `reach`; on a tie,
    // the point on the triangle that comes last.
    std::optional<std::array<float, 3>> nearest(const std::array<float, 3>& point) const;

private:
    std::uint32_t bucketOf(const std::array<float, 3>& p) const;
    std::array<int, 3> bucketCoordinates(const std::array<float, 3>& p) const;
    // Every bucket triangle `t` is listed in, without repeats, appended to `out`.
    void bucketsOfTriangle(std::size_t t, std::vector<std::uint32_t>& out) const;

    const BakedMesh& m_mesh;
    float m_reach;
    float m_bucket = 0.0f;
    std::array<float, 3> m_origin{};
    std::array<int, 3> m_buckets{}; // along x, y and z
    // The triangles of bucket b are m_triangles[m_first[b]] up to, not including,
    // m_triangles[m_first[b + 1]].
    std::vector<std::size_t> m_first;
    std::vector<std::uint32_t> m_triangles;
    // Every triangle's bounding sphere: centre and radius.
    std::vector<std::array<float, 4>> m_bounds;
};

} // namespace sculptory::mesh::detail
