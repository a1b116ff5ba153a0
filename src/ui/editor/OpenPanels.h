#pragma once

class QFileDialog;
class QWidget;

namespace sculptory::app {
class AppModel;
}

// The editor's open panels. Both are window-modal over `parent`, return at once and hand
// the chosen files to the generator when the user confirms; cancelling does nothing.
namespace sculptory::ui::editor {

// Photos or a video for the composer (through the generator's intake; the run view is not
// reset).
QFileDialog* chooseImageViaPanel(app::AppModel& model, QWidget* parent);
// More photos of the same object, added as extra views.
QFileDialog* chooseViewsViaPanel(app::AppModel& model, QWidget* parent);

} // namespace sculptory::ui::editor
