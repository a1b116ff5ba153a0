#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace sculptory::generation {
class CutoutReviewSession;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::cutout {

class SegmentedPicker;

// The inspector column of the cutout editor for the main photo: in the hand-drawing
// variant the background choice, the tool and the view mode; in both the legend of the
// editor's keys, the state of click-to-select, "Hold for Original", "Reset to Automatic",
// and Cancel and Done, which hand the end of the editing to the owner.
class CutoutEditorInspector : public QWidget {
    Q_OBJECT

public:
    enum class Mode { fix, manual };
    enum class Background { automatic, manual, keepAll };
    static QString label(Background background);
    static std::optional<Background> backgroundFromRaw(const QString& raw);

    CutoutEditorInspector(std::shared_ptr<generation::CutoutReviewSession> session, Mode mode,
                          std::function<void()> onCancel, std::function<void()> onDone, QWidget* parent = nullptr);

    Background background() const { return m_background; }
    // Chooses a background as its picker does.
    void choose(Background background);

    SegmentedPicker* backgroundPicker() const { return m_backgroundPicker; }
    SegmentedPicker* toolPicker() const { return m_toolPicker; }
    SegmentedPicker* viewPicker() const { return m_viewPicker; }
    QSlider* strengthSlider() const { return m_strength; }
    QPushButton* holdButton() const { return m_hold; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void watchUndo();
    void setBackground(Background background);

    std::shared_ptr<generation::CutoutReviewSession> m_session;
    Mode m_mode;
    Background m_background = Background::manual;
    bool m_lastCanUndo = false;
    bool m_undoCheckQueued = false;

    SegmentedPicker* m_backgroundPicker = nullptr;
    SegmentedPicker* m_toolPicker = nullptr;
    SegmentedPicker* m_viewPicker = nullptr;
    QWidget* m_strengthBox = nullptr;
    QSlider* m_strength = nullptr;
    ThemedLabel* m_strengthText = nullptr;
    QWidget* m_finding = nullptr;
    QWidget* m_missed = nullptr;
    QPushButton* m_hold = nullptr;
    QPointF m_holdPressedAt;
    QPushButton* m_reset = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace sculptory::ui::cutout
