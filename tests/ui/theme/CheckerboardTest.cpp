// The transparency checkerboard paints the same pixels as one fill per square would, on and
// off the pixel grid, at both pixel ratios, with and without a rounded clip that it keeps.

#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"

#include "support/ViewTestSupport.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sculptory::ui {
namespace {

// The board drawn the plain way: checkerA over the rect, then every checkerB square on its
// own, cut to the rect inside whatever clip the painter has.
void paintBoardSquareBySquare(QPainter& painter, const QRectF& rect, qreal square)
{
    painter.fillRect(rect, Theme::color(ThemeColor::checkerA));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    const int columns = int(std::ceil(rect.width() / square));
    const int rows = int(std::ceil(rect.height() / square));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if ((r + c) % 2 == 1)
                painter.fillRect(QRectF(rect.left() + c * square, rect.top() + r * square, square, square),
                                 Theme::color(ThemeColor::checkerB));
    painter.restore();
}

struct BoardCase {
    QRectF rect;
    qreal square;
    bool roundedClip;
    bool antialiased;
    qreal ratio;
    QPointF shift; // the painter's own translation
};

QImage paintedBoard(const BoardCase& c, bool reference)
{
    const QColor background = Theme::color(ThemeColor::card);
    QImage image(QSize(64, 48) * c.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
    painter.translate(c.shift);
    if (c.roundedClip)
        painter.setClipPath(roundedPath(c.rect, 7));
    if (reference)
        paintBoardSquareBySquare(painter, c.rect, c.square);
    else
        Checkerboard::paint(painter, c.rect, c.square);
    painter.end();
    return image;
}

QString describe(const BoardCase& c)
{
    return QStringLiteral("rect %1,%2 %3x%4 square %5%6%7 ratio %8 shifted %9,%10")
        .arg(c.rect.x())
        .arg(c.rect.y())
        .arg(c.rect.width())
        .arg(c.rect.height())
        .arg(c.square)
        .arg(c.roundedClip ? QStringLiteral(" rounded clip") : QString())
        .arg(c.antialiased ? QStringLiteral(" antialiased") : QString())
        .arg(c.ratio)
        .arg(c.shift.x())
        .arg(c.shift.y());
}

TEST(Checkerboard, PaintsTheSamePixelsAsOneFillPerSquare)
{
    const QRectF rects[] = {
        {0, 0, 64, 48},            // the whole image, even squares of every size
        {3, 5, 41, 29},            // odd sizes: the last row and column cut short
        {2.5, 1.5, 37, 23},        // half-pixel origin: off the grid at ratio 1, on it at 2
        {4.25, 6.75, 30.5, 19.25}, // off the grid at both ratios
    };
    std::vector<BoardCase> cases;
    for (const QRectF& rect : rects)
        for (const qreal square : {4.0, 5.0, 6.0, 8.0, 9.0})
            for (const bool roundedClip : {false, true})
                for (const bool antialiased : {false, true})
                    for (const qreal ratio : {1.0, 2.0})
                        for (const QPointF shift : {QPointF(0, 0), QPointF(3, 0.5)})
                            cases.push_back({rect, square, roundedClip, antialiased, ratio, shift});
    sculptory::testing::inBothAppearances([&](bool dark) {
        for (const BoardCase& c : cases) {
            SCOPED_TRACE(describe(c).toStdString() + (dark ? " dark" : " light"));
            const QImage expected = paintedBoard(c, true);
            const QImage painted = paintedBoard(c, false);
            ASSERT_EQ(painted.size(), expected.size());
            int differing = 0;
            QPoint first;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x)
                    if (painted.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                        first = {x, y};
            EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
        }
    });
}

// The board stays inside the painter's clip: the bottom corners of a rounded picture are
// round even where their square is checkerB, and the top-left square is checkerA.
TEST(Checkerboard, KeepsThePaintersClipAndStartsWithCheckerA)
{
    sculptory::testing::useAppearance(false);
    const QColor background(Qt::red);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(QSize(54, 45) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(roundedPath(QRectF(0, 0, 54, 45), 8));
        // 6 columns by 5 rows of 9: the bottom-left square (row 4, column 0) is checkerA, the
        // bottom-right (row 4, column 5) checkerB.
        Checkerboard::paint(painter, QRectF(0, 0, 54, 45), 9);
        painter.end();
        const int last = image.width() - 1;
        const int bottom = image.height() - 1;
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), background.rgb());
        EXPECT_EQ(image.pixelColor(last, bottom).rgb(), background.rgb()) << "a checkerB corner";
        EXPECT_EQ(image.pixelColor(0, bottom).rgb(), background.rgb());
        EXPECT_EQ(image.pixelColor(int(4 * ratio), int(4 * ratio)).rgb(), Theme::color(ThemeColor::checkerA).rgb());
        EXPECT_EQ(image.pixelColor(int(13 * ratio), int(4 * ratio)).rgb(), Theme::color(ThemeColor::checkerB).rgb());
        EXPECT_EQ(image.pixelColor(int(49 * ratio), int(40 * ratio)).rgb(), Theme::color(ThemeColor::checkerB).rgb());
    }
}

} // namespace
} // namespace sculptory::ui
