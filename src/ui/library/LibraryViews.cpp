/*
 * Puts a factory in the `library` view slot that builds a `LibraryView` for a given model and
 * parent.
 */
#include "ui/library/LibraryView.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installLibraryViews()
{
    viewSlots().library = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new library::LibraryView(model, parent);
    };
}

} // namespace sculptory::ui
