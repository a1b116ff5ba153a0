#pragma once

// What the Advanced pane opens: the diagnostics popover of its version line and the
// Developer Tools sheet with its Engine backend and Debug tabs.

#include <QDialog>
#include <QFrame>

namespace sculptory::app {
class AppModel;
class DiagnosticsPopoverModel;
}

namespace sculptory::ui::settings {

class SegmentedPicker;

// The popover under the version button: the summary, copy, logs and Developer mode.
class DiagnosticsPopover : public QFrame {
    Q_OBJECT
public:
    DiagnosticsPopover(app::AppModel& model, QWidget* anchor);
    app::DiagnosticsPopoverModel& popoverModel() const { return *m_model; }

private:
    app::DiagnosticsPopoverModel* m_model;
};

// The sheet: a segmented picker of two tabs and a close button; each tab is made afresh
// when it is shown.
class DeveloperToolsSheet : public QDialog {
    Q_OBJECT
public:
    DeveloperToolsSheet(app::AppModel& model, QWidget* parent);
    int tab() const { return m_tab; }
    void setTab(int tab);
    QWidget* shownTab() const { return m_shown; }

private:
    app::AppModel& m_model;
    int m_tab = -1;
    SegmentedPicker* m_picker;
    QWidget* m_shown = nullptr;
};

} // namespace sculptory::ui::settings
