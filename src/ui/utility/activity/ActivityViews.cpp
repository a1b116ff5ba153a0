/*
 * Fills the shell's view slots with factories for the Activity views, so callers need not name the
 * widget classes. Installing only stores the functions; a widget is built when its slot is called,
 * from the arguments passed then. This has to run before a caller relies on these slots.
 */
#include "ui/utility/UtilityViews.h"

#include "ui/utility/activity/ActivityOverview.h"
#include "ui/utility/activity/ActivityToolbarButton.h"
#include "ui/utility/activity/AmbientBackdrop.h"
#include "ui/utility/activity/ExportPreviewChip.h"
#include "ui/utility/activity/ResourceGraphsView.h"

#include "app/AppModel.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

void installActivityViews()
{
    ViewSlots& views = viewSlots();
    views.activityWindow = [](app::AppModel& model, QWidget* owner) -> QWidget* {
        auto* window = new ActivityOverview(model, false, owner);
        // With an owner alone the widget would be embedded in it; the Tool flag makes it a window
        // of its own.
        window->setWindowFlag(Qt::Tool);
        return window;
    };
    views.activityButton = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new ActivityToolbarButton(model, parent);
    };
    views.exportChip = [](app::AppModel& model, QWidget* over) { new ExportChipHost(model, over); };
    views.ambientBackdrop = [](AmbientMood mood, QWidget* parent) -> QWidget* {
        // Translates the slot's mood once, at creation; a value outside the four cases becomes
        // idle.
        const auto backdropMood = [mood] {
            switch (mood) {
            case AmbientMood::idle: return AmbientBackdrop::Mood::idle;
            case AmbientMood::generating: return AmbientBackdrop::Mood::generating;
            case AmbientMood::success: return AmbientBackdrop::Mood::success;
            case AmbientMood::failure: return AmbientBackdrop::Mood::failure;
            }
            return AmbientBackdrop::Mood::idle;
        }();
        return new AmbientBackdrop(backdropMood, parent);
    };
    views.resourceGraphs = [](app::AppModel& model, QWidget* parent) -> QWidget* {
        return new ResourceGraphsView(model.systemLoad(), model.resources(), parent);
    };
}

} // namespace sculptory::ui
