// The wrapping chip layout: measuring and placing give the same lines, the wrap test is
// strictly greater, and a window surface resizes only past half a pixel.

#include "ui/theme/FlowChips.h"
#include "ui/utility/activity/WindowSurface.h"

#include "support/ViewTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace sculptory::ui {
namespace {

using flowchips::measure;
using flowchips::place;

// One table row: `chips` and `width` go in, `size` is what measure must return and `corners` what
// place must return, one corner per chip in the same order. An empty `width` means no proposal, so
// nothing forces a wrap. The expected numbers hold only for the gaps the test passes: 8 between
// chips and 6 between lines.
struct ChipCase {
    const char* name;
    QList<QSizeF> chips;
    std::optional<qreal> width;
    QSizeF size;
    QList<QPointF> corners; // placed in (0, 0, size's width or the proposal, …)
};

TEST(ActivityFlowChips, MeasureAndPlaceAgree)
{
    // The first two chips need 40 + 8 + 50 = 98, so 110 and 98 hold both, and the third would need
    // 166 and wraps to y = 24 + 6 = 30. At 97 each chip gets its own line, at 0, 20 + 6 = 26 and
    // 26 + 24 + 6 = 56. A chip wider than the proposal still gets a line, and the reported width
    // is held to the proposal.
    const ChipCase cases[] = {
        {"two share a line, the third wraps", {{40, 20}, {50, 24}, {60, 18}}, 110.0, {98, 24 + 6 + 18},
         {{0, 0}, {48, 0}, {0, 30}}},
        {"exactly 98 still fits two", {{40, 20}, {50, 24}, {60, 18}}, 98.0, {98, 48}, {{0, 0}, {48, 0}, {0, 30}}},
        {"97 does not", {{40, 20}, {50, 24}, {60, 18}}, 97.0, {60, 20 + 6 + 24 + 6 + 18},
         {{0, 0}, {0, 26}, {0, 56}}},
        {"one chip wider than the room", {{300, 20}}, 200.0, {200, 20}, {{0, 0}}},
        {"no width: one line", {{40, 20}, {50, 24}, {60, 18}}, std::nullopt, {40 + 8 + 50 + 8 + 60, 24},
         {{0, 0}, {48, 0}, {106, 0}}},
        {"no chips", {}, 100.0, {0, 0}, {}},
        {"a wide chip after another stands alone, the next starts a new line", {{30, 10}, {300, 12}, {20, 10}}, 100.0,
         {100, 10 + 6 + 12 + 6 + 10}, {{0, 0}, {0, 16}, {0, 34}}},
    };
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF size = measure(c.chips, 8, 6, c.width);
        EXPECT_EQ(size, c.size);
        // With no proposal, place gets an endless width, the counterpart of measure's empty one,
        // so both keep a single line.
        const qreal width = c.width.value_or(std::numeric_limits<qreal>::infinity());
        EXPECT_EQ(place(c.chips, 8, 6, QRectF(0, 0, width, size.height())), c.corners);
    }
}

TEST(ActivityFlowChips, PlacingStartsAtTheBoundsCorner)
{
    // The second chip ends at x = 10 + 40 + 8 + 50 = 108, the right edge of the bounds but beyond
    // their width of 98. It stays on the first line only if the wrap test allows for the left
    // offset.
    const QList<QPointF> corners = place({{40, 20}, {50, 24}, {60, 18}}, 8, 6, QRectF(10, 5, 98, 48));
    EXPECT_EQ(corners, (QList<QPointF>{{10, 5}, {58, 5}, {10, 35}}));
}

TEST(ActivityFlowChips, LayoutWrapsWidgetsAndReportsItsHeight)
{
    QWidget host;
    auto* layout = new FlowChipsLayout(8, 6, &host);
    // Fixed sizes leave the layout no freedom, so the heights can be worked out: at 110 the 60
    // wide chip wraps, giving 20 + 6 + 20 = 46, and at 500 one line of 20 is enough.
    for (int width : {40, 50, 60}) {
        auto* chip = new QWidget(&host);
        chip->setFixedSize(width, 20);
        layout->addWidget(chip);
    }
    EXPECT_EQ(layout->heightForWidth(110), 46);
    EXPECT_EQ(layout->heightForWidth(500), 20);
    EXPECT_EQ(layout->sizeHint(), QSize(166, 20));
    // Setting the geometry directly places the chips at once, without showing the host.
    layout->setGeometry(QRect(0, 0, 110, 46));
    EXPECT_EQ(layout->itemAt(1)->widget()->geometry(), QRect(48, 0, 50, 20));
    EXPECT_EQ(layout->itemAt(2)->widget()->geometry(), QRect(0, 26, 60, 20));
}

TEST(ActivityFlowChips, Screenshot)
{
    testing::inBothAppearances([](bool) {
        QWidget host;
        host.setObjectName("chips");
        auto* layout = new FlowChipsLayout(8, 6, &host);
        for (const char* text : {"Name", "Engine", "Triangles", "Texture size", "Date", "Watermark", "Source photo"}) {
            auto* chip = new QLabel(text, &host);
            chip->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 10px; padding: 2px 9px; }")
                                    .arg(Theme::color(ThemeColor::hairlineStrong).name()));
            layout->addWidget(chip);
        }
        // The height depends on the chips, so it is asked for after the last one was added.
        host.resize(260, layout->heightForWidth(260));
        host.show();
        QApplication::processEvents();
        testing::saveViewScreenshot(host, "utility", "flow-chips");
        EXPECT_GT(host.findChildren<QLabel*>().last()->y(), 0) << "the chips wrapped";
    });
}

TEST(ActivityWindowSurface, ResizesOnlyPastHalfAPixel)
{
    // A difference of exactly 0.5 leaves the window alone and 0.6 resizes it, whether it grows or
    // shrinks.
    EXPECT_FALSE(WindowSurface::needsResize(300, 300.5));
    EXPECT_FALSE(WindowSurface::needsResize(300.5, 300));
    EXPECT_TRUE(WindowSurface::needsResize(300, 300.6));
    EXPECT_TRUE(WindowSurface::needsResize(300.6, 300));
}

TEST(ActivityWindowSurface, StylesItsWindowAndKeepsTheWidth)
{
    QWidget window;
    window.resize(400, 200);
    auto* surface = new WindowSurface(QColor(10, 20, 30), 260, &window);
    window.show();
    // The height may change only once events run, so the test waits for it instead of checking
    // straight after show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.height() == 260; }, 2000));
    EXPECT_EQ(window.width(), 400);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(10, 20, 30));

    // Without a height only the colour changes.
    surface->setContentHeight(std::nullopt);
    surface->setColor(QColor(200, 100, 50));
    // Were the height of 260 still in force, the window would be pulled back from 333; the wait
    // gives a late resize time to show itself.
    window.resize(400, 333);
    QTest::qWait(50);
    EXPECT_EQ(window.height(), 333);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(200, 100, 50));

    // Outside a window nothing happens and nothing fails.
    WindowSurface alone(QColor(1, 2, 3), 100);
    alone.apply();
    EXPECT_NE(alone.height(), 100);
}

} // namespace
} // namespace sculptory::ui
