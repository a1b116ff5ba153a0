#pragma once

// The Generation pane: the defaults a new project starts with (engine, quality, seed), what
// happens to photos before a run, and what the project window shows while an engine runs.

#include <QWidget>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class PopupPicker;
class SearchQuery;
class SwitchButton;

class GenerationPane : public QWidget {
    Q_OBJECT
public:
    GenerationPane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr);

private:
    void refresh();

    app::AppModel& m_model;
    PopupPicker* m_seed;
    SwitchButton* m_background;
    PopupPicker* m_multiDrop;
    SwitchButton* m_livePreview;
    SwitchButton* m_log;
};

} // namespace sculptory::ui::settings
