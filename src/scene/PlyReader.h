#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

// Reads PLY files (text, binary little- and big-endian) into a scene of one mesh: vertex
// positions, normals, colours (8-bit, 16-bit or float; sRGB like the files that write them)
// and texture coordinates, and the faces (polygons as fans of triangles; triangle strips as
// triangles). A texture named by a "TextureFile" comment is read from the model's folder.
// Every count the header declares is checked against what the file's size can hold before
// anything is allocated. A face with an index out of range, or one using a position that
// is not a finite number, is dropped; the rest of the mesh is kept. Axes and units are the
// file's own.
namespace sculptory::scene::PlyReader {

core::Result<Scene> read(const QString& path);

// The same from bytes already in memory; `path` names the file in errors and locates a
// texture beside it.
core::Result<Scene> parse(const QByteArray& bytes, const QString& path);

} // namespace sculptory::scene::PlyReader
