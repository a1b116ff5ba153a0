/*
 * Steers a viewport's camera and converts between world and overlay coordinates, with the model's
 * centre, or the world origin when there is no box, as the common reference point. Moves go
 * through the viewport's lookFrom or setCameraTransform, while measurements read its current
 * camera and projection. Spinning and scrubbing each switch off the user's camera control and
 * switch it back on when they end. A running spin is stopped before the camera is pointed or a new
 * spin begins.
 */
#include "viewer/ModelPreviewController.h"

#include "viewer/CropSides.h"
#include "viewer/ModelViewport.h"

#include "render/Transforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sculptory::viewer {

ModelPreviewController::ModelPreviewController(QObject* parent) : QObject(parent)
{
    // Each tick is one fixed step of the spin, so uneven ticks show as uneven motion; Qt's default
    // coarse timer may be off by 5 percent.
    m_spinTimer.setTimerType(Qt::PreciseTimer);
    m_spinTimer.setInterval(1000 / 60);
}

ModelPreviewController::~ModelPreviewController() = default;

ModelViewport* ModelPreviewController::view() const
{
    return m_view;
}

void ModelPreviewController::setView(ModelViewport* view)
{
    m_view = view;
}

void ModelPreviewController::stopPreview()
{
    // The active timer is the only record of a spin. Without this check, pointCamera would turn
    // camera control back on during a scrub.
    if (!m_spinTimer.isActive())
        return;
    m_spinTimer.stop();
    // previewSpin connects a new lambda on every start; one left connected would go on moving the
    // camera beside the next.
    m_spinTimer.disconnect(this);
    if (m_view)
        m_view->setCameraControlEnabled(true);
    emit previewStateChanged(false);
}

std::optional<ModelSphere> ModelPreviewController::modelBounds() const
{
    if (!m_view || !m_view->modelBox())
        return std::nullopt;
    return modelSphere(*m_view->modelBox());
}

QVector3D ModelPreviewController::centreOrOrigin() const
{
    const auto bounds = modelBounds();
    return bounds ? bounds->centre : QVector3D();
}

void ModelPreviewController::pointCamera(const QVector3D& direction, float distanceScale)
{
    stopPreview();
    const auto bounds = modelBounds();
    if (!m_view || !bounds)
        return;
    const float fov = m_view->camera().camera().fieldOfView;
    // The floor keeps a tiny field of view from sending the camera off towards infinity.
    const float t = std::max(std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f), 0.01f);
    // 0.5773502 is the tangent of 30°, which cancels t at a 60° view. At 90° t is 1, so radius 1
    // and scale 1 give a distance of about 1.39 instead of 2.4.
    const float d = distanceScale * bounds->radius * 2.4f * 0.5773502f / t;
    // A direction too short to normalise falls back to viewing from +Z.
    const QVector3D u = direction.length() > 0.0001f ? direction.normalized() : QVector3D(0, 0, 1);
    m_view->lookFrom(bounds->centre + u * d, bounds->centre);
}

void ModelPreviewController::previewSpin(bool clockwise, double secondsPerTurn)
{
    stopPreview();
    if (!m_view || !m_view->scene())
        return;
    const QVector3D c = centreOrOrigin();
    const QVector3D o = m_view->camera().position() - c;
    if (o.length() <= 0.0001f)
        return;
    // The orbit is described by horizontal radius, height and angle from +Z towards +X, so it
    // starts where the camera already is. An offset of (3, 1, 4) gives r = 5 and h = 1, and
    // r·sin(a0) and r·cos(a0) return 3 and 4. The floor on r covers a camera straight above or
    // below the centre.
    const float r = std::max(std::hypot(o.x(), o.z()), 0.0001f);
    const float h = o.y();
    const float a0 = std::atan2(o.x(), o.z());
    const float s = clockwise ? -1.0f : 1.0f;
    const double period = std::max(secondsPerTurn, 0.5);
    m_view->setCameraControlEnabled(false);
    emit previewStateChanged(true);
    // The lambda's captures are const when it runs, so the count lives behind a pointer. Centre,
    // radius and height are fixed at the start and do not follow later changes to the box.
    auto ticks = std::make_shared<long long>(0);
    connect(&m_spinTimer, &QTimer::timeout, this, [this, c, r, h, a0, s, period, ticks] {
        // The viewport may be destroyed in mid-spin; stopping here ends the timer and still
        // reports the change of state.
        if (!m_view) {
            stopPreview();
            return;
        }
        // Ticks, not the clock: a late tick does not jump ahead.
        const double elapsed = double(*ticks) / 60.0;
        // With a period of 4 seconds, 60 ticks make 1 second and a quarter turn.
        const float a = a0 + s * float(2 * std::numbers::pi * elapsed / period);
        m_view->lookFrom(QVector3D(c.x() + r * std::sin(a), c.y() + h, c.z() + r * std::cos(a)), c);
        ++*ticks;
    });
    m_spinTimer.start();
}

