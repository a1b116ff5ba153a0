#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

// Writes a scene as a USDZ package: one USD text layer ("model.usda") with the node tree,
// meshes (positions, normals, texture-coordinate sets, vertex colours), UsdPreviewSurface
// materials and their images, in an uncompressed ZIP whose file data start on 64-byte
// boundaries. Y is up, one unit is one metre. Lights and cameras are not written.
namespace sculptory::scene::UsdzWriter {

// The package's bytes.
QByteArray package(const Scene& scene);

// Writes the package to `path` atomically. On failure the returned error's explanation says
// why; an existing file at `path` is left as it was.
core::Status write(const Scene& scene, const QString& path);

} // namespace sculptory::scene::UsdzWriter
