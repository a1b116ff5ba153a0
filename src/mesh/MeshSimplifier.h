#pragma once

#include "scene/Geometry.h"

#include <cstddef>

namespace sculptory::mesh {

// The one call into meshoptimizer's edge-collapse simplifier, with its option flags fixed
// at none (borders are not locked). Arguments as meshopt_simplify takes them; returns the
// number of indices written to `destination`, which must hold `indexCount` indices.
std::size_t moshim_simplify(unsigned int* destination, const unsigned int* indices, std::size_t indexCount,
                            const float* positions, std::size_t vertexCount, std::size_t positionStride,
                            std::size_t targetIndexCount, float targetError, float* resultError);

// Fewer triangles for one geometry; every vertex attribute stays as it is.
namespace MeshSimplifier {

// The index count a simplification of `indexCount` indices aims for: the keep ratio times
// the count (in 32-bit floats, truncated), rounded down to whole triangles, at least one
// triangle. 30000 indices at 0.5 give 15000; 9 at 0.5 give 3.
std::size_t targetIndexCount(std::size_t indexCount, float ratio);

// Simplifies `geometry` towards `ratio` of its indices within `targetError` (relative to the
// mesh extent, as meshoptimizer measures it).
//
// Vertices equal in position and in every attribute but normals and tangents are welded
// first, so a mesh split per face (as STL and many PLY files load) simplifies like the
// connected surface it is, while texture and colour seams stay.
//
// - A ratio not strictly between 0 and 1 (NaN included) gives back `geometry` itself.
// - A new geometry when the simplifier's answer is accepted: the same sources (sharing their
//   bytes, uncompacted: vertices no triangle uses any more stay), one triangles element with
//   32-bit indices, the same materials and name.
// - Null when the geometry is not of the supported kind (exactly one triangles element with
//   2- or 4-byte indices inside the vertex range, a 32-bit float vertex source of at least
//   three components whose data fits its layout) or the answer has fewer than 3 indices or
//   more than the input, or a source other than normals and tangents does not hold exactly
//   one well-formed vector per vertex.
//
// Never changes `geometry`; touches no shared state.
scene::GeometryPtr simplify(const scene::GeometryPtr& geometry, float ratio, float targetError);

// The geometry with only the vertices its triangles use: triangles reordered for the vertex
// cache, vertices renumbered in the order they are first used (for fetch), every source
// packed. Null when the geometry is not one triangles element whose indices lie inside its
// vertices, or a source does not hold exactly one well-formed vector per vertex.
scene::GeometryPtr compacted(const scene::GeometryPtr& geometry);

} // namespace MeshSimplifier

} // namespace sculptory::mesh
