/*
 * Checks the arithmetic behind the cutout canvas and the crop frame with plain numbers, no widget
 * needed. The canvas functions build on each other: the fitted rectangle goes through zoom and pan
 * to the displayed one, which then maps view points to photo pixels. Crop rectangles are fractions
 * of the photo from 0 to 1, so their limits are the same for any photo size, and the aspect ratio
 * matters only when the square lock is on.
 */
#include "ui/cutout/CropGeometry.h"
#include "ui/cutout/CutoutGeometry.h"

#include <gtest/gtest.h>

using namespace sculptory::ui::cutout;
using CropGeometry::Handle;

namespace {

// Compares within 1e-9 because sums such as 0.2 + 0.1 are not exact in floating point.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(CutoutGeometryTest, FitsWithMarginsAndMapsViewPointsToPixels)
{
    // 544 × 344 view, 1000 × 500 photo: scale min(500/1000, 300/500) = 0.5.
    const QRectF fit = CutoutGeometry::fitted({544, 344}, {1000, 500});
    // The picture is 500 × 250 and centred: (544 - 500) / 2 = 22 and (344 - 250) / 2 = 47.
    expectRect(fit, QRectF(22, 47, 500, 250));
    const QRectF shown = CutoutGeometry::displayed(fit, 1, {});
    const QPointF centre = CutoutGeometry::pixelAt({272, 172}, shown, {1000, 500});
    // (272 - 22) / 0.5 = 500 and (172 - 47) / 0.5 = 250.
    EXPECT_DOUBLE_EQ(centre.x(), 500);
    EXPECT_DOUBLE_EQ(centre.y(), 250);
    // Outside the picture: the nearest edge.
    EXPECT_EQ(CutoutGeometry::pixelAt({0, 0}, shown, {1000, 500}), QPointF(0, 0));
    EXPECT_EQ(CutoutGeometry::pixelAt({900, 900}, shown, {1000, 500}), QPointF(1000, 500));
    // Zoomed 2× and panned: the same view point shows another pixel.
    const QRectF zoomed = CutoutGeometry::displayed(fit, 2, {100, 0});
    const QPointF moved = CutoutGeometry::pixelAt({272, 172}, zoomed, {1000, 500});
    // Zoom grows the fit about its centre to 1000 × 500 with its left edge at -228, and the pan
    // moves that to -128. One point is now one pixel, so x is 272 + 128 = 400.
    EXPECT_DOUBLE_EQ(moved.x(), 400);
    EXPECT_DOUBLE_EQ(moved.y(), 250);
    // Small photos are enlarged; a tiny view still keeps 50 points of room.
    expectRect(CutoutGeometry::fitted({100, 100}, {10, 10}), QRectF(22, 22, 56, 56));
    // 60 - 44 leaves 16 points, raised to 50. The scale is min(50/10, 50/20) = 2.5, which gives 25
    // × 50, centred even though it reaches into the margins.
    expectRect(CutoutGeometry::fitted({60, 60}, {10, 20}), QRectF(17.5, 5, 25, 50));
}

TEST(CutoutGeometryTest, PanStopsAtTheFittedEdgesAndZoomReadsRounded)
{
    const QRectF fit(22, 47, 500, 250);
    EXPECT_EQ(CutoutGeometry::clampPan({80, -30}, fit, 1), QPointF(0, 0));
    // The pan may reach half of what zoom adds: (2 - 1) × 500 / 2 = 250 across and 125 down. At
    // zoom 1 that is nothing, hence the zero above.
    EXPECT_EQ(CutoutGeometry::clampPan({800, -300}, fit, 2), QPointF(250, -125));
    EXPECT_EQ(CutoutGeometry::clampPan({10, 20}, fit, 2), QPointF(10, 20));
    const std::pair<double, const char*> cases[] = {{1, "100%"}, {1.5, "150%"}, {1.006, "101%"}, {8, "800%"}, {1.994, "199%"}};
    for (const auto& [zoom, text] : cases)
        EXPECT_EQ(CutoutGeometry::zoomText(zoom), QString::fromLatin1(text)) << zoom;
}

TEST(CropGeometryTest, MovesStopFlushWithThePhotoAndKeepTheSize)
{
    const QRectF start(0.2, 0.3, 0.5, 0.4);
    expectRect(CropGeometry::moved(start, 0.1, -0.1), QRectF(0.3, 0.2, 0.5, 0.4));
    // A frame 0.5 wide and 0.4 high can start at 0.5 and 0.6 at the most.
    expectRect(CropGeometry::moved(start, 0.9, 0.9), QRectF(0.5, 0.6, 0.5, 0.4));
    expectRect(CropGeometry::moved(start, -0.9, -0.9), QRectF(0, 0, 0.5, 0.4));
}

TEST(CropGeometryTest, ResizesKeepTheMinimumAndPushTheOppositeEdge)
{
    const QRectF start(0.2, 0.2, 0.5, 0.5);
    struct Case {
        Handle handle;
        double dx, dy;
        QRectF expected;
    };
    // The smallest side is 0.06. A left handle dragged too far stops at 0.7 - 0.06 = 0.64 and the
    // right edge stays. A right handle dragged to 0.7 - 0.6 = 0.1 keeps going and pushes the left
    // edge to 0.1 - 0.06 = 0.04, until that edge meets 0.
    const Case cases[] = {
        {Handle::topLeft, -0.1, -0.1, QRectF(0.1, 0.1, 0.6, 0.6)},
        {Handle::top, 0.3, 0.1, QRectF(0.2, 0.3, 0.5, 0.4)},
        {Handle::bottomRight, 0.9, 0.9, QRectF(0.2, 0.2, 0.8, 0.8)},     // stops at 1
        {Handle::topLeft, -0.9, -0.9, QRectF(0, 0, 0.7, 0.7)},            // stops at 0
        {Handle::left, 0.8, 0, QRectF(0.64, 0.2, 0.06, 0.5)},             // past the right edge
        {Handle::right, -0.6, 0, QRectF(0.04, 0.2, 0.06, 0.5)},           // pushes the left edge
        {Handle::right, -0.8, 0, QRectF(0.0, 0.2, 0.06, 0.5)},            // never past the photo
        {Handle::bottom, 0, -0.9, QRectF(0.2, 0.0, 0.5, 0.06)},
        {Handle::bottom, 0, -0.4, QRectF(0.2, 0.2, 0.5, 0.1)},
        {Handle::bottomLeft, 0.1, 0.1, QRectF(0.3, 0.2, 0.4, 0.6)},
        {Handle::topRight, 0.1, 0.1, QRectF(0.2, 0.3, 0.6, 0.4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.handle));
        expectRect(CropGeometry::resized(start, c.handle, c.dx, c.dy, false), c.expected);
    }
}

TEST(CropGeometryTest, SquareLockKeepsTheCornerAcrossFromTheHandle)
{
    const QRectF start(0.2, 0.2, 0.6, 0.4); // not square: the first change squares it
    struct Case {
        Handle handle;
        QRectF expected;
    };
    // Nothing is dragged, so the lock alone acts: the side becomes the shorter 0.4. With the
    // bottom-right corner (0.8, 0.6) fixed, the frame starts at 0.8 - 0.4 = 0.4 and 0.6 - 0.4 =
    // 0.2.
    const Case cases[] = {
        {Handle::topLeft, QRectF(0.4, 0.2, 0.4, 0.4)},    // bottom-right fixed
        {Handle::top, QRectF(0.4, 0.2, 0.4, 0.4)},
        {Handle::left, QRectF(0.4, 0.2, 0.4, 0.4)},
        {Handle::topRight, QRectF(0.2, 0.2, 0.4, 0.4)},   // bottom-left fixed
        {Handle::bottomLeft, QRectF(0.4, 0.2, 0.4, 0.4)}, // top-right fixed
        {Handle::right, QRectF(0.2, 0.2, 0.4, 0.4)},      // top-left fixed
        {Handle::bottom, QRectF(0.2, 0.2, 0.4, 0.4)},
        {Handle::bottomRight, QRectF(0.2, 0.2, 0.4, 0.4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.handle));
        expectRect(CropGeometry::resized(start, c.handle, 0, 0, true), c.expected);
    }
    // On a 3:2 photo the square is one in pixels: 0.4 of the height is 0.4 × 2/3 of the width.
    expectRect(CropGeometry::resized(start, Handle::bottomRight, 0, 0, true, 1.5), QRectF(0.2, 0.2, 0.4 / 1.5, 0.4));
    // Dragged to the photo's corner, the height fills the photo and the width stops at 1 / 1.5,
    // measured back from the fixed right edge.
    expectRect(CropGeometry::resized(QRectF(0.5, 0.5, 0.5, 0.5), Handle::topLeft, -0.5, -0.5, true, 1.5),
               QRectF(1 - 1 / 1.5, 0, 1 / 1.5, 1));
    // The handles sit on the corners and the middles of the edges, in drawing order.
    const QRectF d(10, 20, 100, 50);
    EXPECT_EQ(CropGeometry::handles().size(), 8);
    EXPECT_EQ(CropGeometry::handlePoint(d, Handle::top), QPointF(60, 20));
    EXPECT_EQ(CropGeometry::handlePoint(d, Handle::bottomRight), QPointF(110, 70));
    // Middle of the left edge: 20 + 50 / 2 = 45.
    EXPECT_EQ(CropGeometry::handlePoint(d, Handle::left), QPointF(10, 45));
}
