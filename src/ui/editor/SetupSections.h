#pragma once

class QWidget;

namespace sculptory::app {
class AppModel;
}

// The two small cards at the top of the setup page's action column.
namespace sculptory::ui::editor::SetupSections {

// "Photos" with the count, "Add…" for more views of the same object, and a note.
QWidget* photosSection(app::AppModel& model, int photoCount, bool photoScan, QWidget* parent);
// "Subject": the state of the main photo's cutout and its actions.
QWidget* subjectSection(app::AppModel& model, bool photoScan, QWidget* parent);

} // namespace sculptory::ui::editor::SetupSections
