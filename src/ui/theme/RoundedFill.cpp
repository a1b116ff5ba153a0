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
    int width = 0;
    int height = 0;
    double radius = 0;
    QRgb color = 0;
    double scale = 0;
    QPixmapCache::Key key;
};

// The shape on transparency, made at most once while the pixmap cache keeps it. Cards and rows
// use a handful of shapes (per appearance), so a short list searched in order does.
QPixmap keptShape(const QRect& rect, double radius, const QColor& color, double scale)
{
    static std::vector<KeptShape> kept; // GUI thread only
    constexpr std::size_t kMostKept = 16;
    const QRgb rgba = color.rgba();
    const auto same = [&](const KeptShape& shape) {
        return shape.width == rect.width() && shape.height == rect.height() && shape.radius == radius
            && shape.color == rgba && shape.scale == scale;
    };
    auto found = std::find_if(kept.begin(), kept.end(), same);
    QPixmap pixmap;
    if (found != kept.end() && QPixmapCache::find(found->key, &pixmap))
        return pixmap;
    pixmap = QPixmap(int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale)));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter shapePainter(&pixmap);
    shapePainter.setRenderHint(QPainter::Antialiasing);
    fillDirectly(shapePainter, QRectF(QPointF(0, 0), QSizeF(rect.size())), radius, color);
    shapePainter.end();
    const KeptShape made{rect.width(), rect.height(), radius, rgba, scale, QPixmapCache::insert(pixmap)};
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
    painter.drawPixmap(QPointF(rect.topLeft()), keptShape(rect, radius, color, scale));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace sculptory::ui
