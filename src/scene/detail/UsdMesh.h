#pragma once

#include "scene/Geometry.h"
#include "scene/detail/UsdaParser.h"

#include <functional>
#include <string>

namespace sculptory::scene::detail {

// A USD Mesh prim as a geometry: points, faces (polygons become triangle fans; a
// left-handed mesh is turned round), normals, every texture-coordinate primvar ("st" first),
// display colour and opacity. Attributes stored per face corner or per face, or through an
// index list, give every face corner a vertex of its own. Material subsets become one
// element each, bound to `materialAt` of the subset's material path. Nothing when the
// points or faces are damaged (a corner past the points, counts that do not add up).
// `boundAbove` is the material path bound to the nearest ancestor, which holds for the mesh
// (and its subsets) when it binds none itself.
GeometryPtr readUsdMesh(const Usda::Prim& prim, const std::function<MaterialPtr(const std::string& path)>& materialAt,
                        const std::string& boundAbove = {});

} // namespace sculptory::scene::detail
