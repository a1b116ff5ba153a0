#include "ui/theme/RoundedFill.h"

#include "ui/theme/DevicePixels.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sculptory::ui {

namespace {

void fillDirectly(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// The device pixel scale when the painter lays `rect` on whole device pixels with nothing but
// a uniform scale and a shift, and copying a pixmap there blends as filling would; 0 otherwise.
double copyScale(const QPainter& painter, const QRect& rect)
{
    if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.hasClipping() || !painter.testRenderHint(QPainter::Antialiasing))
        return 0;
    return wholePixelScale(painter, QRectF(rect));
}

struct KeptShape {
    QSize pixels;
    double radius = 0;
    QRgb color = 0;
    double scale = 0;
    QPixmapCache::Key key;
};

// The shape `pixels` device pixels in size on transparency, made at most once while the pixmap
// cache keeps it. Cards and rows use a handful of shapes (per appearance), so a short list
// searched in order does.
QPixmap keptShape(const QSize& pixels, double radius, const QColor& color, double scale)
{
    static std::vector<KeptShape> kept; // GUI thread only
    constexpr std::size_t kMostKept = 16;
    const QRgb rgba = color.rgba();
    const auto same = [&](const KeptShape& shape) {
        return shape.pixels == pixels && shape.radius == radius && shape.color == rgba && shape.scale == scale;
    };
    auto found = std::find_if(kept.begin(), kept.end(), same);
    QPixmap pixmap;
    if (found != kept.end() && QPixmapCache::find(found->key, &pixmap))
        return pixmap;
    pixmap = QPixmap(pixels);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter shapePainter(&pixmap);
    shapePainter.setRenderHint(QPainter::Antialiasing);
    fillDirectly(shapePainter, QRectF(0, 0, pixels.width() / scale, pixels.height() / scale), radius, color);
    shapePainter.end();
    const KeptShape made{pixels, radius, rgba, scale, QPixmapCache::insert(pixmap)};
    if (found != kept.end()) {
        QPixmapCache::remove(found->key);
        *found = made;
    } else {
        if (kept.size() >= kMostKept) {
            QPixmapCache::remove(kept.front().key);
            kept.erase(kept.begin());
        }
        kept.push_back(made);
    }
    return pixmap;
}

// A large shape is put together from its four corners, copied from a kept square that holds
// them, and plain fills between them, whose pixels are whole in the shape: the same pixels
// without keeping, or blending, a picture of the whole card. `corner` is the side in device
// pixels of the square at each corner that the curve reaches into.
void fillFromCorners(QPainter& painter, const QRect& rect, int corner, double radius, const QColor& color, double scale)
{
    const QPixmap corners = keptShape(QSize(2 * corner, 2 * corner), radius, color, scale);
    const double side = corner / scale;
    const double left = rect.x();
    const double top = rect.y();
    const double right = left + rect.width();
    const double bottom = top + rect.height();
    painter.drawPixmap(QRectF(left, top, side, side), corners, QRectF(0, 0, corner, corner));
    painter.drawPixmap(QRectF(right - side, top, side, side), corners, QRectF(corner, 0, corner, corner));
    painter.drawPixmap(QRectF(left, bottom - side, side, side), corners, QRectF(0, corner, corner, corner));
    painter.drawPixmap(QRectF(right - side, bottom - side, side, side), corners, QRectF(corner, corner, corner, corner));
    painter.fillRect(QRectF(left + side, top, rect.width() - 2 * side, rect.height()), color);
    painter.fillRect(QRectF(left, top + side, side, rect.height() - 2 * side), color);
    painter.fillRect(QRectF(right - side, top + side, side, rect.height() - 2 * side), color);
}

} // namespace

void fillRoundedRect(QPainter& painter, const QRect& rect, double radius, const QColor& color)
{
    const double scale = rect.isEmpty() || !onGuiThread() ? 0 : copyScale(painter, rect);
    if (scale == 0) {
        fillDirectly(painter, QRectF(rect), radius, color);
        return;
    }
    // The copy lands on whole device pixels at the picture's own scale, where smoothing changes
    // nothing. Item views turn it on for their delegates, and with it on Qt blends the copy row
    // by row instead of as one block, through its thread pool (see kRowsFilledInPlace).
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QSize pixels(int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale)));
    // The curve stays within its radius of the corner; a pixel more keeps the antialiasing of
    // its ends inside the square too.
    const int corner = int(std::ceil(radius * scale)) + 1;
    constexpr int kSmallestFromCorners = 64; // device pixels: a smaller shape is copied whole
    if (std::min(pixels.width(), pixels.height()) >= std::max(kSmallestFromCorners, 2 * corner + 1))
        fillFromCorners(painter, rect, corner, radius, color, scale);
    else
        painter.drawPixmap(QPointF(rect.topLeft()), keptShape(pixels, radius, color, scale));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace sculptory::ui
