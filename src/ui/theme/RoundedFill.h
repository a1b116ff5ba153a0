#pragma once

class QColor;
class QPainter;
class QRect;

namespace sculptory::ui {

// Fills a rectangle with round corners in one colour, without outline: the same pixels as
//     painter.setPen(Qt::NoPen); painter.setBrush(color); painter.drawRoundedRect(QRectF(rect), radius, radius)
// with the painter's own render hints, leaving the painter as it was. Rasterising the round
// corners with antialiasing costs several times what copying the finished shape does, so a
// shape drawn on whole device pixels, at full opacity, without a clip and in the usual
// composition is drawn once into a pixmap kept per size, radius, colour and pixel scale, and
// copied from then on (a large one from a kept square of its four corners, with plain fills
// between them); any other is drawn directly. The copy blends exactly as the fill does.
// GUI thread only for the kept pixmaps; other threads always draw directly.
void fillRoundedRect(QPainter& painter, const QRect& rect, double radius, const QColor& color);

} // namespace sculptory::ui
