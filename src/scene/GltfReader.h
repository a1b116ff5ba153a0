#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QString>

// Reads glTF 2.0 files, both the JSON form (".gltf") and the binary container (".glb").
//
// The scene built is the document's default scene: the top-level "scene" value when there
// is one, otherwise scene 0. A document without a "scenes" array, or whose "scene" value is
// out of range, fails. Buffers and images referenced by relative paths are read from the
// model's own folder and the folders below it, never from elsewhere; data URIs are
// decoded; nothing is fetched from the network.
//
// What is built: every node of the scene with its transform (matrix or translation,
// rotation, scale), meshes as geometries (one element per primitive, in order; attributes
// POSITION, NORMAL, TEXCOORD_n, COLOR_0 and TANGENT as float sources; index widths kept),
// metallic-roughness materials with their textures, cameras and punctual lights.
// Skins, morph targets and animations are not read.
namespace sculptory::scene::GltfReader {

core::Result<Scene> read(const QString& path);

} // namespace sculptory::scene::GltfReader
