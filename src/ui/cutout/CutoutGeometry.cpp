/*
 * Turns view sizes into photo positions and back: fitted() gives the resting rectangle,
 * displayed() zooms and shifts it, pixelAt() reverses the result and clampPan() limits the shift.
 */
#include "ui/cutout/CutoutGeometry.h"

#include <algorithm>
#include <cmath>

namespace sculptory::ui::cutout::CutoutGeometry {

QRectF fitted(const QSizeF& view, const QSizeF& image)
{
    if (image.isEmpty())
        return {};
    // The smaller ratio wins, so the whole photo fits. A 1000 by 500 photo in an 844 by 644 view
    // gets min(0.8, 1.2) = 0.8 and lies at (22, 122), 800 by 400.
    const double scale = std::min(std::max(view.width() - 2 * kMargin, 50.0) / image.width(),
                                  std::max(view.height() - 2 * kMargin, 50.0) / image.height());
    const QSizeF size = image * scale;
    return QRectF(QPointF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2), size);
}

QRectF displayed(const QRectF& fit, double zoom, const QPointF& pan)
{
    const QSizeF size = fit.size() * zoom;
    const QPointF centre = fit.center() + pan;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QPointF pixelAt(const QPointF& point, const QRectF& shown, const QSizeF& image)
{
    if (shown.isEmpty() || image.isEmpty())
        return {};
    // Width alone gives the scale, as both axes share one.
    const double k = shown.width() / image.width();
    double x = (point.x() - shown.left()) / k;
    double y = (point.y() - shown.top()) / k;
    // Not-a-number fails every comparison and so becomes 0 as well.
    x = x > 0 ? std::min(x, image.width()) : 0.0;
    y = y > 0 ? std::min(y, image.height()) : 0.0;
    return {x, y};
}

QPointF clampPan(const QPointF& pan, const QRectF& fit, double zoom)
{
    // An 800 wide fit at zoom 1.5 may move 200 either way; at zoom 1 or less the limit is 0.
    const double mx = std::max(0.0, (fit.width() * zoom - fit.width()) / 2);
    const double my = std::max(0.0, (fit.height() * zoom - fit.height()) / 2);
    return {std::min(mx, std::max(-mx, pan.x())), std::min(my, std::max(-my, pan.y()))};
}

QString zoomText(double zoom)
{
    return QString::number(std::llround(zoom * 100)) + QLatin1Char('%');
}

} // namespace sculptory::ui::cutout::CutoutGeometry
