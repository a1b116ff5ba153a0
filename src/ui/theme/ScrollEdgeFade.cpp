/*
 * Keeps an overlay exactly over a scroll area's viewport and paints its two fading bands there.
 * Viewport resizes and moves arrive through the event filter, which leads to place(), and painting
 * then works from the overlay's own size.
 */
#include "ui/theme/ScrollEdgeFade.h"

#include <QEvent>
#include <algorithm>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>

namespace sculptory::ui {

ScrollEdgeFade::ScrollEdgeFade(QScrollArea* area, int height, ThemeColor background)
    : QWidget(area)
    , m_area(area)
    , m_height(height)
    , m_background(background)
{
    setObjectName(QStringLiteral("scrollEdgeFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The viewport's own resize comes after its geometry is final (the scroll area's comes
    // before it lays the viewport out).
    area->viewport()->installEventFilter(this);
    repaintWithTheme(this);
    place();
}

bool ScrollEdgeFade::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        place();
    // The events are just observed, so the viewport still handles them itself.
    return false;
}

void ScrollEdgeFade::place()
{
    setGeometry(m_area->viewport()->geometry());
    raise();
}

void ScrollEdgeFade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor solid = Theme::color(m_background);
    QColor clear = solid;
    clear.setAlpha(0);
    // Half the height at most, so the bands never overlap: with a fade of 24 in a viewport 30
    // high, each band is 15.
    const int band = std::min(m_height, height() / 2);
    QLinearGradient top(0, 0, 0, band);
    top.setColorAt(0, solid);
    top.setColorAt(1, clear);
    painter.fillRect(QRect(0, 0, width(), band), top);
    QLinearGradient bottom(0, height() - band, 0, height());
    bottom.setColorAt(0, clear);
    bottom.setColorAt(1, solid);
    painter.fillRect(QRect(0, height() - band, width(), band), bottom);
}

} // namespace sculptory::ui

#include "moc_ScrollEdgeFade.cpp"
