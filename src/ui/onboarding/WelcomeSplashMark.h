#pragma once

// The splash's mark: a blue icosahedron with flat facets in a small scene of its own (a key,
// a fill and an ambient light, an orthographic camera), drawn by the renderer over a
// transparent background so the splash's panel shows around it. While it spins it draws
// continuously; standing still it draws only when its appearance changes.

#include "scene/Geometry.h"
#include "viewer/SceneGLWidget.h"

#include <QEasingCurve>
#include <QElapsedTimer>

#include <memory>

class QTimer;

namespace sculptory::scene {
class Node;
class Scene;
} // namespace sculptory::scene

namespace sculptory::render {
class SceneRenderer;
}

namespace sculptory::ui::onboarding {

// The twenty-sided mark: every corner on the unit sphere, each facet with three vertices of
// its own carrying the facet's outward normal (60 vertices, indices 0 to 59, one triangles
// element) and the mark's blue physically based material.
scene::GeometryPtr icosahedron();

// The mark's scene: the node "mark" at the origin, the three lights and the camera node
// "camera" six units in front of it.
std::unique_ptr<scene::Scene> makeMarkScene();

// Rotation of the mark's node for its resting angles with `extraYaw` radians of spin added to
// the yaw, in the usual order for Euler angles: roll first, then yaw, then pitch.
QMatrix4x4 markRotation(double extraYaw = 0);

// The spin at `seconds` after the mark was made, in radians added to its yaw: one quick
// turn easing out over 1.3 s, then one slow turn every 16 s at an even pace.
double markSpinAngle(double seconds);
inline constexpr double kQuickTurnSeconds = 1.3;
inline constexpr double kSlowTurnSeconds = 16.0;

// The platform's ease-out timing: a cubic Bézier through (0, 0) and (0.58, 1).
QEasingCurve easeOutCurve();

class IcosahedronMark : public viewer::SceneGLWidget {
    Q_OBJECT

public:
    // `spin` is fixed for the mark's life.
    explicit IcosahedronMark(bool spin, QWidget* parent = nullptr);
    ~IcosahedronMark() override;

    bool spins() const { return m_spin; }
    // 0 (hidden, at 0.86 of its size) to 1 (opaque, full size).
    void setAppearance(double appearance);
    double appearance() const { return m_appearance; }
    // Whether the last frame could be drawn (false where OpenGL 3.3 is missing).
    bool lastFrameDrawn() const { return m_drawn; }

protected:
    void paintGL() override;

private:
    bool m_spin;
    double m_appearance = 0;
    bool m_drawn = false;
    std::unique_ptr<scene::Scene> m_scene;
    std::shared_ptr<scene::Node> m_mark;
    std::shared_ptr<scene::Node> m_camera;
    QElapsedTimer m_clock;
    QTimer* m_frames = nullptr;
};

} // namespace sculptory::ui::onboarding
