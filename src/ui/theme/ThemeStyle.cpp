#include "ui/theme/ThemeStyle.h"

#include "ui/theme/DevicePixels.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <vector>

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

// A tall scroll bar is painted in strips of kRowsFilledInPlace device rows, copied into place:
// its fills are a few pixels wide, and through Qt's thread pool a 400-pixel Fusion bar took
// 0.5 ms of processor time a paint, against 0.1 ms in strips. A copy is the pixels painting in
// place gives where the strip is opaque, as Fusion's bars are; a bar with any see-through
// pixel, or one off whole device pixels, is painted in place. Only a widget's whole bar is
// painted in strips: Fusion draws a line a pixel outside the bar, which the widget's clip
// hides and a strip leaves out.
constexpr int kStripRows = kRowsFilledInPlace;

bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// The bar's option for painting one strip: without the parts (arrow buttons, handle) that do
// not reach the strip, which every strip would otherwise paint only to clip them away. A part
// may draw a line just outside its area.
QStyleOptionSlider partsReaching(const QStyle& base, const QStyleOptionSlider& bar, const QRect& strip,
                                 const QWidget* widget)
{
    QStyleOptionSlider option = bar;
    for (const QStyle::SubControl part :
         {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSlider,
          QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast}) {
        const QRect area = base.subControlRect(QStyle::CC_ScrollBar, &bar, part, widget);
        if (area.isValid() && !area.adjusted(-2, -2, 2, 2).intersects(strip))
            option.subControls &= ~part;
    }
    return option;
}

bool drawScrollBarInStrips(const QStyle& base, const QStyleOptionSlider& bar, QPainter& painter,
                           const QWidget* widget)
{
    const QRect rect = bar.rect;
    if (!widget || rect != widget->rect())
        return false;
    const qreal scale = wholePixelScale(painter, QRectF(rect));
    if (scale == 0 || rect.height() * scale <= kStripRows || painter.opacity() != 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const int deviceWidth = qRound(rect.width() * scale);
    const int deviceHeight = qRound(rect.height() * scale);
    std::vector<QImage> strips;
    for (int top = 0; top < deviceHeight; top += kStripRows) {
        const int rows = std::min(kStripRows, deviceHeight - top);
        QImage strip(deviceWidth, rows, QImage::Format_ARGB32_Premultiplied);
        strip.setDevicePixelRatio(scale);
        strip.fill(Qt::transparent);
        const QRectF area(rect.left(), rect.top() + top / scale, rect.width(), rows / scale);
        const QStyleOptionSlider option = partsReaching(base, bar, area.toAlignedRect(), widget);
        QPainter stripPainter(&strip);
        stripPainter.setRenderHints(painter.renderHints());
        stripPainter.setFont(painter.font());
        stripPainter.translate(-area.topLeft());
        base.drawComplexControl(QStyle::CC_ScrollBar, &option, &stripPainter, widget);
        stripPainter.end();
        if (!opaque(strip))
            return false;
        strips.push_back(std::move(strip));
    }
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (std::size_t i = 0; i < strips.size(); ++i)
        painter.drawImage(QPointF(rect.left(), rect.top() + double(i) * kStripRows / scale), strips[i]);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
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

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control == CC_ScrollBar && bar && painter && baseStyle()
        && drawScrollBarInStrips(*baseStyle(), *bar, *painter, widget))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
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
