#pragma once

#include "core/Result.h"
#include "export/PrintPlacement.h"
#include "mesh/BakedMesh.h"

#include <QByteArray>
#include <QString>

// Binary STL files ready for a slicer: the model made watertight and placed on the print
// bed in millimetres (see PrintPlacement).
namespace sculptory::exporting::StlWriter {

// The binary STL of an already print-ready mesh: 80 zero bytes, the triangle count, then
// per triangle its unit normal (0, 0, 1 where the area is zero), three placed corners and
// two zero bytes, all little-endian. Triangles with an index past the vertices are left out
// and the count says how many were written.
QByteArray encode(const mesh::BakedMesh& printReadyMesh);

// Reads the model at `modelPath`, makes it print-ready at `resolution`, places it and writes
// the STL to `targetPath` atomically. Fails with an "Export failed" error (the model could
// not be read, or the file not written), or with the no-mesh error when no triangle is left
// to write (the model encloses no volume); nothing is written on failure.
// `loosePieces` says whether specks are left out (generated models) or every piece stays
// (opened models, the default); the report says how many were left out.
core::Result<PrintReport> convert(const QString& modelPath, const QString& targetPath, int resolution,
                                  mesh::MeshSolidify::LoosePieces loosePieces = mesh::MeshSolidify::LoosePieces::keepAll);

} // namespace sculptory::exporting::StlWriter
