#pragma once

#include "scene/GeometryElement.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sculptory::render::detail {

// The edges the wireframe look draws for one element, as pairs of vertex indices (GL_LINES),
// each edge once: the sides of every polygon of a polygon element; of a triangle mesh, every
// triangle edge except the diagonals that split a flat quad in two (an edge shared by exactly
// two triangles lying in one plane, longest in both), so that a quad mesh shows its quads.
// `positions` holds x, y, z per vertex. Nothing for lines and points, or when an index names
// a vertex that does not exist.
std::vector<std::uint32_t> wireEdges(const scene::GeometryElement& element, std::span<const float> positions);

} // namespace sculptory::render::detail