std::optional<QVector3D> ModelPreviewController::viewDirection() const
{
    if (!m_view)
        return std::nullopt;
    const QVector3D offset = m_view->camera().position() - centreOrOrigin();
    if (offset.length() <= 0.0001f)
        return std::nullopt;
    return offset.normalized();
}

std::optional<QVector3D> ModelPreviewController::viewUp() const
{
    if (!m_view)
        return std::nullopt;
    // Column 1 of the camera's transform is its own Y axis in world space.
    const QVector3D up = m_view->camera().transform().column(1).toVector3D();
    if (up.length() <= 0.0001f)
        return std::nullopt;
    return up.normalized();
}

std::optional<float> ModelPreviewController::viewDistance() const
{
    if (!m_view)
        return std::nullopt;
    const float d = (m_view->camera().position() - centreOrOrigin()).length();
    if (d <= 0.0001f)
        return std::nullopt;
    return d;
}

std::optional<QVector2D> ModelPreviewController::framedOffset(double guideAspect) const
{
    // Written as a negation so that a NaN aspect is refused as well.
    if (!m_view || !(guideAspect > 0))
        return std::nullopt;
    const QMatrix4x4& m = m_view->camera().transform();
    const QVector3D right = m.column(0).toVector3D().normalized();
    const QVector3D up = m.column(1).toVector3D().normalized();
    // The camera looks along its negative Z axis, hence the sign; column 3 below is its position.
    const QVector3D forward = -m.column(2).toVector3D().normalized();
    const QVector3D v = centreOrOrigin() - m.column(3).toVector3D();
    const float depth = std::abs(QVector3D::dotProduct(forward, v));
    if (depth <= 0.0001f)
        return std::nullopt;
    const QVector2D offset(QVector3D::dotProduct(right, v), QVector3D::dotProduct(up, v));
    // Offsets under 0.3 percent of the depth count as centred, so rounding does not show up as a
    // shift: at depth 10 anything shorter than 0.03 becomes exactly zero.
    if (offset.length() < 0.003f * depth)
        return QVector2D(0, 0);
    return offset;
}

std::optional<float> ModelPreviewController::framedWorldHeight(double guideAspect, double inset) const
{
    if (!m_view || !(guideAspect > 0))
        return std::nullopt;
    const double w = m_view->width() - 2 * inset;
    const double h = m_view->height() - 2 * inset;
    if (!(w > 1) || !(h > 1))
        return std::nullopt;
    const ViewProjection projection = m_view->viewProjection();
    const auto centre = projection.project(centreOrOrigin());
    if (!centre)
        return std::nullopt;
    // The tallest guide of this aspect that fits the inset area. For 800 by 600 without inset at
    // 16:9, the width limits it to 450, so the points below lie at y 525 and 75.
    const double guide = std::min(h, w / guideAspect);
    const double midX = m_view->width() / 2.0, midY = m_view->height() / 2.0;
    // Both points use the centre's depth, so the distance is measured where the model stands and
    // not at the near or far plane.
    const auto top = projection.unproject(midX, midY + guide / 2, centre->depth);
    const auto bottom = projection.unproject(midX, midY - guide / 2, centre->depth);
    if (!top || !bottom)
        return std::nullopt;
    const float distance = (*top - *bottom).length();
    return distance > 0.0001f ? std::optional<float>(distance) : std::nullopt;
}

