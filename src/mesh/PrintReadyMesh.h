#pragma once

#include "mesh/BakedMesh.h"

// Turns a baked mesh into one closed, manifold, outward-wound solid that a slicer accepts.
namespace sculptory::mesh::MeshSolidify {

// Surfaces with at most this many open edges (after welding) are first repaired in place.
inline constexpr std::size_t kRepairableOpenEdges = 2000;
// The remesh never works on a coarser grid than this many cells along the largest extent.
inline constexpr int kMinimumResolution = 64;

// First tries to repair the surface in place (weld, strip, cap holes, drop non-manifold
// faces, at most six rounds), which keeps its vertices with their positions and colours.
// When the welded surface has more than 2000 open edges, or the repair does not end closed
// and manifold, the shape is rebuilt as a voxel solid of `resolution` cells (at least 64)
// along its largest extent, which turns every vertex grey (200, 200, 200). Either way the
// result is wound outward. A repair that closes the surface without enclosing a volume (a
// flat or line-like input) goes on to the remesh. When no solid can be built, the
// hole-closed input comes back, oriented, even if it is still open; when what would come
// back encloses no volume at all, or the triangles lie in one plane or on one
// line (one triangle, coplanar faces, collinear slivers), an empty mesh comes back, which the writers refuse as having no mesh to export.
//
// What becomes of the separate pieces of a model. The pieces of an opened model, or of a
// generated one that is meant to come in parts (a spider's legs, a chess set), are its
// parts and all stay. A generated model can also carry floating specks, bits of noise the
// engine left around it that no slicer should print. The share is small enough that small
// real parts stay (a spider's eyes measure 2.4 % of it).
enum class LoosePieces {
    keepAll,    // every piece stays
    dropSpecks, // pieces narrower than kSpeckFraction of the model are left out
};
// A speck's longest side is shorter than this share of the model's largest extent.
inline constexpr double kSpeckFraction = 0.02;

// With `dropSpecks`, a piece whose bounding box's longest side is shorter than 2 % of the
// model's largest extent is left out, whichever road the mesh takes; the widest piece always
// stays. Nothing else is ever dropped.
struct PrintReadyResult {
    BakedMesh mesh;
    // Specks that were left out.
    std::size_t droppedPieces = 0;
};
PrintReadyResult preparePrint(BakedMesh mesh, int resolution, LoosePieces loosePieces);

// The mesh of preparePrint with every piece kept.
BakedMesh printReady(BakedMesh mesh, int resolution);

} // namespace sculptory::mesh::MeshSolidify
