#pragma once

// The Performance pane: how much memory the engines may use, the power behaviour around
// generation, and the fixed one-job-at-a-time queue.

#include "core/MemoryMode.h"

#include <QString>
#include <QWidget>

#include <map>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::settings {

class HoverRow;
class SearchQuery;
class SwitchButton;

// The row label of a memory mode: "Leave room", "Automatic", "Use all".
QString memoryModeLabel(core::MemoryMode mode);
// The power-saver row's detail for the power source and the switch.
QString powerSaverDetail(bool onBattery, bool powerSaver);

class PerformancePane : public QWidget {
    Q_OBJECT
public:
    // `recommendedGB` is measured once per pane: this computer's figure unless given.
    PerformancePane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr, double recommendedGB = -1);

    double recommendedGB() const { return m_recommendedGB; }
    HoverRow* memoryRow(core::MemoryMode mode) const { return m_memoryRows.at(mode); }

private:
    void refresh();

    app::AppModel& m_model;
    SearchQuery* m_search;
    double m_recommendedGB;
    std::map<core::MemoryMode, HoverRow*> m_memoryRows;
    std::map<core::MemoryMode, QWidget*> m_checks;
    SwitchButton* m_powerSaver;
    QWidget* m_powerSaverLabel = nullptr;
    QWidget* m_powerSaverRow;
    SwitchButton* m_keepAwake;
    SwitchButton* m_pauseOnBattery;
};

} // namespace sculptory::ui::settings
