/*
 * Computes where a card's parts lie and paints the small pieces that go with its picture and
 * texts. The layout functions share one set of constants and have to agree with each other, and so
 * do the measuring and the painting of a pill. The painting functions keep nothing between calls:
 * they ask Theme for their colours each time and wrap their changes in save() and restore(), so
 * the caller's pen, brush, font and hints come back as they were.
 */
#include "ui/library/CardPainting.h"

#include "ui/library/LibraryFilter.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace sculptory::ui::library {

// Lays the parts out from the top down, each placed from the one above. QRect::bottom() is the
// last row inside a rectangle, hence the + 1 before each gap. A 218 x 239 cell at the origin gives
// a 200 x 217 card, a 200 x 173 preview, a name on rows 181 to 198 and a subtitle on rows 201 to
// 216, which is the card's last row.
CardGeometry CardGeometry::inCell(const QRect& cell)
{
    CardGeometry g;
    g.card = cell.adjusted(0, 0, -kColumnGap, -kRowGap);
    // Truncates exactly as cellHeight() does; if only one of them rounded, the subtitle could end
    // a row off the card's bottom.
    const int previewHeight = int(g.card.width() / kAspect);
    g.preview = QRect(g.card.left(), g.card.top(), g.card.width(), previewHeight);
    g.name = QRect(g.card.left() + 2, g.preview.bottom() + 1 + 8, g.card.width() - 4, 18);
    g.subtitle = QRect(g.name.left(), g.name.bottom() + 1 + 2, g.name.width(), 16);
    // For a preview 200 wide the button covers columns 166 to 191, which leaves 8 free at the
    // right; the export button then starts at 134, 6 columns before it.
    g.moreButton = QRect(g.preview.right() - 8 - kButton + 1, g.preview.top() + 8, kButton, kButton);
    g.exportButton = g.moreButton.translated(-(kButton + 6), 0);
    g.rotateHint = QRect(g.preview.left() + 8, g.preview.bottom() - 8 - 16, 16, 16);
    return g;
}

// Takes the width without the column gap. For 200 it is 173 + 44 + 22 = 239, the height inCell()
// divides up again.
int CardGeometry::cellHeight(int cardWidth)
{
    return int(cardWidth / kAspect) + kTextBlock + kRowGap;
}

// Must use the font and paddings of paintPill(), which takes its rectangle from here. The icon is
// a square as high as the text line.
QSize pillSize(const QString& text, const QFont& base)
{
    const QFont font = sizedFont(base, 8, QFont::DemiBold);
    const QFontMetrics metrics(font);
    const int icon = metrics.height();
    return {8 + icon + 4 + metrics.horizontalAdvance(text) + 8, metrics.height() + 8};
}

QRect paintPill(QPainter& painter, QPoint at, const QString& text, const QString& symbol, ThemeColor tint,
                const QFont& base)
{
    const QFont font = sizedFont(base, 8, QFont::DemiBold);
    const QFontMetrics metrics(font);
    const QRect rect(at, pillSize(text, base));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A translucent card fill stands in for the platform's material.
    QColor fill = Theme::color(ThemeColor::card);
    fill.setAlphaF(0.88);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    const int icon = metrics.height();
    Icons::icon(symbol, tint).paint(&painter, QRect(rect.left() + 8, rect.top() + 4, icon, icon));
    painter.setFont(font);
    painter.setPen(Theme::color(tint));
    // This rectangle is as wide as the whole pill and so reaches past its right end; left
    // alignment keeps the text inside, since pillSize() measured it.
    painter.drawText(QRect(rect.left() + 8 + icon + 4, rect.top(), rect.width(), rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
    return rect;
}

QRect paintTagChip(QPainter& painter, QPoint at, const QString& text, ThemeColor color, const QFont& base)
{
    QFont font = sizedFont(base, 7.5, QFont::Bold);
    // The style hint lets Qt choose another fixed-width font where no family of this name exists.
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    const QFontMetrics metrics(font);
    const QRect rect(at, QSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 4));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = Theme::color(color);
    QColor fill = tint;
    fill.setAlphaF(0.16);
    QColor back = Theme::color(ThemeColor::card);
    painter.setPen(Qt::NoPen);
    // The capsule is filled twice: the card colour goes under the 16 % tint, so the tint mixes
    // with it and not directly with what was painted before.
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
    return rect;
}

void paintTileButton(QPainter& painter, const QRect& rect, const QString& symbol, bool pressed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::color(pressed ? ThemeColor::inset : ThemeColor::card);
    fill.setAlphaF(0.92);
    painter.setBrush(fill);
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    // Half a pixel in on each side, so the 1 pixel outline stays within the rectangle.
    painter.drawEllipse(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    Icons::icon(symbol, ThemeColor::ink).paint(&painter, rect.adjusted(5, 5, -5, -5));
    painter.restore();
}

void paintHighlightedText(QPainter& painter, const QRect& rect, const QString& text, const QString& query,
                          const QFont& font, const QColor& color)
{
    const QFontMetrics metrics(font);
    // Cut first and searched afterwards: the match positions then index the string that is drawn,
    // and a match lost behind the ellipsis is not marked.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    QTextLayout layout(shown, font);
    QList<QTextLayout::FormatRange> formats;
    QColor background = Theme::color(ThemeColor::accent);
    background.setAlphaF(0.22);
    for (const auto& [start, length] : LibraryFilter::matchRanges(query, shown)) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(length);
        range.format.setBackground(background);
        range.format.setForeground(Theme::color(ThemeColor::accentDeep));
        formats << range;
    }
    layout.setFormats(formats);
    layout.setCacheEnabled(true); // keeps the shaped glyphs from the layout for drawing
    layout.beginLayout();
    // Lines can only be created between beginLayout() and endLayout(). One is enough, as the text
    // is already cut to the width.
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(rect.width());
    layout.endLayout();
    painter.save();
    // Colours the text outside the matches; the ranges bring their own foreground.
    painter.setPen(color);
    const qreal y = rect.top() + (rect.height() - metrics.height()) / 2.0;
    layout.draw(&painter, QPointF(rect.left(), y));
    painter.restore();
}

} // namespace sculptory::ui::library
