#pragma once

// The Licences pane: every engine with a badge saying whether what it makes may be used
// commercially (its terms on a click), the export reminder switch, and the sheets with the
// licence-territory answers and the attributions.

#include <QWidget>

class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class EngineWatch;
class SwitchButton;
class SearchQuery;

class LicencesPane : public QWidget {
    Q_OBJECT
public:
    LicencesPane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr);
    SwitchButton* reminderSwitch() const { return m_reminder; }
    void showTerritories();
    void showAttribution();

private:
    void rebuildRows();
    app::AppModel& m_model;
    SearchQuery* m_search;
    EngineWatch* m_watch;
    QVBoxLayout* m_rows = nullptr;
    QStringList m_listed;
    SwitchButton* m_reminder = nullptr;
};

// The territory answers: one switch per licence family.
QWidget* makeLicenceTerritoriesView(app::AppModel& model, QWidget* parent);

} // namespace sculptory::ui::settings
