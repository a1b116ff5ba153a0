#include "ui/theme/ThemeStyle.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace sculptory::ui {

namespace {

// A radio button's circle in the theme's colours. Fusion outlines it in a shade of the window
// colour, which all but vanishes on the dark panels; here the ring is the strong hairline and
// the chosen one is filled with the accent, as in both appearances elsewhere.
void drawRadioIndicator(const QStyleOption& option, QPainter& painter)
{
    const qreal side = std::min(option.rect.width(), option.rect.height()) - 2;
    const QRectF circle(QPointF(option.rect.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5), QSizeF(side, side));
    const bool on = option.state & QStyle::State_On;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!(option.state & QStyle::State_Enabled))
        painter.setOpacity(0.45);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::accent));
        painter.drawEllipse(circle);
        const qreal dot = side * 0.36;
        painter.setBrush(QColor(Qt::white));
        painter.drawEllipse(QRectF(circle.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
    } else {
        painter.setPen(QPen(Theme::color(ThemeColor::inkTertiary), 1));
        painter.setBrush(Theme::color(ThemeColor::card));
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

} // namespace

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ToolBarIconSize: return 16;
    case PM_SmallIconSize: return 14;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractItemView*>(widget))
        return; // rows show selection with their own highlight
    if (element == PE_IndicatorRadioButton && option && painter) {
        drawRadioIndicator(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return 400;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon ThemeStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    switch (icon) {
    case SP_LineEditClearButton: return Icons::icon(QStringLiteral("xmark.circle.fill"), ThemeColor::inkSecondary);
    case SP_ToolBarHorizontalExtensionButton: return Icons::icon(QStringLiteral("chevron.right"), ThemeColor::ink);
    case SP_ToolBarVerticalExtensionButton: return Icons::icon(QStringLiteral("chevron.down"), ThemeColor::ink);
    default: break;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace sculptory::ui
