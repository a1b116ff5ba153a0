#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QSlider;

namespace sculptory::generation {
class CutoutReviewSession;
}

namespace sculptory::ui::cutout {

class SegmentedPicker;

// One row of controls under the canvas while the cutout of an extra view is corrected:
// Keep or Remove, the brush size, undo, redo, reset to the automatic cutout, compare with
// the original, and Cancel and the finishing button. Everything it shows is the session's.
class CutoutToolRow : public QWidget {
    Q_OBJECT

public:
    CutoutToolRow(std::shared_ptr<generation::CutoutReviewSession> session, const QString& doneLabel,
                  std::function<void()> onCancel, std::function<void()> onDone, QWidget* parent = nullptr);

    SegmentedPicker* brushPicker() const { return m_brush; }
    QSlider* sizeSlider() const { return m_size; }
    QPushButton* undoButton() const { return m_undo; }
    QPushButton* redoButton() const { return m_redo; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* compareButton() const { return m_compare; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }

private:
    void refresh();

    std::shared_ptr<generation::CutoutReviewSession> m_session;
    SegmentedPicker* m_brush;
    QSlider* m_size;
    QPushButton* m_undo;
    QPushButton* m_redo;
    QPushButton* m_reset;
    QPushButton* m_compare;
    QPushButton* m_cancel;
    QPushButton* m_done;
};

// The floating bar over the canvas while the main photo's cutout is corrected: Keep or
// Remove, the brush size between a small and a large dot, undo and redo.
class CutoutEditBar : public QWidget {
    Q_OBJECT

public:
    explicit CutoutEditBar(std::shared_ptr<generation::CutoutReviewSession> session, QWidget* parent = nullptr);

    SegmentedPicker* brushPicker() const { return m_brush; }
    QSlider* sizeSlider() const { return m_size; }
    QPushButton* undoButton() const { return m_undo; }
    QPushButton* redoButton() const { return m_redo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::shared_ptr<generation::CutoutReviewSession> m_session;
    SegmentedPicker* m_brush;
    QSlider* m_size;
    QPushButton* m_undo;
    QPushButton* m_redo;
};

} // namespace sculptory::ui::cutout
