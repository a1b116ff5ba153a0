#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

// Reads Wavefront OBJ files and their MTL material libraries into a scene: one node per
// object or group ("o", "g"), and one mesh for each material the object's faces use (a
// node with a child per mesh when there are several). A mesh has its own vertices: each
// distinct corner (position, texture coordinate, normal) is one vertex, shared by every
// face that repeats it. Polygons become fans of triangles; lines, points, curves and
// surfaces are skipped. Positions may carry colours ("v x y z r g b", sRGB as the tools
// that write them mean it). Texture coordinates count v from the image's top row (the file
// counts from the bottom). Normals are kept when every corner of a mesh names one.
//
// Material libraries and textures are read only from the model's folder (see ModelFolder).
// A face with an index out of range, or one using a position that is not a finite number,
// is dropped and the rest kept; a statement whose numbers cannot be read refuses the file,
// naming its line. Axes and units are the file's own.
namespace sculptory::scene::ObjReader {

core::Result<Scene> read(const QString& path);

// The same from bytes already in memory; `path` names the file in errors and locates the
// material libraries beside it.
core::Result<Scene> parse(const QByteArray& bytes, const QString& path);

} // namespace sculptory::scene::ObjReader
