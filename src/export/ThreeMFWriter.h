#pragma once

#include "core/Result.h"
#include "export/PrintPlacement.h"
#include "mesh/BakedMesh.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// 3MF packages ready for a slicer: the same watertight, placed mesh as the STL writer, in
// millimetres, with one colour per triangle from a palette of at most 1,728 colours (12
// levels per channel), each a base material.
namespace sculptory::exporting::ThreeMFWriter {

// A colour channel reduced to the nearest of the 12 palette levels 0, 23, 46, 70, 93, 116,
// 139, 162, 185, 209, 232 and 255.
std::uint8_t quantise(std::uint8_t value);

// The 3MF package (a ZIP of "[Content_Types].xml", "_rels/.rels" and "3D/3dmodel.model") of
// an already print-ready mesh, placed for the bed. Each triangle takes the palette colour of
// its corners' mean colour. Triangles with an index past the vertices are left out. Fails
// with "The model has no mesh to export." when no triangle is left: a 3MF object needs
// triangles and a base material to name.
core::Result<QByteArray> encode(const mesh::BakedMesh& printReadyMesh);

// Reads the model at `modelPath`, makes it print-ready at `resolution` and writes its 3MF to
// `targetPath` atomically. Fails with an "Export failed" error; nothing is written on failure.
// `loosePieces` says whether specks are left out (generated models) or every piece stays
// (opened models, the default); the report says how many were left out.
core::Result<PrintReport> convert(const QString& modelPath, const QString& targetPath, int resolution,
                                  mesh::MeshSolidify::LoosePieces loosePieces = mesh::MeshSolidify::LoosePieces::keepAll);

} // namespace sculptory::exporting::ThreeMFWriter
