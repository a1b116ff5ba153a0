#pragma once

#include "ui/cutout/CutoutCanvasView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QShortcut;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::generation {
class CutoutEdit;
class CutoutReviewSession;
}

namespace sculptory::ui::cutout {

class SourceKeyCommands;

// What the setup page shows in its photo area while a cutout is edited: for the main photo
// the canvas with its edit bar and the inspector column beside it, for an extra view the
// canvas with the tool row under it. Follows the generator's open session, answers the
// editor's single keys while the canvas has the focus, and carries the hidden undo and redo
// of strokes on their rebindable shortcuts.
class CutoutEditorPage : public QWidget {
    Q_OBJECT

public:
    explicit CutoutEditorPage(app::AppModel& model, QWidget* parent = nullptr);
    ~CutoutEditorPage() override;

    // The session shown, null when none (or not one this editor can draw).
    const std::shared_ptr<generation::CutoutReviewSession>& session() const { return m_session; }
    bool editsMainPhoto() const { return m_main; }
    CutoutCanvasView* canvas() const { return m_canvas; }
    SourceKeyCommands* keyCommands() const { return m_keys; }

    // The single-key handlers of the editor (public for the tests).
    bool handleKeyDown(QKeyEvent& event);
    bool handleKeyUp(QKeyEvent& event);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void rebuild();
    void refreshShortcuts();

    app::AppModel& m_model;
    std::shared_ptr<generation::CutoutReviewSession> m_session;
    bool m_main = false;
    QWidget* m_content = nullptr;
    QPointer<CutoutCanvasView> m_canvas;
    QPointer<QWidget> m_inspector;
    SourceKeyCommands* m_keys = nullptr;
    QShortcut* m_undo = nullptr;
    QShortcut* m_redo = nullptr;
};

} // namespace sculptory::ui::cutout
