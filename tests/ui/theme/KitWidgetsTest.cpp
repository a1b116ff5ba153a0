// The kit's pieces whose variants are parameters: the round glyph button's two kinds, the
// sheet header it closes, the checkerboard picture's fit, fill and outline, and the buttons
// that leave the keyboard focus alone.

#include "ui/theme/RoundGlyphButton.h"
#include "ui/theme/SheetColumn.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include "ThemeTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

// A pixel of a picture painted on a fresh panel-coloured image.
QColor paintedPixel(const QSize& size, const QImage& image, const CheckerPicture& look, QPoint at)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    // The ground shows wherever the picture is clipped away, which is what the case of the round
    // corners reads at 0,0.
    canvas.fill(Theme::color(ThemeColor::panel));
    QPainter painter(&canvas);
    paintCheckerPicture(painter, QRectF(QPointF(0, 0), QSizeF(size)), &image, look);
    painter.end();
    return canvas.pixelColor(at);
}

TEST(RoundGlyphButton, CloseAndMoreDifferInDiscShortcutAndName)
{
    struct Case {
        RoundGlyphButton::Kind kind;
        const char* name;
        bool discAtRest;
        bool escapePresses;
    };
    const Case cases[]
        = {{RoundGlyphButton::Kind::close, "Close", true, true}, {RoundGlyphButton::Kind::more, "More", false, false}};
    // The body runs anew for each appearance with its own widgets. A failed ASSERT in it returns
    // from the lambda only, not from the test.
    sculptory::testing::inBothAppearances([&](bool) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&sheet);
        std::vector<RoundGlyphButton*> buttons;
        for (const Case& c : cases) {
            buttons.push_back(new RoundGlyphButton(c.kind));
            // The layout belongs to `sheet`, so adding a button makes the sheet its parent and
            // owner; the vector holds plain pointers that are valid while the sheet lives.
            row->addWidget(buttons.back());
        }
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            RoundGlyphButton* button = buttons[i];
            EXPECT_EQ(button->accessibleName(), c.name);
            EXPECT_EQ(button->toolTip(), c.name);
            EXPECT_EQ(button->sizeHint(), QSize(22, 22));
            EXPECT_EQ(button->shortcut() == QKeySequence(Qt::Key_Escape), c.escapePresses) << c.name;
            // A point on the disc clear of the symbol, against a corner outside the disc.
            const auto onDisc = [button] {
                // In a 22-pixel button the centre is at 11,11: the point 11,4 is 7 pixels above
                // it, inside a disc of radius 11, while 0,0 is over 15 away. These are pixels of
                // the grabbed image, so they fit the layout at a device pixel ratio of 1.
                const QImage image = button->grab().toImage();
                return std::pair{image.pixelColor(11, 4), image.pixelColor(0, 0)};
            };
            const auto [rest, outside] = onDisc();
            EXPECT_EQ(rest != outside, c.discAtRest) << c.name;
            // The pointer lights the disc of both kinds; leaving puts it back.
            QEnterEvent enter(QPointF(11, 11), QPointF(11, 11), QPointF(11, 11));
            // `sendEvent` delivers at once, so the next grab already shows the hover state and no
            // real pointer has to move.
            QApplication::sendEvent(button, &enter);
            const auto [lit, outsideLit] = onDisc();
            EXPECT_NE(lit, outsideLit) << c.name;
            // The close button has a disc at rest, so differing from the corner proves nothing new
            // for it; its colour must change too.
            EXPECT_NE(lit, rest) << c.name;
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            EXPECT_EQ(onDisc().first, rest) << c.name;
        }
        sculptory::testing::saveThemeScreenshot(sheet, "round-glyph-buttons");
    });
}

TEST(SheetColumn, TheHeaderNamesTheSheetAndItsCloseButtonAndEscapeReject)
{
    // Each way of closing gets a dialog of its own, because a rejected one is hidden.
    for (const bool byEscape : {false, true}) {
        QDialog sheet;
        QVBoxLayout* column = sheetColumn(&sheet, QStringLiteral("Licences & Attributions"), {14, 14, 14, 14});
        // The empty widget takes the spare height through its stretch of 1.
        column->addWidget(new QWidget(&sheet), 1);
        sheet.resize(340, 200);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        auto* close = sheet.findChild<RoundGlyphButton*>(QStringLiteral("sheetClose"));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->kind(), RoundGlyphButton::Kind::close);
        // `right()` is the last column inside the rectangle: 340 - 1 - 14 = 325 for this sheet.
        EXPECT_EQ(close->geometry().right(), sheet.width() - 1 - 14) << "the header's margins are the caller's";
        QSignalSpy rejected(&sheet, &QDialog::rejected);
        if (byEscape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(close, Qt::LeftButton);
        // Exactly one signal is expected, since `QDialog` also rejects on Escape by itself and the
        // button's shortcut must not add a second.
        EXPECT_EQ(rejected.size(), 1) << (byEscape ? "Escape" : "click");
    }
}

