// A line drawn from its one layout must be the very pixels drawText gives the elided text, for
// every kind of text a name or subtitle holds, in the fonts and rectangles of the lists and at
// every pixel scale; lines it cannot vouch for are drawn the old way.

#include "ui/theme/ElidedLine.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

// The rows of the test's table are aggregates filled from the front, so the order of the fields
// matters: a new field belongs at the end, or the values in the existing rows shift. A row that
// sets a late field such as `oneLayout` has to spell out the ones before it.
struct LineCase {
    const char* what;
    QString text;
    int pixelSize = 13;
    QFont::Weight weight = QFont::Normal;
    int width = 150; // 0: the text's own width, rounded
    int height = 0; // 0: the font's height, as the lists give it
    qreal ratio = 1;
    bool oneLayout = true; // drawn from its layout rather than through the metrics
    QPointF shift{}; // the rows' arrival moves the painter by fractions of a pixel
};

QFont fontFor(const LineCase& c)
{
    QFont font;
    font.setPixelSize(c.pixelSize);
    font.setWeight(c.weight);
    return font;
}

// The rectangle starts at 7,5 and `drawn` makes the image 20 pixels larger each way, which leaves
// 13 pixels at the right and 15 at the bottom. Ink that strays outside the rectangle therefore
// still lands in the image and is compared.
QRect rectFor(const LineCase& c)
{
    const QFontMetrics metrics(fontFor(c));
    // A zero width gives the text's advance in whole pixels, so the rectangle has no slack; the
    // row that uses it expects the route through the metrics.
    const int width = c.width > 0 ? c.width : metrics.horizontalAdvance(c.text);
    return {7, 5, width, c.height > 0 ? c.height : metrics.height()};
}

// Both pictures of a comparison go through here, so font, pen, ground and translation are the same
// and a difference can only come from `draw`.
template <typename Draw>
QImage drawn(const LineCase& c, Draw draw)
{
    // The size is in device pixels while the drawing stays in logical ones: a rectangle 150 wide
    // at ratio 1.5 gives (150 + 20) * 1.5 = 255 pixels.
    QImage image((rectFor(c).size() + QSize(20, 20)) * c.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.ratio);
    image.fill(QColor(250, 249, 246));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(fontFor(c));
    painter.setPen(QColor(30, 30, 34));
    painter.translate(c.shift);
    draw(painter);
    return image;
}

