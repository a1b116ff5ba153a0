/*
 * Paints one symbol of the icon table centred in a fixed-size widget, looking the icon up at each
 * paint, so a new symbol, colour or appearance needs no more than an update().
 */
#include "ui/theme/SymbolIcon.h"

#include "ui/theme/Icons.h"

#include <QPainter>

#include <algorithm>

namespace sculptory::ui {

SymbolIcon::SymbolIcon(const QString& symbol, ThemeColor color, int size, int frame, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
    , m_frame(frame > 0 ? frame : size)
{
    setFixedSize(sizeHint());
    repaintWithTheme(this);
}

void SymbolIcon::setSymbol(const QString& symbol, ThemeColor color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize SymbolIcon::sizeHint() const
{
    // A frame smaller than the symbol limits only the width: size 24 in frame 20 gives 20 by 24,
    // and the symbol is then painted from x = -2.
    return {m_frame, std::max(m_frame, m_size)};
}

void SymbolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    if (m_white) {
        const QPixmap pixmap
            = Icons::icon(m_symbol, m_color).pixmap(square.size(), devicePixelRatioF(), QIcon::Selected);
        painter.drawPixmap(square, pixmap);
        return;
    }
    Icons::icon(m_symbol, m_color).paint(&painter, square);
}

} // namespace sculptory::ui

#include "moc_SymbolIcon.cpp"
