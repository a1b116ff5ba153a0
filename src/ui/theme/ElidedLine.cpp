#include "ui/theme/ElidedLine.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace sculptory::ui {

namespace {

constexpr int kAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// Characters drawText gives a meaning of its own on one line (breaks, tabs, the separator of
// length variants): such a text is left to it.
bool hasFormattingCharacters(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9C || u == QChar::LineSeparator
            || u == QChar::ParagraphSeparator;
    });
}

void drawElidedThroughMetrics(QPainter& painter, const QRect& rect, const QString& text)
{
    painter.drawText(rect, kAlignment, QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

bool drawElidedLine(QPainter& painter, const QRect& rect, const QString& text)
{
    if (text.isEmpty())
        return false;
    const QFont& font = painter.font();
    if (painter.layoutDirection() == Qt::RightToLeft || font.underline() || font.overline() || font.strikeOut()
        || hasFormattingCharacters(text)) {
        drawElidedThroughMetrics(painter, rect, text);
        return false;
    }

    // The line as drawText lays it out: unwrapped, left to right, trailing spaces counted.
    QTextLayout layout(text, font, painter.device());
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(painter.layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true); // else the glyphs are dropped at endLayout and shaped again to draw
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    layout.endLayout();

    // A pixel to spare keeps the decision clear of the measurements' rounding, so a text the
    // ellipsis would touch is always left to the metrics.
    if (line.naturalTextWidth() > rect.width() - 1) {
        drawElidedThroughMetrics(painter, rect, text);
        return false;
    }
    // drawText centres the line's own height, not rounded up as QTextLine::height() gives it.
    const qreal height = line.ascent() + line.descent();
    const qreal top = rect.top() + (rect.height() - height) / 2;
    const bool overflows = top < rect.top() || top + height > rect.top() + rect.height();
    if (overflows) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(rect.left(), top));
    if (overflows)
        painter.restore();
    return true;
}

} // namespace sculptory::ui
