#pragma once

#include "app/AppModel.h"
#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "render/PreviewMode.h"
#include "render/ViewerLighting.h"
#include "ui/shell/ExportSectionHost.h"
#include "viewer/VideoScrubState.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace sculptory::exporting {
class ExportManager;
}
namespace sculptory::viewer {
class ModelPreviewController;
}

namespace sculptory::ui {

class LivePreview;
class ResultState;
class SegmentedControl;

// The export sheet over the result screen: a live 3D preview of its own beside the page of
// the chosen kind ("3D Model", "Image", "Video"). Overlays the pages set (framing guides,
// background, path editing, clip scrub) and the material stay inside the sheet; the camera
// path, the previewed version and errors are the result screen's (through its state).
// Without a result screen behind it the sheet keeps those itself and shows errors over itself.
class ExportSheet : public QDialog, public ExportSectionHost {
    Q_OBJECT

public:
    using Kind = app::AppModel::ExportKind;

    ExportSheet(app::AppModel& model, const core::GenerationJob& job, ResultState* shared, Kind kind,
                QWidget* window = nullptr);
    ~ExportSheet() override;

    app::AppModel& model() const { return m_model; }
    exporting::ExportManager& exporter() const;
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QWidget* page() const { return m_page; }
    SegmentedControl* kindSwitch() const { return m_switch; }
    LivePreview* livePreviewView() const { return m_live; }

    // The sheet's material (starts as the result screen's; the model section turns it to
    // clay while an untextured export is set up).
    render::PreviewMode material() const { return m_material; }
    void setMaterial(render::PreviewMode mode);
    // The version the previews show instead of the job's own model.
    std::optional<QString> previewOverride() const;
    void setPreviewOverride(const std::optional<QString>& path);
    // The live preview, for a page to place in its column; it is given back before the page goes.
    LivePreview* takeLivePreview() const { return m_live; }

    // ExportSectionHost.
    const core::GenerationJob& job() const override { return m_job; }
    viewer::ModelPreviewController& controller() override { return *m_controller; }
    exporting::ExportLook exportLook() const override;
    QWidget* livePreview() override;
    void setFramingAspect(std::optional<double> widthOverHeight) override;
    void setPreviewBackground(std::optional<QColor> colour) override;
    void setPathEditing(bool editing) override;
    void setVideoScrub(const std::optional<viewer::VideoScrubState>& scrub) override;
    std::vector<QMatrix4x4> pathKeyframes() const override;
    void setPathKeyframes(const std::vector<QMatrix4x4>& keyframes) override;
    std::optional<int> selectedKeypoint() const override;
    void setSelectedKeypoint(std::optional<int> index) override;
    void showError(const core::AppError& error) override;
    void close() override;

    bool pathEditing() const { return m_pathEditing; }
    const std::optional<double>& framingAspect() const { return m_framing; }

signals:
    void kindChanged();
    void materialChanged();
    void previewOverrideChanged();

private:
    void showPage();
    void refreshLivePreview();

    app::AppModel& m_model;
    core::GenerationJob m_job;
    QPointer<ResultState> m_shared;
    Kind m_kind;
    render::ViewerLighting m_lighting;
    std::unique_ptr<viewer::ModelPreviewController> m_controller;
    render::PreviewMode m_material = render::PreviewMode::textured;
    std::optional<double> m_framing;
    bool m_pathEditing = false;
    std::optional<viewer::VideoScrubState> m_scrub;
    std::optional<QColor> m_previewBackground;
    // Kept here only without a result screen behind the sheet.
    std::optional<QString> m_ownOverride;
    std::vector<QMatrix4x4> m_ownKeyframes;
    std::optional<int> m_ownSelected;

    SegmentedControl* m_switch = nullptr;
    QVBoxLayout* m_pageHolder = nullptr;
    QWidget* m_page = nullptr;
    LivePreview* m_live = nullptr;
};

} // namespace sculptory::ui
