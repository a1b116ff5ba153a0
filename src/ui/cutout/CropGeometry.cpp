/*
 * Turns a drag of the crop rectangle or of one of its handles into a new rectangle. The inputs are
 * the rectangle at the start of the drag and the whole offset since then, in fractions of the
 * photo, so nothing is remembered between calls. Limits are applied after the offset, and the
 * square shape last. Only the mapping to the drawn rectangle deals in view coordinates.
 */
#include "ui/cutout/CropGeometry.h"

#include <algorithm>

namespace sculptory::ui::cutout::CropGeometry {

const QList<Handle>& handles()
{
    static const QList<Handle> all{Handle::topLeft,   Handle::top,        Handle::topRight, Handle::left,
                                   Handle::right,     Handle::bottomLeft, Handle::bottom,   Handle::bottomRight};
    return all;
}

QRectF shown(const QRectF& rect, const QRectF& imageFrame)
{
    return QRectF(imageFrame.left() + rect.x() * imageFrame.width(), imageFrame.top() + rect.y() * imageFrame.height(),
                  rect.width() * imageFrame.width(), rect.height() * imageFrame.height());
}

QPointF handlePoint(const QRectF& d, Handle handle)
{
    switch (handle) {
    case Handle::topLeft: return {d.left(), d.top()};
    case Handle::top: return {d.center().x(), d.top()};
    case Handle::topRight: return {d.right(), d.top()};
    case Handle::left: return {d.left(), d.center().y()};
    case Handle::right: return {d.right(), d.center().y()};
    case Handle::bottomLeft: return {d.left(), d.bottom()};
    case Handle::bottom: return {d.center().x(), d.bottom()};
    case Handle::bottomRight: return {d.right(), d.bottom()};
    }
    return {};
}

QRectF moved(const QRectF& start, double dx, double dy)
{
    // The size is kept and only the position is limited: with width 0.4 at left 0.5, a dx of 0.3
    // gives min(0.6, 0.8) = 0.6, so the right edge lands on 1.
    const double x = std::min(1 - start.width(), std::max(0.0, start.left() + dx));
    const double y = std::min(1 - start.height(), std::max(0.0, start.top() + dy));
    return QRectF(x, y, start.width(), start.height());
}

QRectF resized(const QRectF& start, Handle handle, double dx, double dy, bool square, double aspect)
{
    double minX = start.left();
    double minY = start.top();
    double maxX = start.left() + start.width();
    double maxY = start.top() + start.height();
    const bool movesLeft = handle == Handle::topLeft || handle == Handle::left || handle == Handle::bottomLeft;
    const bool movesRight = handle == Handle::topRight || handle == Handle::right || handle == Handle::bottomRight;
    const bool movesTop = handle == Handle::topLeft || handle == Handle::top || handle == Handle::topRight;
    const bool movesBottom = handle == Handle::bottomLeft || handle == Handle::bottom || handle == Handle::bottomRight;
    if (movesLeft)
        minX += dx;
    if (movesRight)
        maxX += dx;
    if (movesTop)
        minY += dy;
    if (movesBottom)
        maxY += dy;

    // An edge dragged across the opposite one pushes it along, keeping the minimum size.
    double left = std::min(maxX - kMinimumSide, std::max(0.0, minX));
    double top = std::min(maxY - kMinimumSide, std::max(0.0, minY));
    // Needs the final left edge. Dragging the right edge of 0.2 to 0.5 by -0.4 puts it at 0.1,
    // left drops to 0.04 and right stays 0.06 beyond it.
    double right = std::max(left + kMinimumSide, std::min(1.0, maxX));
    double bottom = std::max(top + kMinimumSide, std::min(1.0, maxY));
    // A right or bottom edge dragged past the photo's start leaves the smallest crop at the
    // start, never a crop reaching outside the photo.
    if (left < 0) {
        right -= left;
        left = 0;
    }
    if (top < 0) {
        bottom -= top;
        top = 0;
    }
    if (!square)
        return QRectF(left, top, right - left, bottom - top);

    // Square in pixels: the side in units of the photo's height. The corner across from the
    // dragged handle stays put.
    const double side = std::min((right - left) * aspect, bottom - top);
    // With aspect 1.5 and a free crop of 0.6 by 0.6, side is min(0.9, 0.6) = 0.6 and width 0.4,
    // which is 600 by 600 pixels of a 1500 by 1000 photo.
    const double width = side / aspect;
    const double height = side;
    double x = left;
    double y = top;
    // An edge handle has no single opposite corner, so top and left hold the bottom-right corner,
    // right and bottom the top-left one.
    switch (handle) {
    case Handle::topLeft:
    case Handle::top:
    case Handle::left:
        x = right - width;
        y = bottom - height;
        break;
    case Handle::topRight:
        y = bottom - height;
        break;
    case Handle::bottomLeft:
        x = right - width;
        break;
    case Handle::right:
    case Handle::bottom:
    case Handle::bottomRight:
        break;
    }
    x = std::clamp(x, 0.0, 1 - width);
    y = std::clamp(y, 0.0, 1 - height);
    return QRectF(x, y, width, height);
}

} // namespace sculptory::ui::cutout::CropGeometry
