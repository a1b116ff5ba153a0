#pragma once

// The Shortcuts pane: every rebindable command and fixed shortcut by section, filtered by the
// pane's own search text; each command records a new combination, marks a change and offers
// Reset; the footer counts the changes and restores the defaults.

#include "core/ShortcutCommand.h"
#include "core/ShortcutProblem.h"

#include <QWidget>

#include <optional>
#include <utility>

class QAbstractButton;
class QVBoxLayout;

class QScrollArea;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::core {
class KeyboardShortcutStore;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::windows {
class ShortcutRecorder;
}

namespace sculptory::ui::settings {

class SearchQuery;
using windows::ShortcutRecorder;

class ShortcutsPane : public QWidget {
    Q_OBJECT
public:
    ShortcutsPane(core::KeyboardShortcutStore& store, SearchQuery* search, SearchQuery* filter, QWidget* parent = nullptr);

    // The commands and fixed shortcuts listed for the filter text, by section.
    static QList<core::ShortcutCommand> commands(core::ShortcutSection section, const core::KeyboardShortcutStore& store,
                                                 const QString& query);
    static QList<core::FixedShortcut> fixed(core::ShortcutSection section, const QString& query);

    ShortcutRecorder* recorder(core::ShortcutCommand command) const;
    void resetCommand(core::ShortcutCommand command);
    void restoreDefaults();
    const std::optional<std::pair<core::ShortcutCommand, core::ShortcutProblem>>& resetProblem() const
    {
        return m_resetProblem;
    }

private:
    void rebuild();

    core::KeyboardShortcutStore& m_store;
    SearchQuery* m_search;
    SearchQuery* m_filter;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    ThemedLabel* m_footerText = nullptr;
    QWidget* m_footerDot = nullptr;
    QAbstractButton* m_restore = nullptr;
    std::optional<core::ShortcutCommand> m_recording;
    std::optional<std::pair<core::ShortcutCommand, core::ShortcutProblem>> m_resetProblem;
};

} // namespace sculptory::ui::settings
