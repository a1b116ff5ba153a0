#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Text drawing shared by the caption, the watermark and the badge: one font family with
// digits of equal width (DejaVu Sans from the system's font package, whatever the desktop's
// default font is), and text with a soft shadow.
namespace sculptory::exporting::detail {

// The overlay font at `pixelSize` pixels; `bold` for the semibold texts.
QFont overlayFont(double pixelSize, bool bold);

// Converts a rectangle given with its origin at the bottom-left of an image `height` pixels
// high (y growing upwards) to Qt's top-left coordinates.
inline QRectF fromBottomLeft(const QRectF& rect, double height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

// Draws `text` with its top-left corner at `topLeft`, under it a copy in `shadowColor`
// blurred by about `blurRadius` pixels.
void drawTextWithShadow(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font,
                        const QColor& color, const QColor& shadowColor, double blurRadius);

// Blurs every channel of a premultiplied ARGB image in place: three box passes of the given
// radius in each direction, close to a Gaussian.
void boxBlur(QImage& image, int radius);

} // namespace sculptory::exporting::detail
