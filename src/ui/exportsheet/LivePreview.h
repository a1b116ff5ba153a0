#pragma once

#include "render/PreviewMode.h"
#include "render/ViewerLighting.h"
#include "viewer/VideoScrubState.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

namespace sculptory::viewer {
class FramingGuidesOverlay;
class ModelPreviewController;
class ModelViewport;
} // namespace sculptory::viewer

namespace sculptory::ui {

// The export sheet's own 3D view of the model, apart from the result screen's viewport:
// framing guides when an output aspect is known, a hairline frame and the orbit hint.
// Draws nothing when there is no model file.
class LivePreview : public QWidget {
    Q_OBJECT

public:
    struct Look {
        std::optional<QString> modelPath;
        render::PreviewMode material = render::PreviewMode::textured;
        render::ViewerLighting lighting;
        std::optional<QColor> background;
        std::optional<double> framingAspect;
        std::optional<viewer::VideoScrubState> scrub;
        int reloadToken = 0;
    };

    LivePreview(viewer::ModelPreviewController& controller, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    viewer::ModelViewport* viewport() const { return m_viewport; }
    viewer::FramingGuidesOverlay* guides() const { return m_guides; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();
    void place();

    viewer::ModelPreviewController& m_controller;
    Look m_look;
    viewer::ModelViewport* m_viewport = nullptr;
    viewer::FramingGuidesOverlay* m_guides = nullptr;
    QWidget* m_frame = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace sculptory::ui
