#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The arithmetic of the cutout canvas: where the photo sits in the view, how zoom and pan
// move it, and which photo pixel lies under a view point. Pure functions.
namespace sculptory::ui::cutout::CutoutGeometry {

// The room left around a fitted photo on each side, in points.
constexpr double kMargin = 22;
constexpr double kDefaultMaxZoom = 8;

// The photo (`image` pixels) fitted into `view`, centred, with at least 22 points on each
// side (the room never taken smaller than 50 points); small photos are enlarged.
QRectF fitted(const QSizeF& view, const QSizeF& image);
// The photo as shown at `zoom` over the fitted size, its centre moved by `pan`.
QRectF displayed(const QRectF& fit, double zoom, const QPointF& pan);
// The photo pixel under `point` (top-left origin), clamped to 0…width and 0…height.
QPointF pixelAt(const QPointF& point, const QRectF& shown, const QSizeF& image);
// `pan` kept so the zoomed photo's edge never moves inside the fitted rectangle.
QPointF clampPan(const QPointF& pan, const QRectF& fit, double zoom);
// The zoom as the controls show it: "150%" (rounded, halves away from zero).
QString zoomText(double zoom);

} // namespace sculptory::ui::cutout::CutoutGeometry
