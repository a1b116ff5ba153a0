#pragma once

// The Advanced pane: the engine runtime's health with a restart, a check of the installed
// engine packs, logging switches, the diagnostics report, crash-report consent, resetting
// every preference, the version with its diagnostics popover, updates and, in developer
// mode, the Developer Tools sheet.

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::engines {
class EngineInstaller;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::settings {

class SearchQuery;
class SwitchButton;

// "Last checked " and a relative date ("just now", "5 minutes ago", "yesterday", ...).
QString relativeCheckDate(const QDateTime& when, const QDateTime& now);

class AdvancedPane : public QWidget {
    Q_OBJECT
public:
    enum class Repair { idle, checking, done };

    AdvancedPane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr);

    Repair repairState() const { return m_repair; }
    const QStringList& repairLines() const { return m_repairLines; }

    // The runtime restart: SIGCONT, then SIGTERM, then SIGKILL to what still runs after the
    // grace period, for the engine's whole tree; then the health is read again.
    void restartRuntime();
    void runRepair();

signals:
    void repairFinished();

private:
    void checkNext(QList<std::pair<QString, engines::EngineInstaller*>> remaining);
    void saveDiagnosticsReport();
    void confirmReset();
    void refresh();

    app::AppModel& m_model;
    SearchQuery* m_search;
    Repair m_repair = Repair::idle;
    QStringList m_repairLines;

    QWidget* m_statusDot;
    QLabel* m_statusText;
    class SearchableRow* m_statusRow;
    QPushButton* m_restart;
    QPushButton* m_check;
    QVBoxLayout* m_repairList;
    SwitchButton* m_detailedLogging;
    SwitchButton* m_stageTimings;
    SwitchButton* m_crashReports;
    QPushButton* m_reset;
    SwitchButton* m_autoUpdates;
    QLabel* m_updatesLabel;
    QPushButton* m_checkNow;
    QWidget* m_developerRow;
};

} // namespace sculptory::ui::settings
