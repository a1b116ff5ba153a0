#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QString>

// Reads the model formats our own readers don't (whatever else the import library knows;
// SceneReader sends 3MF to ThreeMfReader, but this reader still reads it when asked) into a
// scene. Faces are triangulated; positions, normals,
// texture coordinates and vertex colours are kept; units are the file's own. 3MF, Z up by
// the format's definition, is turned to the scene's Y up; other axes are the file's own.
// Texture files are read only from the model's own folder and the folders below it.
//
// The library has crashed, hung and exhausted memory on damaged files, so it parses only in
// a forked child process with a time and memory limit, which hands back what it read; the
// file is parsed once. A failure says what went wrong in plain words.
namespace sculptory::scene::AssimpReader {

core::Result<Scene> read(const QString& path);

} // namespace sculptory::scene::AssimpReader
