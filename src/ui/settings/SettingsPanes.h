#pragma once

// Which view the Settings window shows for each pane. Every pane's view comes from a factory
// registered here, so a pane lives in files of its own: a pane that has not landed shows a
// plain page with its title and search words, and a later pane replaces it by registering its
// own factory (before the window is first shown).

#include "ui/settings/SettingsPane.h"

#include <functional>

class QWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class SearchQuery;

// What a pane's view is given.
struct PaneContext {
    app::AppModel& model;
    // The settings search text, trimmed, as the window passes it on (marks and row tints).
    SearchQuery& search;
    // The Shortcuts pane's own filter text, owned by the window.
    SearchQuery& shortcutFilter;
};

using PaneFactory = std::function<QWidget*(const PaneContext& context, QWidget* parent)>;

void setPaneFactory(Pane pane, PaneFactory factory);
bool hasPaneFactory(Pane pane);
// The registered factory, or the placeholder page's.
PaneFactory paneFactory(Pane pane);

// A page for a pane that is not built yet: its title, and its searchable words as rows that
// tint while the search finds them.
QWidget* makePlaceholderPane(Pane pane, const PaneContext& context, QWidget* parent);

} // namespace sculptory::ui::settings