std::optional<OverlayPoint> ModelPreviewController::project(const QVector3D& world) const
{
    if (!m_view)
        return std::nullopt;
    const auto p = m_view->viewProjection().project(world);
    if (!p)
        return std::nullopt;
    // The projection's y runs upwards and the overlay's downwards: in a view 600 high, 450 becomes
    // 150.
    return OverlayPoint{QPointF(p->x, m_view->height() - p->y), p->depth};
}

std::optional<QVector3D> ModelPreviewController::unproject(const QPointF& point, double depth, double viewHeight) const
{
    if (!m_view)
        return std::nullopt;
    // Undoes the flip made by project, so viewHeight must be the height the point was taken at for
    // the two to match.
    return m_view->viewProjection().unproject(point.x(), viewHeight - point.y(), depth);
}

QMatrix4x4 ModelPreviewController::lookTransform(const QVector3D& position) const
{
    const QVector3D centre = centreOrOrigin();
    const QVector3D forward = (centre - position).normalized();
    // Looking almost straight up or down, the Y axis is nearly parallel to the view and cannot
    // serve as up, so -Z takes its place.
    const QVector3D up = std::abs(forward.y()) > 0.9999f ? QVector3D(0, 0, -1) : QVector3D(0, 1, 0);
    // At the centre itself there is no direction to look in; the result only moves to the
    // position, without turning.
    if ((centre - position).lengthSquared() <= 0) {
        QMatrix4x4 m;
        m.translate(position);
        return m;
    }
    return render::lookAtTransform(position, centre, up);
}

void ModelPreviewController::setCameraTransform(const QMatrix4x4& transform)
{
    if (m_view)
        m_view->setCameraTransform(transform);
}

void ModelPreviewController::setCameraPosition(const QVector3D& position, const QVector3D& target)
{
    if (m_view)
        m_view->lookFrom(position, target);
}

void ModelPreviewController::beginScrub(const ScrubRig& rig)
{
    m_scrubRig = rig;
    if (m_view)
        m_view->setCameraControlEnabled(false);
}

void ModelPreviewController::endScrub()
{
    // Without a stored rig, control is left alone, so a stray call does not hand it back during a
    // spin.
    if (!m_scrubRig)
        return;
    m_scrubRig.reset();
    if (m_view)
        m_view->setCameraControlEnabled(true);
}

std::vector<CropHandle> ModelPreviewController::cropHandles(const mesh::CropBox& box, const std::vector<int>& sides) const
{
    std::vector<CropHandle> handles;
    if (!m_view || !m_view->scene() || !m_view->modelBox())
        return handles;
    const auto& model = *m_view->modelBox();
    const QVector3D e = model.max - model.min;
    // A model flat along any axis gets no handles at all.
    if (e.x() <= 0 || e.y() <= 0 || e.z() <= 0)
        return handles;
    const ViewProjection projection = m_view->viewProjection();
    const double height = m_view->height();
    // Crop values are fractions of the model's box: on an axis from -1 to 3, a minimum of 0.25
    // lies at 0.
    const QVector3D w0 = box.min * e + model.min;
    const QVector3D w1 = box.max * e + model.min;
    const QVector3D c = (w0 + w1) * 0.5f;
    for (const int side : sides) {
        if (side < 0 || side > 5)
            continue;
        const CropSide& row = kCropSides[std::size_t(side)];
        const float f = row.low ? w0[row.axis] : w1[row.axis];
        QVector3D face = c, far = c;
        face[row.axis] = f;
        // The second point lies one full model extent further along the positive axis, for low and
        // high faces alike. The screen vector between the two therefore shows how far a change of
        // 1 in the crop value moves the face.
        far[row.axis] = f + e[row.axis];
        const auto p1 = projection.project(face);
        const auto p2 = projection.project(far);
        if (!p1 || !p2)
            continue;
        // The y difference is reversed to suit the overlay's downward axis.
        const QPointF unit(p2->x - p1->x, p1->y - p2->y);
        if (!CropHandles::hasHandle(unit))
            continue;
        handles.push_back({side, QPointF(p1->x, height - p1->y), unit});
    }
    return handles;
}

} // namespace sculptory::viewer

#include "moc_ModelPreviewController.cpp"
