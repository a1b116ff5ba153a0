#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QString>

// Reads the model formats that are neither glTF nor USD (OBJ with its MTL and textures,
// STL, PLY, 3MF and whatever else the import library knows) into a scene. Faces are
// triangulated; positions, normals, texture coordinates and vertex colours are kept; units
// and axes are the file's own. Texture files are read only from the model's own folder and
// the folders below it.
namespace sculptory::scene::AssimpReader {

core::Result<Scene> read(const QString& path);

} // namespace sculptory::scene::AssimpReader
