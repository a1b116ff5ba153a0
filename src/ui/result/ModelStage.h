#pragma once

#include "ui/inspector/InspectorContext.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;

namespace sculptory::viewer {
class CameraPathOverlay;
class CompareView;
class CropBar;
class CropHandlesOverlay;
class FramingGuidesOverlay;
class ModelPreviewController;
class ModelViewport;
class VideoScrubber;
class VideoScrubberOverlay;
}

namespace sculptory::ui {

class MarqueeText;

// The left part of the live Model stage: the 3D viewport of the shown model (or the original
// and the version side by side) with the overlays the screen's state asks for, the crop
// handles and bar in crop mode, the simulated-job banner, and a bottom bar with the source
// photo, the one-line summary, the texture badge and a usage hint. A right-click anywhere
// on it opens the viewer's context menu. It keeps no state of its own.
class ModelStage : public QWidget {
    Q_OBJECT

public:
    // What the menu and the keys ask of the screen that owns the state.
    struct Actions {
        std::function<void()> toggleSpin;
        std::function<void()> resetView;
        std::function<void(const QVector3D& direction)> aim;
    };

    ModelStage(InspectorContext context, viewer::ModelPreviewController& controller, Actions actions,
               QWidget* parent = nullptr);
    ~ModelStage() override;

    // The context menu as it reads now (a new menu each call, owned by the caller).
    QMenu* buildMenu(QWidget* parent);
    // Opens the context menu at a global position without blocking.
    QMenu* popupMenu(const QPoint& globalPosition);

    // Copies the viewer's picture to the clipboard; nothing without a single viewer on screen.
    void copySnapshot();

    viewer::ModelViewport* viewport() const { return m_viewport; }
    viewer::CompareView* compareView() const { return m_compare; }
    QWidget* missingArtifact() const { return m_missing; }
    QLabel* missingText() const { return m_missingText; }
    QAbstractButton* compareToggle() const { return m_compareToggle; }
    QWidget* compareLabels() const { return m_compareLabels; }
    QWidget* mockBanner() const { return m_banner; }
    QWidget* bottomBar() const { return m_bottomBar; }
    QAbstractButton* sourceButton() const { return m_sourceButton; }
    MarqueeText* summary() const { return m_summary; }
    QWidget* textureBadge() const { return m_badge; }
    QLabel* hint() const { return m_hint; }
    viewer::CropHandlesOverlay* cropHandles() const { return m_cropHandles; }
    viewer::CropBar* cropBar() const { return m_cropBar; }
    viewer::FramingGuidesOverlay* framingGuides() const { return m_guides; }
    viewer::CameraPathOverlay* pathOverlay() const { return m_pathOverlay; }
    viewer::VideoScrubberOverlay* scrubberOverlay() const { return m_scrubberOverlay; }
    QWidget* sourcePopover() const { return m_popover; }
    const std::optional<QImage>& sourceThumbnail() const { return m_thumbnail; }
    // Reloads the source thumbnail (a new job).
    void loadSourceThumbnail();
    void openSourcePopover();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();
    void layoutOverlays();
    void applyViewportState();
    void rebuildBottomBar();
    // The summary under the model, with the shown version's figures while one is shown.
    void refreshSummary();
    void runCrop();

    InspectorContext m_context;
    viewer::ModelPreviewController& m_controller;
    Actions m_actions;

    QWidget* m_layers = nullptr;
    viewer::ModelViewport* m_viewport = nullptr;
    viewer::CompareView* m_compare = nullptr;
    QWidget* m_missing = nullptr;
    QLabel* m_missingText = nullptr;
    QAbstractButton* m_compareToggle = nullptr;
    QWidget* m_compareLabels = nullptr;
    QLabel* m_versionLabel = nullptr;
    QWidget* m_banner = nullptr;
    viewer::FramingGuidesOverlay* m_guides = nullptr;
    viewer::CameraPathOverlay* m_pathOverlay = nullptr;
    viewer::CropHandlesOverlay* m_cropHandles = nullptr;
    viewer::CropBar* m_cropBar = nullptr;
    QWidget* m_bottomBar = nullptr;
    QAbstractButton* m_sourceButton = nullptr;
    MarqueeText* m_summary = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_hint = nullptr;
    viewer::VideoScrubber* m_scrubber = nullptr;
    viewer::VideoScrubberOverlay* m_scrubberOverlay = nullptr;
    QPointer<QWidget> m_popover;
    std::optional<QImage> m_thumbnail;
    int m_thumbnailGeneration = 0;
};

} // namespace sculptory::ui
