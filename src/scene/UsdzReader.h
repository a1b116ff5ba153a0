#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QString>

// Reads USDZ packages (and plain ".usda"/".usd" text layers) whose layer is USD in its
// text form: transforms, meshes with normals, texture coordinates and vertex colours,
// UsdPreviewSurface materials with their textures inside the package. A package whose
// layer is binary ("usdc", as other tools write it) fails with a "can't be read" error.
namespace sculptory::scene::UsdzReader {

core::Result<Scene> read(const QString& path);

} // namespace sculptory::scene::UsdzReader
