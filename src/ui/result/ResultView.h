#pragma once

#include "app/AppModel.h"
#include "core/GenerationJob.h"
#include "ui/inspector/InspectorServices.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace sculptory::viewer {
class CropSession;
class ModelPreviewController;
}

namespace sculptory::ui {

class FinishedStagePreview;
class ModelStage;
class OfflineProjectView;
class ResultState;
class ViewerInspector;

// The screen of one finished generation or opened model. It shows the offline view while
// the job's folder cannot be found, the read-only Source or Generate stage when the project
// window asks for it, and otherwise the live Model stage: the viewport beside the inspector,
// with the camera keys (1-4, F, S), the context menu and the export sheet. It owns the state
// the viewport, the inspector and the export sheet share.
class ResultView : public QWidget {
    Q_OBJECT

public:
    ResultView(app::AppModel& model, core::GenerationJob job, InspectorServices services = {}, QWidget* parent = nullptr);
    ~ResultView() override;

    // Shows another job on the same screen: crop mode ends, the stage goes back to Model and
    // the source thumbnail reloads; the look stays.
    void setJob(const core::GenerationJob& job);

    ResultState& state() const { return *m_state; }
    viewer::CropSession& cropSession() const { return *m_crop; }
    viewer::ModelPreviewController& controller() const { return *m_controller; }

    enum class Stage { offline, preview, live };
    Stage stage() const { return m_stage; }
    ModelStage* modelStage() const { return m_modelStage; }
    ViewerInspector* inspector() const { return m_inspector; }
    OfflineProjectView* offlineView() const { return m_offline; }
    FinishedStagePreview* finishedPreview() const { return m_preview; }
    QDialog* exportSheet() const { return m_exportSheet; }
    bool showExport() const { return m_exportSheet != nullptr; }
    app::AppModel::ExportKind exportKind() const { return m_exportKind; }

    // The camera and look commands the keys and the context menu share.
    void toggleSpin();
    void resetCamera();
    void aim(const QVector3D& direction);
    void openExport(std::optional<app::AppModel::ExportKind> kind);
    // Handles one key press of the live stage; true when it took the key.
    bool viewerKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void chooseStage();
    void buildLive();
    void clearStage();
    void showError();
    // Takes the newest record of the shown job from the history or the coordinator.
    void followJob();
    // Shows the version the project was showing when it was last on screen in this session
    // (its model, when that version has gone).
    void showChosenVersion();

    app::AppModel& m_model;
    InspectorServices m_services;
    std::unique_ptr<ResultState> m_state;
    std::unique_ptr<viewer::CropSession> m_crop;
    std::unique_ptr<viewer::ModelPreviewController> m_controller;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_page = nullptr;
    Stage m_stage = Stage::live;
    ModelStage* m_modelStage = nullptr;
    ViewerInspector* m_inspector = nullptr;
    OfflineProjectView* m_offline = nullptr;
    FinishedStagePreview* m_preview = nullptr;
    QPointer<QDialog> m_exportSheet;
    app::AppModel::ExportKind m_exportKind = app::AppModel::ExportKind::model;
    bool m_keysInstalled = false;
    // The shown version is the project's chosen one except while this is set: while the
    // chosen one is put back, and while the export sheet shows versions of its own.
    bool m_versionBorrowed = false;
};

} // namespace sculptory::ui
