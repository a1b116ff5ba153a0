#pragma once

#include "core/Result.h"

#include <QString>

namespace sculptory::scene {
class Scene;
}

// Turns a generated GLB into the USDZ the viewer prefers: every mesh rebuilt with smooth
// normals over welded positions and its triangles turned outward, every material made
// opaque and freed of shader modifiers.
namespace sculptory::exporting::USDZConverter {

// Converts the GLB at `glbPath` into a USDZ at `usdzPath`: the GLB is read first, then the
// scene access lock is held for the rest. The glTF reader's error passes through unchanged; a
// failed write gives the "Export failed" error "USDZ conversion failed for <GLB file name>: "
// followed by the writer's reason. Nothing is written when the GLB cannot be read.
core::Status convert(const QString& glbPath, const QString& usdzPath);

// The scene step of `convert`, for a scene already loaded (the caller holds the lock).
// A geometry that cannot be rebuilt (no float positions, a triangles element that does not
// read, or no triangle at all) keeps its old geometry; its materials are still changed.
// Rebuilt geometries keep their texture-coordinate sets and vertex colours, take new
// normals and drop old normals and tangents; faces that touch a non-finite position are
// dropped and such positions written as 0.
void prepareScene(scene::Scene& scene);

} // namespace sculptory::exporting::USDZConverter
