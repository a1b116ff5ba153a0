#pragma once

namespace sculptory::app {
class AppModel;
}
namespace sculptory::exporting {
class ExportManager;
}

namespace sculptory::ui {

// The application's one export manager, kept as a child of the application model (made with
// the file-dialog panels on first use), so every view that exports shares its busy flag and
// its last export.
exporting::ExportManager& sharedExporter(app::AppModel& model);

} // namespace sculptory::ui
