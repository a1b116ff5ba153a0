/*
 * Paints a translucent frame with two vertical and two horizontal lines over its widget. A new
 * aspect schedules a repaint, and paintEvent then works the rectangle out afresh from the widget's
 * current size, so a resize needs no stored geometry.
 */
#include "viewer/FramingGuidesOverlay.h"

#include "viewer/CameraPath.h"

#include <QPainter>

namespace sculptory::viewer {

FramingGuidesOverlay::FramingGuidesOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FramingGuidesOverlay::setAspect(double aspect)
{
    if (m_aspect == aspect)
        return;
    m_aspect = aspect;
    update();
}

void FramingGuidesOverlay::paintEvent(QPaintEvent*)
{
    const QRectF guide = framingGuideRect(size(), m_aspect);
    // With no area to frame, nothing is drawn, not even the outline.
    if (guide.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the guide's edge.
    painter.setPen(QPen(QColor(255, 255, 255, int(0.55 * 255)), 1));
    // A pen 1 wide reaches 0.5 to either side of its path, hence the inset of 0.5.
    painter.drawRect(guide.adjusted(0.5, 0.5, -0.5, -0.5));
    QPen thirds(QColor(255, 255, 255, int(0.22 * 255)), 1);
    thirds.setCapStyle(Qt::FlatCap);
    painter.setPen(thirds);
    for (const double f : {1.0 / 3.0, 2.0 / 3.0}) {
        const double x = guide.left() + guide.width() * f;
        const double y = guide.top() + guide.height() * f;
        painter.drawLine(QPointF(x, guide.top()), QPointF(x, guide.bottom()));
        painter.drawLine(QPointF(guide.left(), y), QPointF(guide.right(), y));
    }
}

} // namespace sculptory::viewer

#include "moc_FramingGuidesOverlay.cpp"
