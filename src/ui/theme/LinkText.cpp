/*
 * Draws a line of text, with an optional icon before it, as a button fixed to the size of its
 * contents. Both the size hint and the painting use symbolWidth(), so the room reserved and the
 * room used agree.
 */
#include "ui/theme/LinkText.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QPainter>

namespace sculptory::ui {

LinkText::LinkText(const QString& text, qreal size, ThemeColor color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(text);
    setFont(pixelFont(size));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

QSize LinkText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {symbolWidth() + metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void LinkText::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

// With a 13-pixel font: 13 for the symbol and 13 / 3 = 4, in whole pixels, for the gap, 17 in all.
int LinkText::symbolWidth() const
{
    // The symbol is as tall as the text's capitals, with a space's room after it.
    return m_symbol.isEmpty() ? 0 : font().pixelSize() + font().pixelSize() / 3;
}

void LinkText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal opacity = isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4;
    QRect area = rect();
    if (!m_symbol.isEmpty()) {
        const int side = font().pixelSize();
        painter.setOpacity(opacity);
        Icons::icon(m_symbol, m_color).paint(&painter, QRect(0, (height() - side) / 2, side, side));
        // The text's pen is given the opacity itself; with 0.7 left on the painter, a pressed
        // button's text would fade twice, to about 0.49.
        painter.setOpacity(1);
        area.setLeft(symbolWidth());
    }
    painter.setFont(font());
    painter.setPen(themeColor(m_color, opacity));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace sculptory::ui

#include "moc_LinkText.cpp"
