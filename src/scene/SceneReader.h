#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QString>

// The one entry for loading any model file into a scene, chosen by the lower-cased file
// extension: "glb" and "gltf" go to the glTF reader, "usdz", "usda", "usd" and "usdc" to the USDZ
// reader, "stl", "ply", "obj" and "3mf" to our own readers of those formats, everything else
// to the import library.
namespace sculptory::scene::SceneReader {

enum class Format { gltf, usd, stl, ply, obj, threeMf, other };

Format formatForPath(const QString& path);

core::Result<Scene> read(const QString& path);

// The reason a reader gave for not reading a file ("its USD layer is in the binary form…"),
// without the file's name, for callers that word the error themselves; the whole
// explanation when the error did not come from a reader.
QString reasonOf(const core::AppError& error);

} // namespace sculptory::scene::SceneReader
