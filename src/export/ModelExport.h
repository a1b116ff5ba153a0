#pragma once

#include "export/ExportFormat.h"
#include "export/PrintPlacement.h"

#include "core/GenerationJob.h"
#include "core/Result.h"

#include <QList>
#include <QString>

#include <optional>

// The model export road without its panels: copy the job's ready file or have a format writer
// convert its model. Blocks the calling thread (the writers remesh, bake and encode): the
// export manager calls it from a worker. Every failure is an "Export failed" error; a file
// that exists at the target is replaced only by a complete new one.
namespace sculptory::exporting::ModelExport {

// Writes `job` as `format` to `target`. `geometryOnly` strips the textures first (from the
// job's GLB, else its display model); STL and 3MF are made print-ready at `printResolution`,
// leaving out a generated model's specks, and report how many (always none for the others).
core::Result<PrintReport> write(const core::GenerationJob& job, ExportFormat format, int printResolution,
                                bool geometryOnly, const QString& target);

// Writes the saved version of `job` whose model is `versionModel` as `format` to `target`:
// the version's own file in that format when it has one ("model.glb", "model.obj" with its
// side files, …), else its model converted as `convertFile` does.
core::Result<PrintReport> writeVersion(const core::GenerationJob& job, const QString& versionModel, ExportFormat format,
                                       int printResolution, const QString& target);

// Writes the model file at `model` (any format the scene readers take) as `format` to
// `target`: a file already in that format is copied, a GLB or USDZ is written from its scene,
// and STL and 3MF are made print-ready at `printResolution` with `loosePieces`.
core::Result<PrintReport> convertFile(const QString& model, ExportFormat format, const QString& target,
                                      int printResolution, mesh::MeshSolidify::LoosePieces loosePieces);

// Writes every available job into `folder` as "name.ext" ("name 2.ext" when taken) and
// returns how many were written; stops at the first failure.
core::Result<int> writeBulk(const QList<core::GenerationJob>& jobs, ExportFormat format, int printResolution,
                            const QString& folder);

// The print resolution a ready STL was made at, from the "resolution=<n>" its 80-byte header
// carries; none when the header names none (the STL is then made anew).
std::optional<int> printReadyResolution(const QString& stlPath);

// Copies a ready OBJ with its material library and textures: the side files are named after
// the target as the OBJ writer names them, and the references inside are rewritten to match.
core::Status copyObjWithSideFiles(const QString& objPath, const QString& target);

// Loads a GLB and writes its scene as USDZ, holding the scene lock.
core::Status writeUSDZ(const QString& glbPath, const QString& target);

} // namespace sculptory::exporting::ModelExport
