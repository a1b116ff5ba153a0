/*
 * Answers a few style queries itself and hands all others to the style that QProxyStyle wraps.
 */
#include "ui/shell/theme/ShellStyle.h"

#include <QAbstractItemView>

namespace sculptory::ui {

int ShellStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ToolBarIconSize: return 16;
    case PM_SmallIconSize: return 14;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void ShellStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    // The widget may be null, as the default argument shows; the cast then gives null too and the
    // focus frame is drawn as usual.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractItemView*>(widget))
        return; // rows show selection with their own highlight
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int ShellStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // The time in milliseconds that the pointer rests before a tool tip appears.
    if (hint == SH_ToolTip_WakeUpDelay)
        return 400;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace sculptory::ui
