#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

// Geometry-only copies of binary glTF files: every material becomes the same plain grey,
// rough, non-metallic, opaque surface, and the images, textures and samplers go, with the
// image bytes of the binary chunk, so that whatever reads the copy sees untextured geometry.
// Works on the GLB container and its JSON directly; meshes, accessors and their data are
// copied unchanged.
namespace sculptory::exporting::GlbTextureStripper {

// The geometry-only form of the GLB `glb`. Fails with an "Export failed" error whose
// explanation is "GLB too small to be valid.", "Not a binary glTF (bad magic)." or "Could
// not read the glTF JSON chunk.".
core::Result<QByteArray> strip(const QByteArray& glb);

// Reads the GLB at `glbPath` and writes its geometry-only copy into the temporary folder as
// "geom-" + eight characters of a new UUID + ".glb". Returns the copy's path; the caller
// owns the file and deletes it.
core::Result<QString> stripped(const QString& glbPath);

} // namespace sculptory::exporting::GlbTextureStripper
