/*
 * Keeps the camera's pose as one matrix whose fourth column is the position, and moves it relative
 * to the centre and radius that install takes from the model. Moves along a line, such as dolly,
 * pinch and a lens change, rewrite only that column and keep the orientation, while orbit and
 * lookFrom rebuild the whole matrix. New positions pass through clamped, except in install, which
 * clamps the distance itself, and orbit, which keeps it.
 */
#include "viewer/OrbitCamera.h"

#include "render/RenderFrame.h"
#include "render/Transforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sculptory::viewer {

namespace {

const QVector3D kWorldUp(0, 1, 0);

// Look-at with a fallback up when the view is nearly vertical.
QMatrix4x4 lookAt(const QVector3D& position, const QVector3D& target)
{
    const QVector3D forward = (target - position).normalized();
    // The limit lies about 0.8° from vertical, where world up no longer gives a stable sideways
    // direction. Orbiting stops at 1°, so it does not reach the fallback.
    const QVector3D up = std::abs(QVector3D::dotProduct(forward, kWorldUp)) > 0.9999f ? QVector3D(0, 0, -1) : kWorldUp;
    return render::lookAtTransform(position, target, up);
}

} // namespace

float OrbitCamera::framingDistance(float radius, double fieldOfView, double aspect)
{
    const double halfVertical = fieldOfView * 0.5 * std::numbers::pi / 180.0;
    const double halfHorizontal = std::atan(std::tan(halfVertical) * (aspect > 0 ? aspect : 1.0));
    // The narrower half angle decides. The clamp keeps the sine away from zero.
    const double half = std::clamp(std::min(halfVertical, halfHorizontal), 0.01, std::numbers::pi / 2 - 0.01);
    // The sine, not the tangent, because the view's edge touches the sphere's side: radius 1 with
    // a half angle of 30° gives 1.1 / 0.5 = 2.2.
    return float(double(radius) * kFrameMargin / std::sin(half));
}

void OrbitCamera::install(const ModelSphere& sphere, double aspect)
{
    m_centre = sphere.centre;
    m_radius = std::max(sphere.radius, 0.001f);
    m_camera = scene::Camera();
    m_camera.automaticallyAdjustsZRange = true;
    m_focalLength = 50.0;
    m_camera.fieldOfView = float(render::fieldOfViewForLens(m_focalLength));
    // Straight in front of the centre, far enough back that no part of the model is cut.
    const float distance = std::clamp(framingDistance(m_radius, m_camera.fieldOfView, aspect),
                                      kMinDistanceFactor * m_radius, kMaxDistanceFactor * m_radius);
    m_transform = lookAt(m_centre + QVector3D(0, 0, distance), m_centre);
}

QVector3D OrbitCamera::clamped(const QVector3D& p) const
{
    const QVector3D offset = p - m_centre;
    const float d = offset.length();
    // A point on the centre has no direction to be moved along.
    if (d == 0.0f || !std::isfinite(d))
        return p;
    const float held = std::clamp(d, kMinDistanceFactor * m_radius, kMaxDistanceFactor * m_radius);
    // With radius 1, a point 0.6 away is held at 1.2, so its offset doubles. A point already in
    // the band is returned unchanged, without rounding.
    return held == d ? p : m_centre + offset * (held / d);
}

void OrbitCamera::setTransform(const QMatrix4x4& transform)
{
    m_transform = transform;
    const QVector3D p = clamped(transform.column(3).toVector3D());
    m_transform.setColumn(3, QVector4D(p, 1.0f));
}

void OrbitCamera::lookFrom(const QVector3D& position, const QVector3D& target)
{
    const QVector3D p = clamped(position);
    // No viewing direction exists when both points coincide, so the old orientation stays.
    if ((target - p).lengthSquared() <= 0.0f) {
        m_transform.setColumn(3, QVector4D(p, 1.0f));
        return;
    }
    m_transform = lookAt(p, target);
}

void OrbitCamera::orbit(float yaw, float pitch)
{
    QVector3D offset = position() - m_centre;
    const float d = offset.length();
    if (d <= 0.0f)
        return;
    // Pitch first, held between 1° and 179° from straight up, then yaw.
    const float polar = std::acos(std::clamp(offset.y() / d, -1.0f, 1.0f));
    const float limit = std::numbers::pi_v<float> / 180.0f;
    // The angle is measured from straight up, so a positive pitch lowers it and raises the camera.
    const float newPolar = std::clamp(polar - pitch, limit, std::numbers::pi_v<float> - limit);
    const float azimuth = std::atan2(offset.x(), offset.z()) + yaw;
    offset = d * QVector3D(std::sin(newPolar) * std::sin(azimuth), std::cos(newPolar), std::sin(newPolar) * std::cos(azimuth));
    m_transform = lookAt(m_centre + offset, m_centre);
}

void OrbitCamera::dolly(float factor)
{
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return;
    const QVector3D p = clamped(m_centre + (position() - m_centre) * factor);
    m_transform.setColumn(3, QVector4D(p, 1.0f));
}

void OrbitCamera::pinch(float m)
{
    const QVector3D p = position();
    const QVector3D v = m_centre - p;
    const float d = v.length();
    if (d <= 0.0001f || !std::isfinite(m))
        return;
    // Only the upper side is held: 0.5 halves the distance, 2 counts as 0.9, and -1 doubles it.
    const float held = std::min(m, kLargestPinch);
    m_transform.setColumn(3, QVector4D(clamped(p + (v / d) * (held * d)), 1.0f));
}

void OrbitCamera::applyLens(double focalLength, bool orthographic)
{
    if (std::abs(m_focalLength - focalLength) > 0.1 && m_focalLength > 0 && focalLength > 0) {
        // Going from 50 to 100 mm doubles the distance.
        const QVector3D p = m_centre + (position() - m_centre) * float(focalLength / m_focalLength);
        m_transform.setColumn(3, QVector4D(clamped(p), 1.0f));
    }
    if (focalLength > 0) {
        m_focalLength = focalLength;
        m_camera.fieldOfView = float(render::fieldOfViewForLens(focalLength));
    }
    m_camera.usesOrthographicProjection = orthographic;
    if (orthographic)
        m_camera.orthographicScale = std::max(m_radius, 0.01f) * 1.3f;
}

} // namespace sculptory::viewer
