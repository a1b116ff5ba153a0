#pragma once

#include "viewer/OrbitCamera.h"
#include "viewer/ViewProjection.h"
#include "viewer/ViewportState.h"

#include "scene/Geometry.h"

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>

#include <memory>
#include <optional>

class QOpenGLFramebufferObject;

namespace sculptory::scene {
class Scene;
}
namespace sculptory::render {
class SceneRenderer;
struct RenderFrame;
}

namespace sculptory::viewer {

struct LoadedModel;

// The interactive 3D view of a model. It reads the file off the GUI thread, puts an orbit
// camera on it, dresses the scene for the look (lights, sky, floor and shadow, grid, crop
// preview) and draws it through the shared renderer. The user orbits with the mouse, zooms
// with the wheel and pinches; the camera stays 1.2 to 40 model radii from the centre.
//
// While the camera moves it draws a lighter frame (a simplified copy of a large model, made
// once off the GUI thread, no multisampling, 0.4 of the pixels per side) so that orbiting stays
// fluid on a software renderer; once the camera has rested for a moment it draws the full
// frame.
class ModelViewport : public QOpenGLWidget {
    Q_OBJECT

public:
    // A copy lighter than this many triangles stands in while the camera moves.
    static constexpr std::int64_t kStandInTriangles = 50'000;
    // How long the camera must keep still before the full frame is drawn.
    static constexpr int kRestMilliseconds = 150;

    explicit ModelViewport(QWidget* parent = nullptr);
    ~ModelViewport() override;

    // Applies a new state: reloads, relights, re-dresses only what changed.
    void setState(const ViewportState& state);
    const ViewportState& state() const { return m_state; }

    // The model as loaded: nothing before the first load finishes, after a failed load, or
    // when the file holds no geometry.
    bool hasModel() const;
    bool isLoading() const { return m_loading; }
    const std::optional<scene::Geometry::Bounds>& modelBox() const { return m_modelBox; }
    scene::Scene* scene() const { return m_scene.get(); }
    QString loadError() const { return m_loadError; }
    bool hasStandIn() const { return m_standIn != nullptr; }
    // Models above this many triangles get a lighter copy (kStandInTriangles unless set);
    // applies from the next load.
    void setStandInTriangles(std::int64_t triangles) { m_standInTriangles = triangles; }

    // The camera; moving it through these redraws.
    const OrbitCamera& camera() const { return m_camera; }
    void setCameraTransform(const QMatrix4x4& transform);
    void lookFrom(const QVector3D& position, const QVector3D& target);
    void orbitBy(float yaw, float pitch);
    void dollyBy(float factor);
    void pinchBy(float magnification);

    // Mouse, wheel and pinch move the camera only while this is on (the preview controller
    // turns it off while it spins or scrubs).
    bool cameraControlEnabled() const { return m_cameraControl; }
    void setCameraControlEnabled(bool enabled) { m_cameraControl = enabled; }

    // Project and unproject through the matrices of the full frame at the current camera,
    // in widget points (origin bottom left for ViewProjection's y).
    ViewProjection viewProjection() const;

    // Whether the last frame drawn was a lighter one, and the count of frames of each kind.
    bool lastFrameWasLight() const { return m_lastFrameLight; }
    int fullFrames() const { return m_fullFrames; }
    int lightFrames() const { return m_lightFrames; }
    // How long the last frame took to draw on the GUI thread, in milliseconds.
    double lastPaintMilliseconds() const { return m_lastPaintMilliseconds; }

signals:
    // A load finished (with or without a model).
    void modelLoaded(bool ok);
    // The lighter copy is ready.
    void standInReady();
    // After every drawn frame; overlays that follow the camera repaint on it.
    void frameDrawn(bool light);
    // The camera moved.
    void cameraChanged();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void load();
    void adoptModel(LoadedModel model, int generation);
    void applyMode();
    void applyLighting();
    void applyGroundShadow();
    void applyCropOverlay();
    void cameraMoved();
    render::RenderFrame frameFor(int width, int height, bool light) const;
    void setStandInShown(bool shown);
    void releaseGl();

    ViewportState m_state;
    // What has been applied (empty: not yet).
    std::optional<QString> m_loadedPath;
    int m_loadedToken = -1;
    std::optional<render::PreviewMode> m_appliedMode;
    std::optional<render::ViewerLighting> m_appliedLighting;
    std::optional<double> m_appliedLightingScale;
    std::optional<bool> m_appliedShadow;
    std::optional<scene::Color> m_appliedFloorBackground;
    std::optional<std::optional<mesh::CropBox>> m_appliedCropBox;
    bool m_appliedDark = false;

    std::shared_ptr<scene::Scene> m_scene;
    std::optional<scene::Geometry::Bounds> m_modelBox;
    scene::NodePtr m_standIn;
    QString m_loadError;
    bool m_loading = false;
    int m_loadGeneration = 0;
    std::int64_t m_standInTriangles = kStandInTriangles;

    OrbitCamera m_camera;
    bool m_cameraControl = true;
    QPointF m_lastMouse;
    bool m_dragging = false;
    QElapsedTimer m_sinceMove;
    QTimer m_restTimer;

    std::unique_ptr<render::SceneRenderer> m_renderer;
    std::unique_ptr<QOpenGLFramebufferObject> m_lightTarget;
    bool m_lastFrameLight = false;
    int m_fullFrames = 0;
    int m_lightFrames = 0;
    double m_lastPaintMilliseconds = 0;
};

} // namespace sculptory::viewer
