/*
 * Paints an 8-bit mask with strokes, polygons and object masks, and makes it from an image's
 * alpha. The painting methods write into the one mask image and return a rectangle clipped to it,
 * which the caller can use directly as pixel indexes. The canvas keeps no history: a caller takes
 * a snapshot() before painting and hands it to restore() to go back.
 */
#include "generation/CutoutMaskCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace sculptory::generation {

namespace {

QColor greyOf(bool keep) { return keep ? QColor(255, 255, 255) : QColor(0, 0, 0); }

// Antialiasing may touch one pixel beyond the exact shape.
QRect paintedArea(const QRectF& shape, QSize size)
{
    // toAlignedRect() rounds outwards, so partly covered edge pixels count as painted.
    return shape.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(0, 0), size));
}

} // namespace

std::optional<CutoutMaskCanvas> CutoutMaskCanvas::fromAlphaOf(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return std::nullopt;
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    if (alpha.size() != size)
        alpha = alpha.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (alpha.isNull())
        return std::nullopt;
    // The alpha bytes become the grey bytes as they are.
    QImage mask(size, QImage::Format_Grayscale8);
    if (mask.isNull())
        return std::nullopt;
    // Copying row by row keeps the result independent of how many padding bytes end each row.
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(mask.scanLine(y), alpha.constScanLine(y), size_t(size.width()));
    return CutoutMaskCanvas(std::move(mask));
}

QImage CutoutMaskCanvas::snapshot() const
{
    return m_mask.copy();
}

void CutoutMaskCanvas::restore(const QImage& snapshot)
{
    // A snapshot of another size or format is ignored and the mask stays. The assignment shares
    // the pixels; Qt separates them at the next write, so later painting doesn't alter the
    // caller's snapshot.
    if (snapshot.size() == m_mask.size() && snapshot.format() == m_mask.format())
        m_mask = snapshot;
}

void CutoutMaskCanvas::fill(uchar value)
{
    m_mask.fill(QColor(value, value, value));
}

QRect CutoutMaskCanvas::strokeSegment(QPointF from, QPointF to, double radius, bool keep)
{
    QPainter painter(&m_mask);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(greyOf(keep), 2 * radius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    if (from == to) {
        // A zero-length line draws nothing in every engine; a dot is what a press means.
        painter.setPen(Qt::NoPen);
        painter.setBrush(greyOf(keep));
        painter.drawEllipse(to, radius, radius);
    } else {
        painter.drawLine(from, to);
    }
    painter.end();
    // Normalising comes first, because a stroke to the left or upwards gives a negative width or
    // height that the margins would shrink. From (20,10) to (10,10) with radius 5, the box is 5 to
    // 25 by 5 to 15, and the returned area starts at (4,4) and is 22 by 12.
    const QRectF box = QRectF(from, to).normalized().adjusted(-radius, -radius, radius, radius);
    return paintedArea(box, size());
}

QRect CutoutMaskCanvas::fillPolygon(const QList<QPointF>& points, bool keep)
{
    if (points.size() < 3)
        return {};
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
    QPainter painter(&m_mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, greyOf(keep));
    painter.end();
    return paintedArea(path.boundingRect(), size());
}

QRect CutoutMaskCanvas::paintThrough(const QImage& objectMask, bool keep)
{
    if (objectMask.size() != m_mask.size())
        return {};
    const QImage coverage = objectMask.convertToFormat(QImage::Format_Grayscale8);
    const int value = keep ? 255 : 0;
    QRect changed;
    for (int y = 0; y < height(); ++y) {
        const uchar* cover = coverage.constScanLine(y);
        uchar* row = m_mask.scanLine(y);
        int first = -1;
        int last = -1;
        for (int x = 0; x < width(); ++x) {
            const int a = cover[x];
            if (a == 0)
                continue;
            // Adding 127 rounds to the nearest: mask 200 kept through coverage 100 gives (200 *
            // 155 + 255 * 100 + 127) / 255 = 222, where cutting off would give 221.
            row[x] = uchar((row[x] * (255 - a) + value * a + 127) / 255);
            if (first < 0)
                first = x;
            last = x;
        }
        // The result grows into the bounding box of the covered pixels; it stays empty when the
        // object mask is all black.
        if (first >= 0)
            changed |= QRect(first, y, last - first + 1, 1);
    }
    return changed;
}

} // namespace sculptory::generation
