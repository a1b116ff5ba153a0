// Tall scroll bars are painted in strips and copied into place: every bar must come out as the
// very pixels Fusion paints in place, in both appearances, at every pixel scale, in each state,
// and a bar with see-through pixels must be left to Fusion.

#include "ui/theme/Theme.h"
#include "ui/theme/ThemeStyle.h"

#include "ThemeTestSupport.h"

#include <QApplication>
#include <QCommonStyle>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace sculptory::ui;

namespace {

struct BarCase {
    const char* what;
    Qt::Orientation orientation;
    QSize size;
    int value; // of 0..1000, a page of 50
    QStyle::State extraState = {};
    QStyle::SubControls active = QStyle::SC_None;
    bool enabled = true;
};

class InspectableBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QStyleOptionSlider option() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return option;
    }
};

QImage surfaceFor(const QStyleOptionSlider& option, qreal ratio)
{
    QImage image((option.rect.size() + QSize(14, 10)) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(255, 0, 255)); // a colour no bar uses
    return image;
}

// The bar painted by `style` on the surface at a whole-pixel offset, clipped to the bar as its
// own paint is (Fusion draws a line a pixel outside the bar).
QImage painted(const QStyle& style, const QStyleOptionSlider& option, const InspectableBar& bar, qreal ratio)
{
    QImage image = surfaceFor(option, ratio);
    QPainter painter(&image);
    painter.translate(7, 5);
    painter.setClipRect(option.rect);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
    return image;
}

QStyleOptionSlider optionFor(const BarCase& c, InspectableBar& bar)
{
    bar.setOrientation(c.orientation);
    bar.setRange(0, 1000);
    bar.setPageStep(50);
    bar.setValue(c.value);
    bar.setEnabled(c.enabled);
    bar.resize(c.size);
    QStyleOptionSlider option = bar.option();
    option.subControls = QStyle::SC_All; // as the bar's own paint asks
    option.state |= c.extraState;
    option.activeSubControls = c.active;
    return option;
}

} // namespace

// Fusion, counting the bars it is asked to paint.
class CountingBars : public QProxyStyle {
public:
    CountingBars()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        bars += control == CC_ScrollBar;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    mutable int bars = 0;
};

// The theme's style over Fusion and, as the reference, Fusion under a proxy that changes nothing.
struct Styles {
    CountingBars* fusion = new CountingBars; // owned by `themed`
    ThemeStyle themed{fusion};
    QProxyStyle inPlace{QStyleFactory::create(QStringLiteral("Fusion"))};
};

// How many strips a bar of `size` is painted in at `ratio` (1: painted in place).
int stripsFor(QSize size, qreal ratio)
{
    const qreal rows = size.height() * ratio;
    if (ratio != std::round(ratio) || rows <= 64)
        return 1;
    return int(std::ceil(rows / 64));
}

TEST(ScrollBarStrips, TallBarsArePaintedAsFusionPaintsThemInPlace)
{
    Theme::instance().applyTo(*qApp);
    Styles styles;
    const BarCase cases[] = {
        {"tall, at the top", Qt::Vertical, QSize(15, 400), 0},
        {"tall, in the middle", Qt::Vertical, QSize(15, 400), 480},
        {"tall, at the foot", Qt::Vertical, QSize(15, 400), 1000},
        {"a strip and a row", Qt::Vertical, QSize(15, 65), 300},
        {"one strip", Qt::Vertical, QSize(15, 64), 300},
        {"long and odd", Qt::Vertical, QSize(17, 1003), 777},
        {"handle hovered", Qt::Vertical, QSize(15, 400), 480, QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider},
        {"handle pressed", Qt::Vertical, QSize(15, 400), 480, QStyle::State_Sunken, QStyle::SC_ScrollBarSlider},
        {"arrow pressed", Qt::Vertical, QSize(15, 400), 480, QStyle::State_Sunken, QStyle::SC_ScrollBarAddLine},
        {"disabled", Qt::Vertical, QSize(15, 400), 480, {}, QStyle::SC_None, false},
        {"horizontal", Qt::Horizontal, QSize(600, 15), 480},
    };
    sculptory::testing::inBothAppearances([&](bool dark) {
        for (const qreal ratio : {1.0, 2.0, 1.5}) {
            for (const BarCase& c : cases) {
                SCOPED_TRACE(::testing::Message() << c.what << ", ratio " << ratio << (dark ? ", dark" : ", light"));
                InspectableBar bar;
                const QStyleOptionSlider option = optionFor(c, bar);
                const QImage inPlace = painted(styles.inPlace, option, bar, ratio);
                ASSERT_NE(inPlace, surfaceFor(option, ratio));
                styles.fusion->bars = 0;
                EXPECT_EQ(painted(styles.themed, option, bar, ratio), inPlace);
                EXPECT_EQ(styles.fusion->bars, stripsFor(c.size, ratio));
            }
        }
    });
}

// A style whose bars let the surface show through in layers, as no Fusion bar does.
class SeeThroughBars : public QCommonStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control != CC_ScrollBar)
            return QCommonStyle::drawComplexControl(control, option, painter, widget);
        painter->fillRect(option->rect, QColor(40, 90, 40, 101));
        painter->fillRect(option->rect.adjusted(2, 30, -2, -30), QColor(230, 210, 190, 77));
        painter->fillRect(option->rect.adjusted(4, 60, -4, -60), QColor(10, 20, 250, 163));
    }
};

TEST(ScrollBarStrips, ABarWithSeeThroughPixelsIsPaintedInPlace)
{
    Theme::instance().applyTo(*qApp);
    ThemeStyle themed(new SeeThroughBars);
    SeeThroughBars inPlace;
    InspectableBar bar;
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "ratio " << ratio);
        const QStyleOptionSlider option = optionFor({"see-through", Qt::Vertical, QSize(15, 400), 480}, bar);
        const QImage expected = painted(inPlace, option, bar, ratio);
        ASSERT_NE(expected, surfaceFor(option, ratio));
        EXPECT_EQ(painted(themed, option, bar, ratio), expected);
    }
}

// A tall bar on screen, as a person sees it, in both appearances: painted in strips, it must
// show its arrows, groove and handle whole (screenshots under build/test-output/ui/theme/).
TEST(ScrollBarStrips, ATallBarOnScreenInBothAppearances)
{
    Theme::instance().applyTo(*qApp);
    sculptory::testing::inBothAppearances([](bool dark) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* bar = new InspectableBar(Qt::Vertical, &sheet);
        bar->setRange(0, 1000);
        bar->setPageStep(50);
        bar->setValue(480);
        bar->setGeometry(12, 12, 15, 400);
        sheet.resize(40, 424);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        const QImage shown = bar->grab().toImage();
        // The handle, the groove above it and the arrow buttons at both ends differ.
        const QStyleOptionSlider option = bar->option();
        const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QRgb handle = shown.pixel(7, slider.center().y());
        EXPECT_NE(shown.pixel(7, 100), handle) << (dark ? "dark" : "light");
        EXPECT_NE(shown.pixel(7, 7), shown.pixel(7, 100));
        EXPECT_NE(shown.pixel(7, 392), shown.pixel(7, 300));
        sculptory::testing::saveThemeScreenshot(sheet, "scroll-bar");
    });
}