TEST(ElidedLine, SamePixelsAsDrawingTheElidedText)
{
    const QString longName = QStringLiteral("A ceramic teapot with a long spout and a lid shaped like a pear, glazed blue");
    // The rows with `false` are texts that are cut, that fill the rectangle, or that hold a tab or
    // a line break. Spaces count towards the width: 60 of them after "Vase" overflow 150 pixels,
    // three do not.
    const std::vector<LineCase> cases = {
        {"a short name", QStringLiteral("Model 417")},
        {"a subtitle in the small font", QStringLiteral("Completed \u00b7 2 days ago"), 11},
        {"a medium weight name", QStringLiteral("Teapot (glazed)"), 13, QFont::Medium},
        {"a card name in demibold", QStringLiteral("Garden gnome"), 14, QFont::DemiBold, 180},
        {"a name that is cut", longName, 13, QFont::Normal, 150, 0, 1, false},
        {"trailing spaces past the end", QStringLiteral("Vase") + QString(60, QLatin1Char(' ')), 13, QFont::Normal, 150, 0, 1, false},
        {"trailing spaces within the width", QStringLiteral("Vase   ")},
        {"an ampersand", QStringLiteral("Salt & pepper shakers")},
        {"accents, composed and not", QStringLiteral("Caf\u00e9 cre\u0300me \u00fcber")},
        {"Hebrew", QStringLiteral("\u05db\u05d3 \u05d7\u05e8\u05e1 \u05db\u05d7\u05d5\u05dc")},
        {"Hebrew within Latin", QStringLiteral("Vase \u05db\u05d3 2")},
        {"Arabic", QStringLiteral("\u0625\u0628\u0631\u064a\u0642 \u0634\u0627\u064a")},
        {"Chinese", QStringLiteral("\u8336\u58fa\u6a21\u578b")},
        {"an emoji", QStringLiteral("Robot \U0001F916 toy")},
        {"a rectangle lower than the line", QStringLiteral("Model 9"), 13, QFont::Normal, 150, 9},
        {"a rectangle taller than the line", QStringLiteral("Model 9"), 13, QFont::Normal, 150, 40},
        {"an odd height", QStringLiteral("Model 9"), 11, QFont::Normal, 150, 21},
        {"pixel scale 2", QStringLiteral("Model 417"), 13, QFont::Medium, 150, 0, 2},
        {"pixel scale 1.5", QStringLiteral("Completed \u00b7 2 days ago"), 11, QFont::Normal, 150, 0, 1.5},
        {"cut at pixel scale 2", longName, 11, QFont::Normal, 120, 0, 2, false},
        {"a text just narrower than the rectangle", QStringLiteral("Model 417"), 13, QFont::Normal, 0, 0, 1, false},
        {"a painter moved by a fraction", QStringLiteral("Model 417"), 13, QFont::Medium, 150, 0, 1, true, {0, -2.7}},
        {"moved by a fraction at pixel scale 2", QStringLiteral("Model 417"), 11, QFont::Normal, 150, 0, 2, true, {0.5, -1.3}},
        {"bold", QStringLiteral("Model 417"), 12, QFont::Bold},
        {"a tab", QStringLiteral("Model\t9"), 13, QFont::Normal, 150, 0, 1, false},
        {"a line break", QStringLiteral("Model\n9"), 13, QFont::Normal, 150, 0, 1, false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect rect = rectFor(c);
        // `drawn` has already set the case's font on the painter, so the eliding measures with the
        // font that paints.
        const QImage reference = drawn(c, [&](QPainter& painter) {
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(painter.font()).elidedText(c.text, Qt::ElideRight, rect.width()));
        });
        bool oneLayout = false;
        const QImage subject = drawn(c, [&](QPainter& painter) { oneLayout = drawElidedLine(painter, rect, c.text); });
        // The route is checked as well as the pixels, because a function that sent each line
        // through the metrics would pass the image comparison alone.
        EXPECT_EQ(oneLayout, c.oneLayout);
        EXPECT_TRUE(subject == reference);
    }
}

TEST(ElidedLine, RightToLeftPainterDecoratedFontAndEmptyText)
{
    LineCase c{"", QStringLiteral("Model 417")};
    const QRect rect = rectFor(c);
    // With a right-to-left painter `drawText` mirrors `AlignLeft` to the right edge, so the
    // reference has its text there and the subject must match it.
    const QImage reference = drawn(c, [&](QPainter& painter) {
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, c.text);
    });
    const QImage subject = drawn(c, [&](QPainter& painter) {
        painter.setLayoutDirection(Qt::RightToLeft);
        EXPECT_FALSE(drawElidedLine(painter, rect, c.text));
    });
    EXPECT_TRUE(subject == reference);

    QImage underlined = drawn(c, [&](QPainter& painter) {
        QFont font = painter.font();
        font.setUnderline(true);
        painter.setFont(font);
        EXPECT_FALSE(drawElidedLine(painter, rect, c.text));
    });
    // The underlined picture must differ from the plain one, which shows that the underline was
    // not lost on the way.
    EXPECT_FALSE(underlined == drawn(c, [&](QPainter& painter) { drawElidedLine(painter, rect, c.text); }));
    // Empty text reports false and leaves the bare ground, the same image as a `draw` that does
    // nothing.
    EXPECT_TRUE(drawn(c, [&](QPainter& painter) { EXPECT_FALSE(drawElidedLine(painter, rect, QString())); })
                == drawn(c, [](QPainter&) {}));
}

} // namespace
} // namespace sculptory::ui
