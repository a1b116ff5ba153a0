#pragma once

// The Debug tab of the Developer Tools sheet: the ZOVI.2 readiness check, replaying the
// walkthrough, the debug-mode switch and the logs folder.

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class SwitchButton;

class DebugTab : public QWidget {
    Q_OBJECT
public:
    explicit DebugTab(app::AppModel& model, QWidget* parent = nullptr);

    // Gathers the inputs, shows "Validating…" and runs the check on a worker thread.
    void validate();
    bool isValidating() const { return m_validating; }
    const std::optional<QString>& report() const { return m_report; }

signals:
    void validationFinished();

private:
    void refresh();

    app::AppModel& m_model;
    std::optional<QString> m_report;
    bool m_validating = false;
    QPushButton* m_validate;
    QLabel* m_reportLabel;
    SwitchButton* m_debugMode;
};

// Opens the logs: the newest job's log, else the workspace's Logs folder, else the
// application's data folder.
void openLogsFolder(app::AppModel& model);

} // namespace sculptory::ui::settings
