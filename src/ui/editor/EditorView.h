#pragma once

#include "ui/editor/EditorRouting.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QDialog;
class QMessageBox;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
class OpenedUrlHandler;
}

namespace sculptory::ui::editor {

class EditorSheet;

// The project window's main pane. It shows one stage view at a time, chosen by the
// coordinator's phase, the job the user is viewing and the composer (EditorRouting), over a
// backdrop whose tint follows the same state. It takes dropped files, and it hosts every
// sheet and question of the photo intake and of the Generate road: the multi-drop chooser,
// the video frame picker, the licence agreement, the subject preview, the error alert and
// the four preflight questions. Questions raised while another screen is shown are put once
// the pane is on screen again. The pane keeps no application state: the pending values of
// the generator view model are the questions, and every answer clears its value first.
class EditorView : public QWidget {
    Q_OBJECT

public:
    EditorView(app::AppModel& model, QWidget* parent = nullptr);
    ~EditorView() override;

    const EditorRoute& currentRoute() const { return m_route; }
    AmbientMood mood() const { return m_mood; }
    QWidget* stageView() const { return m_stage; }
    // The moving backdrop behind the stage; none without the area that makes it.
    QWidget* backdrop() const { return m_backdrop; }

    // The drop's files after the intake: model files go to the library; otherwise the run
    // view is reset and the composer takes the files.
    void takeDroppedFiles(const QStringList& paths);
    // Several images at once: combined, queued or asked about, by the preference.
    void presentPendingMultiPick();
    void combineAsAngles(const QStringList& paths);

    // The open sheet or question of each kind (tests).
    QDialog* openSheet(const QString& name) const;

signals:
    void routeChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void reroute();
    void placeBackdrop();
    QWidget* makeStage(const EditorRoute& route);
    void generatorChanged(int field);
    void presentPending();
    void presentVideoFrames();
    void presentError();
    void presentLicense();
    void presentSubjectPreview();
    void presentQuestions();
    // Shows a question box for a pending value, or closes it when the value went away.
    using Answer = std::function<void()>;
    void ask(const QString& name, bool pending, const QString& title, const QString& message,
             const QString& acceptText, bool destructive, const QString& cancelText, const Answer& clear,
             const Answer& accept);
    void closeSheet(const QString& name);

    app::AppModel& m_model;
    app::OpenedUrlHandler* m_importer;
    QVBoxLayout* m_layout;
    QWidget* m_stage = nullptr;
    EditorRoute m_route;
    QString m_routeKey;
    AmbientMood m_mood = AmbientMood::idle;
    QPointer<QWidget> m_backdrop;

    std::optional<QStringList> m_multiDrop; // the chooser's pending images
    bool m_showVideoFrames = false;
    QMap<QString, QPointer<QDialog>> m_sheets;
    QUuid m_shownErrorID;
    QUuid m_shownPreviewID;
};

} // namespace sculptory::ui::editor