TEST(CheckerPicture, FitsOrFillsTheImageAndOutlinesInsideTheEdge)
{
    // The appearance is set before the table below is built, because the table stores colours
    // already resolved from the theme.
    sculptory::testing::useAppearance(false);
    // A wide red image in a 40-point square: fitted, the board shows above and below it;
    // filled, it covers the square and its middle is cut away at the sides.
    QImage wide(80, 20, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    const QSize box(40, 40);
    struct Case {
        const char* name;
        CheckerPicture look;
        QPoint at;
        QColor expected;
    };
    const QColor red(Qt::red);
    // Fitted, the 80 by 20 image becomes 40 by 10 and covers rows 15 to 24, so 20,20 is red and
    // 9,2 is board. Filled, it becomes 160 by 40 and reaches the top. The board points lie on
    // checkerA squares: with squares of 4, 9,2 is column 2 of row 0 and 20,5 is column 5 of row 1,
    // both even sums.
    const Case cases[] = {
        {"fitted: the middle is the image", {.radius = 6, .square = 4}, {20, 20}, red},
        {"fitted: the board above it", {.radius = 6, .square = 4}, {9, 2}, Theme::color(ThemeColor::checkerA)},
        {"filled: the image reaches the top", {.radius = 6, .square = 4, .fill = true}, {20, 2}, red},
        {"inset: the edge stays board",
         {.radius = 6, .square = 4, .inset = 10, .fill = true},
         {20, 5},
         Theme::color(ThemeColor::checkerA)},
        {"outline drawn inside the edge",
         {.radius = 6, .square = 4, .fill = true, .outline = ThemeColor::accent, .outlineWidth = 2},
         {20, 0},
         Theme::color(ThemeColor::accent)},
        {"no outline: the image to the edge", {.radius = 6, .square = 4, .fill = true}, {20, 0}, red},
        {"corners are cut round", {.radius = 12, .square = 4, .fill = true}, {0, 0}, Theme::color(ThemeColor::panel)},
    };
    // `rgb()` leaves the alpha out, so only the colour channels are compared.
    for (const Case& c : cases)
        EXPECT_EQ(paintedPixel(box, wide, c.look, c.at).rgb(), c.expected.rgb()) << c.name;
}

TEST(ThemedButtonMakers, SymbolAndClickFocusAreParameters)
{
    QWidget page;
    ThemedButton* takes = quietButton(QStringLiteral("Cancel"), {}, 12, &page);
    ThemedButton* tabOnly
        = accentButton(QStringLiteral("Done"), QStringLiteral("checkmark"), 13, &page, ClickFocus::tabOnly);
    EXPECT_EQ(takes->kind(), ThemedButton::Kind::quiet);
    EXPECT_EQ(tabOnly->kind(), ThemedButton::Kind::accent);
    // Without a `ClickFocus` argument the button takes focus by click and by Tab; `tabOnly` drops
    // the click.
    EXPECT_EQ(takes->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tabOnly->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(takes->icon().isNull());
    EXPECT_FALSE(tabOnly->icon().isNull());
    EXPECT_EQ(tabOnly->cursor().shape(), Qt::PointingHandCursor);
}

// A label coloured again and again (a row enabled and disabled) follows the theme with its
// last colour and is repainted as often on a change of appearance as a label coloured once.
TEST(ThemeColorOfLabels, TheLastColourFollowsTheThemeThroughOneConnection)
{
    struct PaletteChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 or 0, and returning false lets the event go on to the label.
            count += event->type() == QEvent::PaletteChange;
            return false;
        }
    };
    // Inside `sculptory` the name `testing` finds `sculptory::testing`; GoogleTest's own namespace
    // needs a leading `::` here.
    testing::useAppearance(false);
    QLabel once;
    QLabel often;
    setThemeColor(&once, ThemeColor::inkTertiary);
    // The last round, i = 5, is odd and sets `inkTertiary`, so both labels end with the same
    // colour.
    for (int i = 0; i < 6; ++i)
        setThemeColor(&often, i % 2 == 0 ? ThemeColor::accent : ThemeColor::inkTertiary);
    PaletteChanges seenOnce;
    PaletteChanges seenOften;
    // The filters go on after the colouring, so the six changes above are not counted, only those
    // from the switch of appearance.
    once.installEventFilter(&seenOnce);
    often.installEventFilter(&seenOften);
    testing::useAppearance(true);
    EXPECT_EQ(often.palette().color(QPalette::WindowText), Theme::color(ThemeColor::inkTertiary));
    // Without this check, two counts of zero would satisfy the next one.
    EXPECT_GT(seenOnce.count, 0);
    EXPECT_EQ(seenOften.count, seenOnce.count);
    once.removeEventFilter(&seenOnce);
    often.removeEventFilter(&seenOften);
    // The appearance is shared by the whole process, so it is put back for the tests that follow.
    testing::useAppearance(false);
}

} // namespace
} // namespace sculptory::ui
