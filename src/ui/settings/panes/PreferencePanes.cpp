/*
 * Ties five pane ids to functions that build the matching widget, so a pane is constructed when
 * its factory is called rather than at registration. Each factory passes on the shared model and
 * the address of the shared search query, and the parent it is given becomes the owner of the new
 * widget.
 */
#include "ui/settings/panes/PreferencePanes.h"

#include "ui/settings/SettingsPanes.h"
#include "ui/settings/panes/AdvancedPane.h"
#include "ui/settings/panes/GeneralPane.h"
#include "ui/settings/panes/GenerationPane.h"
#include "ui/settings/panes/PerformancePane.h"
#include "ui/settings/panes/StoragePane.h"

namespace sculptory::ui::settings {

void registerPreferencePanes()
{
    setPaneFactory(Pane::general, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new GeneralPane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::generation, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new GenerationPane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::storage, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new StoragePane(context.model, &context.search, parent);
    });
    setPaneFactory(Pane::performance, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new PerformancePane(context.model, &context.search, parent);
    });
    // The id and the class differ in name here: the backend id builds the Advanced pane.
    setPaneFactory(Pane::backend, [](const PaneContext& context, QWidget* parent) -> QWidget* {
        return new AdvancedPane(context.model, &context.search, parent);
    });
}

} // namespace sculptory::ui::settings
