#pragma once

#include <QProxyStyle>

namespace sculptory::ui {

// The few style rules the palette cannot carry: no dotted focus frames on item views and
// flat tool buttons, toolbar icons at 16 pixels, tool tips without delay on icon buttons,
// radio buttons drawn in the theme's colours.
class ShellStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace sculptory::ui
