/*
 * Draws the camera path over the model and turns mouse input into edits of it. Screen positions
 * are not stored: painting, hit testing and the tooltip each call projectedKeyframes, so they
 * agree with the view's current camera. A press on a marker is held in m_press until the release,
 * which tells a click from a drag. Edits change the overlay's own copy of the path first and then
 * go out through keyframesEdited.
 */
#include "viewer/CameraPathOverlay.h"

#include "viewer/ModelViewport.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace sculptory::viewer {

CameraPathOverlay::CameraPathOverlay(ModelPreviewController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Move events then arrive only while a button is down, so mouseMoveEvent sees drags and no
    // hovering.
    setMouseTracking(false);
    // Markers follow the model while the user orbits: redraw with every frame.
    if (controller && controller->view())
        connect(controller->view(), &ModelViewport::frameDrawn, this, qOverload<>(&QWidget::update));
}

void CameraPathOverlay::setKeyframes(const Keyframes& keyframes)
{
    // A host that sets back the path it received from keyframesEdited ends here, without another
    // repaint.
    if (m_keyframes == keyframes)
        return;
    m_keyframes = keyframes;
    update();
}

void CameraPathOverlay::setSelected(std::optional<int> selected)
{
    // The signal follows real changes only, so a host that answers it by setting the same
    // selection does not start a loop.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    emit selectedChanged(selected);
}

void CameraPathOverlay::select(int index)
{
    setSelected(index);
}

// Every keyframe gets an entry, empty or not, so an index into the result is also an index into
// m_keyframes. Once the controller is gone all entries are empty and nothing is drawn or hit.
std::vector<std::optional<OverlayPoint>> CameraPathOverlay::projectedKeyframes() const
{
    std::vector<std::optional<OverlayPoint>> projected;
    for (const auto& keyframe : m_keyframes)
        projected.push_back(m_controller ? m_controller->project(keyframe.column(3).toVector3D()) : std::nullopt);
    return projected;
}

void CameraPathOverlay::insertMidpoint(int index)
{
    // An insertion needs a keyframe on both sides: with 4 keyframes, indices 0 to 2 pass.
    if (index < 0 || index + 1 >= int(m_keyframes.size()))
        return;
    // midpoint returns a new matrix before insert begins to shift the two elements it was made
    // from.
    m_keyframes.insert(m_keyframes.begin() + index + 1,
                       CameraPath::midpoint(m_keyframes[std::size_t(index)], m_keyframes[std::size_t(index) + 1]));
    update();
    // The longer path goes out before the selection, so a listener to selectedChanged has already
    // been told of the keyframe the index means.
    emit keyframesEdited(m_keyframes);
    select(index + 1);
}

std::optional<int> CameraPathOverlay::markerAt(const QPointF& point,
                                               const std::vector<std::optional<OverlayPoint>>& projected) const
{
    // The last drawn marker lies on top.
    for (int i = int(projected.size()) - 1; i >= 0; --i) {
        const auto& p = projected[std::size_t(i)];
        if (p && std::hypot(p->point.x() - point.x(), p->point.y() - point.y()) <= kMarkerSize / 2)
            return i;
    }
    return std::nullopt;
}

std::optional<int> CameraPathOverlay::insertAt(const QPointF& point,
                                               const std::vector<std::optional<OverlayPoint>>& projected) const
{
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number on an empty
    // path.
    for (std::size_t i = 0; i + 1 < projected.size(); ++i) {
        if (!projected[i] || !projected[i + 1])
            continue;
        // This is the middle on the screen, while the inserted keyframe lies halfway in the scene.
        // Under perspective the new marker can therefore appear a little away from the plus.
        const QPointF middle = (projected[i]->point + projected[i + 1]->point) / 2;
        if (std::hypot(middle.x() - point.x(), middle.y() - point.y()) <= kInsertSize / 2)
            return int(i);
    }
    return std::nullopt;
}

