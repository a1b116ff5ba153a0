#include "ui/theme/LigaturePainter.h"

#include "ui/theme/DevicePixels.h"
#include "ui/theme/Icons.h"

#include <QCoreApplication> // qAddPostRoutine
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <utility>

namespace sculptory::ui {

namespace {

// A ligature laid out once: its glyphs placed on a line whose top-left is the origin, and the
// line's box, which is what drawText centres.
struct ShapedLigature {
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal advance = 0; // drawText centres the glyphs on the line's advance
    qreal naturalWidth = 0; // and clips to the rectangle when this wide a box does not fit in it
    qreal height = 0; // ascent and descent, the height drawText centres
};

// The icon font at one size, on the GUI thread, where nearly all icons are painted. Qt sets up
// each size of a font it looks up through fontconfig, which costs a start about as much as
// drawing a dozen icons; here only the first size is looked up and the others are made from
// its engine, with its rendering settings (fontconfig gives the icon font the same at every
// size). They are let go while the application is still whole, before its fonts are.
const QRawFont& guiThreadRawFont(int pixelSize)
{
    static QHash<int, QRawFont> bySize;
    const auto found = bySize.constFind(pixelSize);
    if (found != bySize.constEnd())
        return *found;
    QRawFont font;
    if (bySize.isEmpty()) {
        font = QRawFont::fromFont(ligatureFont(pixelSize));
        qAddPostRoutine([] { bySize.clear(); });
    } else {
        font = bySize.constBegin().value();
        font.setPixelSize(pixelSize);
    }
    return *bySize.insert(pixelSize, font);
}

// Lays the ligature out as drawText does: one line of unbounded width at the origin, in `font`
// or, when it is valid, `rawFont`.
ShapedLigature layOutLigature(const QString& ligature, const QFont& font, const QRawFont& rawFont)
{
    ShapedLigature shaped;
    QTextLayout layout(ligature, font);
    if (rawFont.isValid())
        layout.setRawFont(rawFont);
    layout.setCacheEnabled(true); // keeps the shaped glyphs from the layout for glyphRuns()
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return shaped;
    }
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    shaped.advance = line.horizontalAdvance();
    shaped.naturalWidth = line.naturalTextWidth();
    shaped.height = line.height();
    // The icon font does not merge fallback fonts: every run comes from its one font engine.
    for (const QGlyphRun& run : line.glyphRuns()) {
        shaped.glyphs += run.glyphIndexes();
        shaped.positions += run.positions();
    }
    return shaped;
}

// The ligatures this thread has shaped, by (ligature, pixel size). A view paints a handful of
// icons at a handful of sizes; the bound only keeps a stray caller from growing it for ever.
const ShapedLigature& shapedLigature(const QString& ligature, int pixelSize, const QFont& font, const QRawFont& rawFont)
{
    constexpr qsizetype kMostKept = 256;
    thread_local QHash<std::pair<QString, int>, ShapedLigature> shapedByKey;
    const std::pair<QString, int> key(ligature, pixelSize);
    auto found = shapedByKey.constFind(key);
    if (found != shapedByKey.constEnd())
        return *found;
    if (shapedByKey.size() >= kMostKept)
        shapedByKey.clear();
    return *shapedByKey.insert(key, layOutLigature(ligature, font, rawFont));
}

} // namespace

QFont ligatureFont(int pixelSize)
{
    QFont font(Icons::fontFamily());
    font.setPixelSize(qMax(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintLigature(QPainter& painter, const QRectF& rect, const QString& ligature, int pixelSize)
{
    if (ligature.isEmpty() || Icons::fontFamily().isEmpty())
        return;
    const QFont font = ligatureFont(pixelSize);
    const QRawFont rawFont = onGuiThread() ? guiThreadRawFont(font.pixelSize()) : QRawFont::fromFont(font);
    const ShapedLigature& shaped = shapedLigature(ligature, font.pixelSize(), font, rawFont);
    if (shaped.glyphs.isEmpty())
        return;

    // drawText's offsets, unrounded: the glyph cache snaps the glyphs to pixels in both.
    const qreal top = (rect.height() - shaped.height) / 2;
    const qreal left = (rect.width() - shaped.advance) / 2;
    const QRectF box(rect.x() + (rect.width() - shaped.naturalWidth) / 2, rect.y() + top, shaped.naturalWidth,
                     shaped.height);

    QGlyphRun run;
    run.setRawFont(rawFont);
    run.setRawData(shaped.glyphs.constData(), shaped.positions.constData(), shaped.glyphs.size());
    const bool clips = !rect.contains(box);
    if (clips) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.drawGlyphRun(QPointF(rect.x() + left, rect.y() + top), run);
    if (clips)
        painter.restore();
}

} // namespace sculptory::ui
