#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QByteArray>
#include <QString>

// Writes a scene as binary glTF 2.0 (".glb"): the node tree with its transforms, every
// geometry's positions, normals, texture-coordinate sets and vertex colours (all read as
// 32-bit floats), its triangles (strips and polygons turned into triangles; lines and points
// are left out), and metallic-roughness materials (base colour or base colour image with its
// tint, metalness and roughness numbers, double-sidedness). Images are embedded as PNG or
// JPEG. Lights, cameras and shader modifiers are not written. Y is up, one unit is one metre.
namespace sculptory::scene::GlbWriter {

// The file's bytes.
QByteArray package(const Scene& scene);

// Writes the file to `path` atomically. On failure the returned error's explanation says
// why; an existing file at `path` is left as it was.
core::Status write(const Scene& scene, const QString& path);

} // namespace sculptory::scene::GlbWriter
