// Hands the window frame the Settings window, and registers the panes this area builds.

#include "app/AppModel.h"
#include "ui/settings/LicencesPane.h"
#include "ui/settings/SettingsPanes.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/ShortcutsPane.h"
#include "ui/settings/engines/EnginesPane.h"
#include "ui/settings/panes/PreferencePanes.h"
#include "ui/shell/ViewSlots.h"

namespace sculptory::ui {

namespace settings {

// Each factory is only stored here and runs later, when a pane's view is asked for. The context
// holds references, so the pointers handed to the panes lead to the window's own query objects,
// which have to outlive the panes.
void registerSettingsPanes()
{
    setPaneFactory(Pane::models, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new EnginesPane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::licence, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new LicencesPane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::shortcuts, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new ShortcutsPane(context.model.shortcuts(), &context.search, &context.shortcutFilter, parent);
    });
    // Runs last, and setPaneFactory replaces an earlier entry, so a pane registered in there as
    // well would win over the ones above.
    registerPreferencePanes();
}

} // namespace settings

void installSettingsViews()
{
    settings::registerSettingsPanes();
    viewSlots().settingsWindow = [](app::AppModel& model, QWidget*) -> QWidget* {
        // The offered parent is ignored: with none, Settings is a top-level window, and no parent
        // object deletes it.
        return new settings::SettingsWindow(model, nullptr);
    };
}

} // namespace sculptory::ui
