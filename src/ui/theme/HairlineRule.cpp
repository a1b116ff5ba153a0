#include "ui/theme/HairlineRule.h"

#include "ui/theme/Theme.h"

#include <QPainter>

namespace sculptory::ui {

HairlineRule::HairlineRule(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

void HairlineRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::hairline));
}

} // namespace sculptory::ui

#include "moc_HairlineRule.cpp"