void CameraPathOverlay::paintEvent(QPaintEvent*)
{
    const auto projected = projectedKeyframes();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    bool started = false;
    for (const auto& p : projected) {
        if (!p)
            continue;
        if (!started)
            path.moveTo(p->point);
        else
            path.lineTo(p->point);
        started = true;
    }
    QColor line = m_accent;
    line.setAlphaF(0.8f);
    QPen dashed(line, 2, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
    dashed.setDashPattern({2.5, 2.5}); // 5 on, 5 off at a width of 2
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    // Later drawing covers earlier drawing: the line lies lowest, then the pluses, then the
    // markers.
    for (std::size_t i = 0; i + 1 < projected.size(); ++i) {
        if (!projected[i] || !projected[i + 1])
            continue;
        const QPointF middle = (projected[i]->point + projected[i + 1]->point) / 2;
        const QRectF circle(middle.x() - kInsertSize / 2, middle.y() - kInsertSize / 2, kInsertSize, kInsertSize);
        painter.setPen(QPen(m_accent, 1.5));
        painter.setBrush(Qt::white);
        // Inset by half the 1.5 pen, so the outline's outer edge is kInsertSize across, the same
        // circle that insertAt tests.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.setPen(QPen(m_accent, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(middle.x() - 4, middle.y()), QPointF(middle.x() + 4, middle.y()));
        painter.drawLine(QPointF(middle.x(), middle.y() - 4), QPointF(middle.x(), middle.y() + 4));
    }

    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    for (std::size_t i = 0; i < projected.size(); ++i) {
        if (!projected[i])
            continue;
        // An empty m_selected equals no index, so without a selection every marker has its normal
        // size.
        const bool isSelected = m_selected == int(i);
        const double size = kMarkerSize * (isSelected ? 1.15 : 1.0);
        const QPointF c = projected[i]->point;
        const QRectF circle(c.x() - size / 2, c.y() - size / 2, size, size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
        // A dark disc one pixel lower and one pixel larger on each side; the marker drawn over it
        // leaves only a rim that reads as a shadow.
        painter.drawEllipse(circle.translated(0, 1).adjusted(-1, -1, 1, 1));
        painter.setBrush(m_accent);
        painter.drawEllipse(circle);
        const double ring = isSelected ? 3 : 1.5;
        painter.setPen(QPen(Qt::white, ring));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the ring's width, so a thicker ring grows inwards and the marker keeps its
        // outer size.
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
    }
}

bool CameraPathOverlay::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // The plus buttons are drawn, not widgets: their help text follows the pointer here.
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto projected = projectedKeyframes();
    if (const auto insert = insertAt(help->pos(), projected)) {
        const QPointF middle = (projected[std::size_t(*insert)]->point + projected[std::size_t(*insert) + 1]->point) / 2;
        const QRect button = QRectF(middle.x() - kInsertSize / 2, middle.y() - kInsertSize / 2, kInsertSize, kInsertSize)
                                 .toAlignedRect();
        // Qt hides the tip once the pointer leaves the rectangle given here, so it lasts exactly
        // as long as the pointer is around this plus.
        QToolTip::showText(help->globalPos(), insertHelpText(), this, button);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void CameraPathOverlay::mousePressEvent(QMouseEvent* event)
{
    const auto projected = projectedKeyframes();
    // The plus is tested first, so a press where it overlaps a marker inserts a keyframe.
    if (const auto insert = insertAt(event->position(), projected)) {
        insertMidpoint(*insert);
        event->accept();
        return;
    }
    if (const auto marker = markerAt(event->position(), projected)) {
        // The depth is kept from the press, so every move of the drag is unprojected at the same
        // distance.
        m_press = Press{*marker, event->position(), projected[std::size_t(*marker)]->depth, false};
        event->accept();
        return;
    }
    event->ignore(); // the viewport below orbits
}

void CameraPathOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    const QPointF moved = event->position() - m_press->start;
    // Below the threshold the press can still become a click. Once dragging is set the distance no
    // longer counts, so a marker can be brought back close to its start.
    if (!m_press->dragging && std::hypot(moved.x(), moved.y()) < kDragThreshold)
        return;
    m_press->dragging = true;
    select(m_press->marker);
    if (!m_controller)
        return;
    const auto world = m_controller->unproject(event->position(), m_press->depth, height());
    if (!world)
        return;
    m_keyframes[std::size_t(m_press->marker)] = m_controller->lookTransform(*world);
    update();
    emit keyframesEdited(m_keyframes);
}

void CameraPathOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    // Copied and cleared first, so that code run by the signal from select finds no press in
    // progress.
    const Press press = *m_press;
    m_press.reset();
    // A drag has already made its edits. The index is checked because the host may have set a
    // shorter path since the press.
    if (press.dragging || press.marker >= int(m_keyframes.size()))
        return;
    select(press.marker);
    if (m_controller) {
        m_controller->stopPreview();
        m_controller->setCameraTransform(m_keyframes[std::size_t(press.marker)]);
    }
    event->accept();
}

} // namespace sculptory::viewer

#include "moc_CameraPathOverlay.cpp"
