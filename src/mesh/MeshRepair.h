#pragma once

#include "mesh/BakedMesh.h"

#include <cstddef>

// The topology toolbox of the print-ready pipeline: weld coincident vertices, drop faulty
// triangles, strip sheets hanging off the surface, make the winding consistent and cap
// holes. Every operation works on vertex identities (indices), except welding, the only one
// that compares positions; none moves a surviving vertex or changes its colour. Only welding
// (and the operations that begin with it) removes vertices; hole closing adds one per loop.
//
// Pure functions of their input: no state, no errors, safe on any thread. Meshes with fewer
// than 3 indices come back unchanged (counts as 0). Adjacency lives in flat, sorted edge
// tables; flood fills use explicit stacks.
namespace sculptory::mesh::MeshRepair {

// Merges vertices at the same point: two vertices are one when their coordinates, each
// scaled by 1000000 and rounded (halves away from zero), are equal, whatever their colour.
// The first vertex seen at a point represents it, so surviving vertices keep their order.
// Vertices with a non-finite coordinate are dropped with every triangle that uses them.
// Returns the mesh unchanged when nothing was merged or dropped.
BakedMesh welding(BakedMesh mesh);

// Number of distinct edges used by exactly one triangle, and by more than two. Neither welds
// first: they count the indices as they stand.
std::size_t boundaryEdgeCount(const BakedMesh& mesh);
std::size_t nonManifoldEdgeCount(const BakedMesh& mesh);

// Welds, then drops triangles with two equal indices and repeats of a face (the same three
// vertices in any order or winding); the first occurrence of a face stays.
BakedMesh deduplicatingFaces(BakedMesh mesh);

// Welds, then repeatedly removes open sheets and fins that hang on the surface along
// non-manifold edges (at most 12 rounds), always keeping the piece of greatest area.
BakedMesh strippingInternalGeometry(BakedMesh mesh);

// Deduplicates, then winds every connected piece consistently (orientation passes across
// edges of exactly two triangles) and turns each piece so its signed volume is positive.
BakedMesh unifyingWinding(BakedMesh mesh);

// Deduplicates, strips and unifies the winding, then fills every closed boundary loop with
// a fan around a new centre vertex (the loop's mean position and truncated mean colour),
// wound like the triangles around the hole. A loop that passes a vertex twice is split
// there and each part fanned. Boundaries that cannot be walked back to their start stay open.
BakedMesh closingHoles(BakedMesh mesh);

// Drops every triangle that has an edge used by more than two triangles, in one pass.
BakedMesh removingNonManifoldFaces(BakedMesh mesh);

} // namespace sculptory::mesh::MeshRepair
