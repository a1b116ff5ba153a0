#pragma once

#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "mesh/CropBox.h"
#include "render/PreviewMode.h"
#include "render/ViewerLighting.h"
#include "viewer/CameraPath.h"
#include "viewer/VideoScrubState.h"

#include <QColor>
#include <QObject>

#include <optional>

namespace sculptory::ui {

// What the result screen's viewport, inspector column, context menu and export sheet share
// about one finished model: its look, the version shown, compare and crop box, the export
// overlays, the spin flag, the camera reset counter and the error to show. The result screen
// owns it; the other views read and write it and follow its signals. Setters notify only on
// a real change. Lives on the GUI thread.
class ResultState : public QObject {
    Q_OBJECT

public:
    explicit ResultState(core::GenerationJob job, QObject* parent = nullptr);

    const core::GenerationJob& job() const { return m_job; }
    // A new job id resets the version shown, compare and the crop box: they belong to the
    // previous job's files.
    void setJob(const core::GenerationJob& job);

    render::PreviewMode mode() const { return m_mode; }
    void setMode(render::PreviewMode mode);
    const render::ViewerLighting& lighting() const { return m_lighting; }
    void setLighting(const render::ViewerLighting& lighting);
    bool groundShadow() const { return m_groundShadow; }
    void setGroundShadow(bool on);
    // The built-in look: textured, default lighting, no ground shadow.
    void resetLook();

    const std::optional<double>& framingAspect() const { return m_framingAspect; }
    void setFramingAspect(const std::optional<double>& aspect);
    const viewer::Keyframes& pathKeyframes() const { return m_pathKeyframes; }
    void setPathKeyframes(const viewer::Keyframes& keyframes);
    const std::optional<int>& selectedKeypoint() const { return m_selectedKeypoint; }
    void setSelectedKeypoint(const std::optional<int>& index);
    bool pathEditing() const { return m_pathEditing; }
    void setPathEditing(bool editing);
    const std::optional<viewer::VideoScrubState>& videoScrub() const { return m_videoScrub; }
    void setVideoScrub(const std::optional<viewer::VideoScrubState>& scrub);
    const std::optional<QColor>& imagePreviewBackground() const { return m_imagePreviewBackground; }
    void setImagePreviewBackground(const std::optional<QColor>& color);
    // Framing guides, path editing, scrubber and image background off; keyframes stay.
    void clearExportOverlays();

    // The saved version shown instead of the job's own model.
    const std::optional<QString>& previewOverride() const { return m_previewOverride; }
    void setPreviewOverride(const std::optional<QString>& path);
    // The override, else the job's own model file; none when neither exists.
    std::optional<QString> shownPath() const;

    bool comparing() const { return m_comparing; }
    void setComparing(bool comparing);
    const std::optional<mesh::CropBox>& cropBox() const { return m_cropBox; }
    void setCropBox(const std::optional<mesh::CropBox>& box);
    bool spinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    int reloadToken() const { return m_reloadToken; }
    void bumpReloadToken();

    const std::optional<core::AppError>& error() const { return m_error; }
    void setError(const std::optional<core::AppError>& error);

    // A simplify run of this screen is under way. Kept here rather than in the Shape tab, so
    // that switching tabs while it runs does not offer Apply a second time.
    bool simplifying() const { return m_simplifying; }
    void setSimplifying(bool simplifying);

signals:
    void jobChanged();
    void lookChanged();
    void overlaysChanged();
    void previewOverrideChanged();
    void comparingChanged();
    void cropBoxChanged();
    void spinningChanged();
    void reloadTokenChanged();
    void errorChanged();
    void simplifyingChanged();

private:
    core::GenerationJob m_job;
    render::PreviewMode m_mode = render::PreviewMode::textured;
    render::ViewerLighting m_lighting;
    bool m_groundShadow = false;
    std::optional<double> m_framingAspect;
    viewer::Keyframes m_pathKeyframes;
    std::optional<int> m_selectedKeypoint;
    bool m_pathEditing = false;
    std::optional<viewer::VideoScrubState> m_videoScrub;
    std::optional<QColor> m_imagePreviewBackground;
    std::optional<QString> m_previewOverride;
    bool m_comparing = false;
    std::optional<mesh::CropBox> m_cropBox;
    bool m_spinning = false;
    int m_reloadToken = 0;
    std::optional<core::AppError> m_error;
    bool m_simplifying = false;
};

} // namespace sculptory::ui
