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
// Only the largest piece is kept, whichever road the mesh takes: of a repaired surface that
// falls apart into several closed pieces, the one enclosing the most volume (the first on a
// tie); of a remeshed one, the solid of the most cells. A triangle soup of separate objects
// thus prints as one object, never as all of them.
struct PrintReadyResult {
    BakedMesh mesh;
    // Separate pieces besides the kept one that were left out.
    std::size_t droppedPieces = 0;
};
PrintReadyResult preparePrint(BakedMesh mesh, int resolution);

// The mesh of preparePrint, for callers that do not report dropped pieces.
BakedMesh printReady(BakedMesh mesh, int resolution);

} // namespace sculptory::mesh::MeshSolidify
