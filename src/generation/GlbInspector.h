#pragma once

#include "core/GenerationEnums.h"
#include "core/MeshStats.h"

#include <QString>

#include <cstdint>
#include <optional>

// Measures a binary glTF without loading it as a scene: only the 20-byte header and the
// JSON chunk are read, plus the first bytes of each embedded image for its size. Safe on
// any thread; never throws. Callers on the GUI thread run it in the background, since a
// model may lie on a slow drive.
namespace sculptory::generation::GlbInspector {

// Triangles of every triangle-list primitive, counted from its index accessor, else from
// its POSITION accessor; none when the file is no GLB or holds no triangle.
std::optional<std::int64_t> triangleCount(const QString& path);

// Whether the GLB declares images or textures; false when it cannot be read.
bool hasTexture(const QString& path);

// The longest side in pixels of any image the GLB holds or names; none when it has no image
// or no image's size can be read.
std::optional<int> largestTextureSide(const QString& path);

// Triangles, texture side and file size of the GLB. The texture side is the real one; for
// an image whose size cannot be read, the side the preset bakes (1024 for fast, else 2048).
// None when the file size or the triangle count cannot be read.
std::optional<core::MeshStats> stats(const QString& glbPath, core::GenerationPreset preset);

} // namespace sculptory::generation::GlbInspector
