#pragma once

#include <cstdint>
#include <span>

namespace sculptory::render::detail {

// Whether a triangle list bounds solid volumes seen from outside: every edge is shared by
// exactly two triangles that run along it in opposite directions (a closed, consistently
// wound surface), and each connected piece encloses a positive volume (its triangles wind
// counter-clockwise seen from outside). Such a surface shows only its front faces to a
// camera outside it: whatever ray enters a piece crosses one of its front faces before any of
// its back faces, so culling the back faces changes no pixel. Open sheets, edges shared by
// three or more triangles, mixed windings and inside-out pieces (negative volume) answer
// false, and so do flat closed pieces (two layers back to back, no volume).
//
// Vertices at the same position, to a few units in the last place of the model's largest
// coordinate, count as one, so seams that split vertices for their texture coordinates or
// normals do not open the surface; triangles with two corners at one position have no area
// and are left out. A piece that passes through itself is taken as
// it is counted (the check looks at edges and volume, not at intersections).
// `positions` holds x, y, z per vertex; `triangles` three indices each, all in range.
// Linear in the size of the mesh.
bool isClosedOutwardSurface(std::span<const std::uint32_t> triangles, std::span<const float> positions);

} // namespace sculptory::render::detail
