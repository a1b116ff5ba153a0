#pragma once

#include "core/Result.h"
#include "mesh/BakedMesh.h"

#include <QByteArray>
#include <QString>

// Binary little-endian PLY files with one colour per vertex. The baked mesh is written as it
// is: no repair, no scaling, no change of axes (Y stays up).
namespace sculptory::exporting::PlyWriter {

// The PLY of a mesh: an ASCII header (vertex x, y, z as floats and red, green, blue, alpha as
// bytes; faces as a byte count and int indices), then 16 bytes per vertex with alpha 255 and
// 13 bytes per complete triangle. Indices are written bit for bit, unchecked.
QByteArray encode(const mesh::BakedMesh& mesh);

// Reads the model at `modelPath` and writes its PLY to `targetPath` atomically. Fails with an
// "Export failed" error; nothing is written on failure.
core::Status convert(const QString& modelPath, const QString& targetPath);

} // namespace sculptory::exporting::PlyWriter
