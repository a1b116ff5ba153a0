#pragma once

#include "ui/editor/IntakeSheets.h"

#include <QList>
#include <QUuid>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::editor {

class IconLabel;

// The frames of a dropped video to choose from: a reading state until the generator has
// sampled the clip, then a grid of every sampled frame with the sharpest frame of each time
// slice already chosen. The user adds and removes frames up to one main photo plus the
// extra views the engine takes; Use makes them the composer's photos. When a Photo Scan
// engine is installed but not selected, the header offers to switch and read the clip again.
//
// A video that cannot be read closes the sheet: the editor's error alert then says why.
class VideoFramePickerSheet : public EditorSheet {
    Q_OBJECT

public:
    VideoFramePickerSheet(app::AppModel& model, std::function<void()> onClose, QWidget* parent);

    const QList<QUuid>& selected() const { return m_selected; }
    // One main photo plus the extra views the selected engine takes.
    int limit() const;
    void toggle(const QUuid& id);

private:
    void seedSelectionIfNeeded();
    void rebuildGrid();
    void refreshSelection();
    void refreshHeader();
    void framesChanged();
    void use();
    std::optional<storage::ModelManifest> photoScanOffer() const;

    app::AppModel& m_model;
    std::function<void()> m_onClose;
    QList<QUuid> m_selected;
    bool m_seeded = false;

    ThemedLabel* m_description = nullptr;
    QPushButton* m_switchButton = nullptr;
    IconLabel* m_advice = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    ThemedLabel* m_summary = nullptr;
    QPushButton* m_use = nullptr;
};

} // namespace sculptory::ui::editor
