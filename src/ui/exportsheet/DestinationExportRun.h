#pragma once

#include "core/GenerationJob.h"
#include "core/Result.h"
#include "export/ExportFormat.h"
#include "mesh/ModelVersions.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace sculptory::exporting {
class ExportManager;
}

// The writing behind the "3D Model" page's export button, apart from the plain export that
// the export manager does itself: a saved version copied as it is, a lighter copy made for
// this export only, and the source photo beside the written file.
namespace sculptory::ui::DestinationExportRun {

// The written file, none when the user cancelled the save panel, or the error to show.
using Outcome = core::Result<std::optional<QString>>;
using Done = std::function<void(Outcome)>;

// The lighter copy's hidden work folder in the job's versions area: ".export-simplify-"
// and eight upper-case hexadecimal digits.
QString simplifyWorkFolderName();

// Copies the version's "model.<ext>" to the destination (asking where when the preference
// says so) and records the export. Runs at once; the copy replaces an existing file only
// when it is complete.
Outcome exportVersion(exporting::ExportManager& exporter, const core::GenerationJob& job,
                      const mesh::ModelVersion& version, exporting::ExportFormat format);

// Makes a lighter copy keeping `keepRatio` of the triangles in a hidden work folder (off the
// GUI thread), without textures when `geometryOnly`, asks for the destination, writes the copy there as `format` (off the GUI
// thread; STL and 3MF made print-ready at `printResolution`), records the export and removes
// the work folder whatever the outcome. `done` runs on the GUI thread unless `context` has
// gone by then.
void exportSimplified(exporting::ExportManager& exporter, const core::GenerationJob& job,
                      exporting::ExportFormat format, float keepRatio, bool geometryOnly, int printResolution,
                      QObject* context, Done done);

// Copies the job's source photo beside `exportedFile` as "<name> source.<ext>" (numbered when
// taken). Does nothing without a photo; a failed copy is not reported.
void copySourcePhoto(const core::GenerationJob& job, const QString& exportedFile);

} // namespace sculptory::ui::DestinationExportRun
