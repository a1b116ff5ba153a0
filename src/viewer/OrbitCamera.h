#pragma once

#include "viewer/ModelBounds.h"

#include "scene/Camera.h"

#include <QMatrix4x4>
#include <QVector3D>

namespace sculptory::viewer {

// The viewport's orbit camera: a camera that looks at the model's centre and whose distance
// from it stays within [1.2 R, 40 R] (R the model radius, at least 0.001), whatever moves it
// (drags, the wheel, pinches, the preview controller). Lens and projection follow the look.
class OrbitCamera {
public:
    static constexpr float kMinDistanceFactor = 1.2f;
    static constexpr float kMaxDistanceFactor = 40.0f;
    // Pinch magnifications are held below this, so a pinch never carries the camera onto or
    // through the centre (where it would turn round and face away from the model).
    static constexpr float kLargestPinch = 0.9f;

    // How far outside the model's bounding sphere the first view keeps: the sphere's radius
    // fills at most 1 / kFrameMargin of the half view.
    static constexpr float kFrameMargin = 1.1f;

    // A camera for a freshly loaded model: straight in front of the centre, looking at it,
    // with a 50 mm lens on a 24 mm sensor and an automatic depth range, as far back as the
    // whole bounding sphere needs to fit a view `aspect` wide per unit of height (the
    // narrower of its two angles) with the margin above.
    void install(const ModelSphere& sphere, double aspect = 1.0);
    // The distance from the centre at which a sphere of `radius` fits a view of vertical
    // angle `fieldOfView` (degrees) and `aspect`, with the margin above.
    static float framingDistance(float radius, double fieldOfView, double aspect);

    QVector3D centre() const { return m_centre; }
    float radius() const { return m_radius; }
    QVector3D position() const { return m_transform.column(3).toVector3D(); }
    float distance() const { return (position() - m_centre).length(); }
    const QMatrix4x4& transform() const { return m_transform; }
    const scene::Camera& camera() const { return m_camera; }
    double focalLength() const { return m_focalLength; }

    // `p` moved along the ray from the centre into the band; a point on the centre stands.
    QVector3D clamped(const QVector3D& p) const;

    // Places the camera with any orientation (a keyframe, a look transform); its position is
    // clamped into the band.
    void setTransform(const QMatrix4x4& transform);
    // Places the camera at `position` (clamped) looking at `target` with world up.
    void lookFrom(const QVector3D& position, const QVector3D& target);

    // Turns the camera about the centre: `yaw` about the world's vertical axis, `pitch` about
    // the camera's right axis (held short of straight up or down), both in radians.
    void orbit(float yaw, float pitch);
    // Multiplies the distance from the centre by `factor` (clamped into the band).
    void dolly(float factor);
    // A pinch of magnification `m`: positive moves towards the centre by m × the distance,
    // negative away; m is held below kLargestPinch.
    void pinch(float m);

    // Lens and projection of the look: with the focal length changing by more than 0.1 mm
    // the camera moves along its line to the centre by L / f, so the model keeps its size;
    // orthographic views show 1.3 model radii above and below the centre.
    void applyLens(double focalLength, bool orthographic);

private:
    QVector3D m_centre;
    float m_radius = 0.001f;
    QMatrix4x4 m_transform;
    scene::Camera m_camera;
    double m_focalLength = 50.0;
};

} // namespace sculptory::viewer
