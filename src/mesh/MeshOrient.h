#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Consistent, outward winding for triangle meshes, and smooth normals of the result.
//
// Vertices are matched by exact position (-0 and +0 alike), so copies of one point split
// along texture seams count as one vertex: a piece stays connected across its seams and the
// seam copies get one normal. Distinct points stay distinct however close they are.
namespace sculptory::mesh::MeshOrient {

// Makes the winding of every connected piece consistent and turns each piece outward (a
// closed piece ends up counter-clockwise seen from outside), changing `faceIndices` in
// place (three per triangle; only the second and third index of a face are ever swapped).
// Writes one unit normal per vertex to `normals` (3 × vertexCount floats): the normalised
// sum of the area-weighted normals of the faces around the vertex's position, or
// (0, 0, 1) where that sum is zero.
//
// Orientation passes only across edges shared by exactly two faces; boundary and
// non-manifold edges end a piece. An open piece is turned by the sign of its triple-product
// sum about the origin, a flat piece through the origin keeps its winding.
//
// Vertices with a non-finite coordinate are left out of the matching and get (0, 0, 1); faces
// that use such a vertex, or an index at or past `vertexCount`, are left as they are and
// take no part in orientation or normals. Never fails.
void orientOutward(float* normals, const float* positions, std::size_t vertexCount,
                   std::uint32_t* faceIndices, std::size_t faceCount);

// The same over spans: `positions` holds three floats per vertex, `faceIndices` three
// indices per face. Returns the normals (three floats per vertex).
std::vector<float> orientOutward(std::span<const float> positions, std::span<std::uint32_t> faceIndices);

} // namespace sculptory::mesh::MeshOrient
