#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// The arithmetic of the source crop: the crop rectangle is normalised to the photo (fractions
// of its width and height, origin top-left, y downwards) and moved or resized by drags of its
// inside or of one of its eight handles. Pure functions.
namespace sculptory::ui::cutout::CropGeometry {

enum class Handle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };

// The handles in drawing order.
const QList<Handle>& handles();

// The smallest width and height a resize leaves.
constexpr double kMinimumSide = 0.06;
// A drag shorter than this (in points) changes nothing.
constexpr double kDragThreshold = 10;

// `rect` as shown over the photo drawn at `imageFrame`.
QRectF shown(const QRectF& rect, const QRectF& imageFrame);
// Where `handle` sits on the shown rectangle.
QPointF handlePoint(const QRectF& shownRect, Handle handle);
// `start` moved by (dx, dy) photo fractions, stopping flush with the photo's edges.
QRectF moved(const QRectF& start, double dx, double dy);
// `start` resized by dragging `handle` by (dx, dy) photo fractions. The rectangle never
// leaves the photo. With `square` the crop comes out square in pixels of a photo whose width
// is `aspect` times its height.
QRectF resized(const QRectF& start, Handle handle, double dx, double dy, bool square, double aspect = 1);

} // namespace sculptory::ui::cutout::CropGeometry
