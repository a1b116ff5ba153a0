#pragma once

#include <QProxyStyle>

namespace sculptory::ui {

// The few style rules the palette cannot carry: no dotted focus frames on item views and
// flat tool buttons, toolbar icons at 16 pixels, tool tips without delay on icon buttons,
// radio buttons drawn in the theme's colours, and the icons Qt's own widgets ask for before
// the first frame (a line edit's clear button, the menu bar's overflow button) from the icon
// font like every other icon: the stock ones are PNGs whose reading loads every image-format
// plug-in and the desktop's icon theme, about 20 libraries. Tall scroll bars are painted a
// strip at a time (see drawComplexControl).
class ThemeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace sculptory::ui
