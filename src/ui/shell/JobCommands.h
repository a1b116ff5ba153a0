#pragma once

// What can be done with one job of the history from anywhere in the window: the sidebar's
// and the Library's job menus, the Activity window's rows.

#include "mesh/ModelVersions.h"

#include <functional>
#include <optional>

class QWidget;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::core {
class AppError;
struct GenerationJob;
}
namespace sculptory::exporting {
class ExportManager;
enum class ExportFormat;
}

namespace sculptory::ui::JobCommands {

// The window's export service: one for the whole application (a child of the model, made
// on first use), so every export shows in the same activity and chip.
exporting::ExportManager& exporter(app::AppModel& model);

// The saved version the project shows (`AppModel::chosenVersion`), while it is still one of
// the job's versions.
std::optional<mesh::ModelVersion> chosenVersion(const app::AppModel& model, const core::GenerationJob& job);

// Exports the project in one format, as it shows: its chosen version, else the job's model.
// A model format is written by the export service (print formats at the chosen print
// quality), "image" renders a still, "video" opens the turntable sheet over `window` (or the
// export sheet's clip page). A failure goes to `onError`.
void exportFormat(app::AppModel& model, const core::GenerationJob& job, exporting::ExportFormat format,
                  const std::function<void(const core::AppError&)>& onError, QWidget* window);

// Loads the job's photo and settings back into the composer and starts a run (the composer
// may still ask first). When the photo cannot be read again the composer says why and no run
// starts. Returns whether the run was asked for.
bool retry(app::AppModel& model, const core::GenerationJob& job);

// Loads the job's photo and settings into the composer without starting, and shows the editor.
// Returns false (the composer says why) when the photo cannot be read again.
bool generateAgain(app::AppModel& model, const core::GenerationJob& job);

} // namespace sculptory::ui::JobCommands
