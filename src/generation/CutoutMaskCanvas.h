#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>

#include <optional>

namespace sculptory::generation {

// The mask of a cutout edit: one grey byte per pixel, 255 keeps the pixel (the subject), 0
// removes it (the background); values between come from soft edges. Points are pixels of
// the photo, origin at the top-left, y downwards. Every painting operation returns the
// rectangle of pixels it may have changed, so that only that part needs compositing again.
class CutoutMaskCanvas {
public:
    // The alpha of `image` scaled to `size`: an opaque image keeps everything. Empty when
    // the image or the size is empty.
    static std::optional<CutoutMaskCanvas> fromAlphaOf(const QImage& image, QSize size);

    QSize size() const { return m_mask.size(); }
    int width() const { return m_mask.width(); }
    int height() const { return m_mask.height(); }
    // The mask itself (Format_Grayscale8).
    const QImage& image() const { return m_mask; }
    uchar at(int x, int y) const { return m_mask.constScanLine(y)[x]; }

    // A copy of the mask as it is now, for the undo history.
    QImage snapshot() const;
    // Replaces the whole mask with `snapshot` (a snapshot of this canvas).
    void restore(const QImage& snapshot);
    // Sets every pixel to `value`.
    void fill(uchar value);

    // One straight brush segment from `from` to `to`, `radius` pixels wide on each side, with
    // round caps: a segment of no length paints a round dot.
    QRect strokeSegment(QPointF from, QPointF to, double radius, bool keep);
    // Fills the closed polygon through `points` with the non-zero winding rule, so a path
    // that crosses itself is filled inside every loop. Fewer than three points paint nothing.
    QRect fillPolygon(const QList<QPointF>& points, bool keep);
    // Paints keep (or remove) through `objectMask`, a grey image of the mask's size used as
    // coverage: white paints fully, black leaves the mask, grey blends.
    QRect paintThrough(const QImage& objectMask, bool keep);

private:
    explicit CutoutMaskCanvas(QImage mask) : m_mask(std::move(mask)) {}

    QImage m_mask;
};

} // namespace sculptory::generation
