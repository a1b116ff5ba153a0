/*
 * Draws the crop handles over the viewport and turns mouse drags on them into box edits. Handle
 * positions are not stored: painting, hit testing and tooltips ask the controller afresh through
 * handles(). A press on a knob freezes the handle and the box in m_drag, moves compute a new box
 * from that snapshot and emit boxEdited, and release drops it. Presses elsewhere are ignored so
 * that they pass to the widget below.
 */
#include "viewer/CropHandlesOverlay.h"

#include "viewer/CropSession.h"
#include "viewer/CropSides.h"
#include "viewer/ModelPreviewController.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace sculptory::viewer {

CropHandlesOverlay::CropHandlesOverlay(CropSession* session, ModelPreviewController* controller, QWidget* parent)
    : QWidget(parent), m_session(session), m_controller(controller)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Whole milliseconds, so 33. No camera signal is connected here; the repeated repaint is what
    // keeps the knobs on the faces while the view moves.
    m_refresh.setInterval(1000 / 30);
    connect(&m_refresh, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    if (session) {
        connect(session, &CropSession::flatCutChanged, this, qOverload<>(&QWidget::update));
        connect(session, &CropSession::flatSideChanged, this, qOverload<>(&QWidget::update));
    }
}

void CropHandlesOverlay::setBox(const std::optional<mesh::CropBox>& box)
{
    // Lets the host hand back the box it just got from boxEdited without asking for another
    // repaint.
    if (m_box == box)
        return;
    m_box = box;
    update();
}

std::vector<int> CropHandlesOverlay::visibleSides() const
{
    if (m_session && m_session->flatCut())
        return {m_session->flatSide()};
    return {0, 1, 2, 3, 4, 5};
}

std::vector<CropHandle> CropHandlesOverlay::handles() const
{
    return m_controller ? m_controller->cropHandles(box(), visibleSides()) : std::vector<CropHandle>{};
}

QString CropHandlesOverlay::tooltip(int side)
{
    if (side < 0 || side > 5)
        return {};
    return QStringLiteral("Drag to cut from the %1. Alt resizes from the centre.")
        .arg(QString::fromLatin1(kCropSides[std::size_t(side)].name).toLower());
}

bool CropHandlesOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (const CropHandle& handle : handles()) {
            const QPointF d = help->pos() - handle.point;
            if (std::hypot(d.x(), d.y()) <= kHitSize / 2) {
                QToolTip::showText(help->globalPos(), tooltip(handle.side), this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CropHandlesOverlay::showEvent(QShowEvent* event)
{
    m_refresh.start();
    QWidget::showEvent(event);
}

void CropHandlesOverlay::hideEvent(QHideEvent* event)
{
    m_refresh.stop();
    QWidget::hideEvent(event);
}

void CropHandlesOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const CropHandle& handle : handles()) {
        const QRectF knob(handle.point.x() - kKnobSize / 2, handle.point.y() - kKnobSize / 2, kKnobSize, kKnobSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.25 * 255)));
        painter.drawEllipse(knob.translated(0, 1).adjusted(-1, -1, 1, 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(knob);
        painter.setPen(QPen(m_accent, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-point pen straddles its path; inset by 1, the ring's outer edge lands on the edge
        // of the 14-point knob.
        painter.drawEllipse(knob.adjusted(1, 1, -1, -1));
    }
}

void CropHandlesOverlay::mousePressEvent(QMouseEvent* event)
{
    for (const CropHandle& handle : handles()) {
        const QPointF d = event->position() - handle.point;
        // The hit circle has a radius of 15 points, while the drawn knob has 7.
        if (std::hypot(d.x(), d.y()) <= kHitSize / 2) {
            // The unit is frozen too, so pointer travel keeps the same scale while the box changes
            // under it.
            m_drag = Drag{handle, event->position(), box()};
            event->accept();
            return;
        }
    }
    event->ignore(); // the viewport below orbits
}

void CropHandlesOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag)
        return;
    // The modifier is read now, not from the gesture: pressing Alt mid-drag takes effect.
    const bool symmetric = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    // Uses the whole movement since the press, so clamping loses nothing along the way and letting
    // go of Alt mid-drag puts the opposite face back where it started.
    const mesh::CropBox box = CropHandles::dragged(m_drag->startBox, m_drag->handle.side, m_drag->handle.unit,
                                                   event->position() - m_drag->start, symmetric);
    m_box = box;
    update();
    emit boxEdited(box);
}

void CropHandlesOverlay::mouseReleaseEvent(QMouseEvent*)
{
    // The last move has already reported its box, so release emits nothing.
    m_drag.reset();
}

} // namespace sculptory::viewer

#include "moc_CropHandlesOverlay.cpp"
