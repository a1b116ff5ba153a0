// The editor area's views in the window frame's table.

#include "ui/editor/EditorView.h"
#include "ui/editor/EmptyDropView.h"
#include "ui/editor/OpenPanels.h"
#include "ui/editor/ReadyView.h"
#include "ui/shell/ViewSlots.h"

#include <QFileDialog>

namespace sculptory::ui {

// Registers ready-made factories only; no widget exists until a caller runs an entry with its own
// model and parent. Until this has run, these four entries keep whatever the table held before.
void installEditorViews()
{
    ViewSlots& table = viewSlots();
    table.editor = [](app::AppModel& model, QWidget* parent) -> QWidget* { return new editor::EditorView(model, parent); };
    table.emptyDrop = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new editor::EmptyDropView(model, parent);
    };
    table.setupPage = [](app::AppModel& model, QWidget* parent) -> QWidget* { return new editor::ReadyView(model, parent); };
    // Returns the chooser itself rather than a pane, opened over the window passed in.
    table.choosePhotos = [](app::AppModel& model, QWidget* window) -> QDialog* {
        return editor::chooseImageViaPanel(model, window);
    };
}

} // namespace sculptory::ui
