#pragma once

// The menu of everything that can be done with one job of the Library: the card's context
// menu and its "More" menu. Its items follow the job's status, whether it was imported,
// whether its folder is there and whether the card belongs to a larger selection.

#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "core/WorkspaceConfig.h"

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace sculptory::exporting {
enum class ExportFormat;
}

namespace sculptory::ui::library {

class LibraryState;

struct JobMenuActions {
    std::function<void()> rename;
    std::function<void()> remove;
    std::function<void(exporting::ExportFormat)> bulkExport;
    std::function<void()> bulkDelete;
    std::function<void(const core::AppError&)> error;
    // Selects the job's folder in the file manager.
    std::function<void(const QString& path)> reveal;
    // Asks where to save a file; empty when cancelled.
    std::function<QString(const QString& title, const QString& suggestedName, const QString& filter)> chooseSaveFile;
};

// A new menu (owned by `parent`) for `job`.
QMenu* buildJobMenu(LibraryState& state, const core::GenerationJob& job, JobMenuActions actions, QWidget* parent);

// The single-job commands of the menu, also used by the hover "Export…" button.
namespace JobCommands {
// Exports the job in one format: clips open the export sheet, stills render a PNG, model
// formats are written by the export service.
void exportFormat(LibraryState& state, const core::GenerationJob& job, exporting::ExportFormat format,
                  const std::function<void(const core::AppError&)>& onError);
void copyImage(LibraryState& state, const core::GenerationJob& job, const std::function<void(const core::AppError&)>& onError);
// Writes the job as a project archive at `destination`, off the GUI thread.
void exportProject(const core::GenerationJob& job, const QString& destination,
                   const std::function<void(const core::AppError&)>& onError);
// Writes a ZIP of the job's logs ("config.json", "logs.txt", "events.jsonl") and a
// "diagnostics.txt" of `summary` and the job at `destination`, off the GUI thread; then
// `onWritten` with the file (to show it in the file manager), or `onError`. The files are
// read only from a job folder inside the jobs folder of `workspace`.
void exportLogs(const core::GenerationJob& job, const QString& summary,
                const std::optional<core::WorkspaceConfig>& workspace, const QString& destination,
                const std::function<void(const QString& path)>& onWritten,
                const std::function<void(const core::AppError&)>& onError);
} // namespace JobCommands

} // namespace sculptory::ui::library
