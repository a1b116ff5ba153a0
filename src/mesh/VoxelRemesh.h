#pragma once

#include "mesh/BakedMesh.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sculptory::mesh::MeshSolidify {

// Settings of the voxel solidify remesh.
struct Options {
    // Grid cells along the model's largest extent, margin not counted.
    int resolution = 64;
    // Passes of shell thickening and of erosion, and the radius of the cube closing, in
    // cells; the grid keeps closeRadius + 2 empty cells of margin around the model.
    int closeRadius = 2;
    // Passes of Laplacian smoothing of the result, and how far (0 to 1) each pass moves a
    // vertex toward the mean of its neighbours.
    int smoothPasses = 10;
    float smoothStrength = 0.5f;
    // Whether the smoothed vertices then move onto the input surface near them, so that the
    // solid is as large as the input rather than wrapped around it.
    bool settleOnInput = true;
    // Separate solid pieces whose longest side is shorter than this share of the model's
    // largest extent are specks, and are cleared (the widest piece always stays); 0 keeps
    // every piece, as a model made of several parts needs.
    double speckFraction = 0.0;
    // Largest allowed nx × ny × nz. The grids take one byte per cell, so this bounds the
    // memory of the remesh; a grid that would be larger gets coarser cells.
    std::int64_t maxVoxels = 48'000'000;
};

// Rebuilds a broken surface (holes, loose fragments, self-intersections, inside-out
// patches) as one closed solid: the triangles are sampled into a voxel grid, the shell is
// thickened so that gaps narrower than about 2 × closeRadius cells close, everything the
// outside cannot reach is filled, the shell is shrunk back and cleaned up (specks go, see
// Options::speckFraction), and the exposed faces of the solid are wrapped in triangles,
// smoothed and settled onto the input surface wherever the solid behind it is thick (see
// Options::settleOnInput).
//
// The result is watertight, manifold and wound counter-clockwise seen from outside; every
// vertex is coloured (200, 200, 200). Detail is limited by the grid. Vertices that are not
// finite and triangles that use them or an index past the vertices are ignored. Gives
// nothing when the input has fewer than 3 vertices or indices, no finite extent greater
// than zero, or too little solid to wrap. `droppedPieces`, when given, receives how many
// specks were left out.
std::optional<BakedMesh> makeSolid(const BakedMesh& mesh, const Options& options,
                                   std::size_t* droppedPieces = nullptr);

} // namespace sculptory::mesh::MeshSolidify
