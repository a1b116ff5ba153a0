/*
 * Turns a moment in time into a frame number and paints that frame, keeping no state here: the
 * pictures and the progress of making them live in the cache that is passed in. Painting asks the
 * cache for the frame first, then whether the example is settled at that side, and draws the
 * picture or the progress ring accordingly.
 */
#include "ui/settings/showcase/ShowcasePlayback.h"

#include "ui/settings/showcase/ShowcaseExample.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "ui/settings/showcase/ShowcaseRenderer.h"
#include "ui/theme/SmallViews.h"

#include <QPainter>

#include <cmath>

namespace sculptory::ui::showcase {

int showcaseFrameAt(qint64 msecsSinceEpoch, int frameCount)
{
    // A count below 1 is taken as 1, so the remainder never divides by zero.
    const qint64 count = std::max(1, frameCount);
    const qint64 twentieths = msecsSinceEpoch / kShowcaseFrameIntervalMs; // truncates toward zero
    // A C++ remainder keeps the dividend's sign, so adding the count lifts times before the epoch
    // into range: with 72 frames, -100 ms gives -2, then 70.
    return int(((twentieths % count) + count) % count);
}

QColor showcaseViewportColour()
{
    return QColor::fromRgbF(kViewportRed, kViewportGreen, kViewportBlue);
}

int showcasePictureSide(double logicalSide, double devicePixelRatio)
{
    // Ratios below 1 count as 1, and 60 points at 1.5 give 90 pixels.
    return std::max(1, int(std::lround(logicalSide * std::max(1.0, devicePixelRatio))));
}

bool paintFitted(QPainter& painter, const QRectF& area, const QImage& picture)
{
    if (picture.isNull() || area.isEmpty())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::paintFitted(painter, picture, area);
    painter.restore();
    return true;
}

void paintTurntable(QPainter& painter, const QRectF& area, const ShowcaseExample& example, ShowcaseImageCache& cache,
                    int side, qint64 msecsSinceEpoch)
{
    const QImage picture = cache.frame(example, showcaseFrameAt(msecsSinceEpoch, example.frameCount), side);
    if (cache.isSettled(example, side)) {
        paintFitted(painter, area, picture);
        return;
    }
    // Still being prepared: a quiet ring that fills with the pictures made so far.
    const double radius = std::min(12.0, std::min(area.width(), area.height()) / 6);
    const QRectF ring(area.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 90 * 16 puts the start at the top, and the minus sign fills clockwise: progress 0.25 spans
    // -1440.
    painter.drawArc(ring, 90 * 16, -int(std::lround(cache.progress(example, side) * 360 * 16)));
    painter.restore();
}

} // namespace sculptory::ui::showcase
