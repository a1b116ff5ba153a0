/*
 * Fixes the widget at one pixel across its orientation and lets it expand along the other, then
 * fills its whole area with the hairline colour, looked up afresh at each paint.
 */
#include "ui/theme/HairlineRule.h"

#include "ui/theme/Theme.h"

#include <QPainter>

namespace sculptory::ui {

HairlineRule::HairlineRule(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    repaintWithTheme(this);
}

void HairlineRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::hairline));
}

} // namespace sculptory::ui

#include "moc_HairlineRule.cpp"
