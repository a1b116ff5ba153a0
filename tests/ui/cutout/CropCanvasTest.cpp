/*
 * Drives a crop canvas with simulated mouse drags and checks the crop rectangle, which is held as
 * fractions of the photo. CropWindow shows a 600 × 400 photo at one point per pixel and plays the
 * host: a change the canvas reports is written straight back to it. The tests ask the overlay for
 * a handle's point, drag from there and compare cropRect() with fractions worked out by hand.
 */
#include "CutoutTestSupport.h"

#include "ui/cutout/CropCanvasView.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::testing;
using ui::cutout::CropCanvasView;
using Handle = ui::cutout::CropGeometry::Handle;

namespace {

struct CropWindow {
    explicit CropWindow(QSize photo = {600, 400})
    {
        canvas = std::make_unique<CropCanvasView>();
        canvas->setImage(cutoutScene(photo).photo);
        canvas->setCropRect(QRectF(0.2, 0.2, 0.6, 0.6));
        canvas->resize(644, 444);
        canvas->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        connectRect();
    }
    // Connected after the constructor's own setCropRect, so that call is not counted in changes.
    // The slot captures this, so a CropWindow must stay where it was built.
    void connectRect()
    {
        QObject::connect(canvas.get(), &CropCanvasView::cropRectChanged, [this](const QRectF& rect) {
            canvas->setCropRect(rect); // the host keeps the rectangle
            ++changes;
        });
    }
    QPointF handle(Handle h) const { return canvas->overlay()->handlePoint(h); }
    void dragBy(QPointF from, QPointF by) { drag(canvas->overlay(), {from, from + by / 2, from + by}); }

    std::unique_ptr<CropCanvasView> canvas;
    int changes = 0;
};

void expectNear(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

} // namespace

TEST(CropCanvasTest, EveryHandleResizesFromItsSideAndTheInsideMoves)
{
    CropWindow view;
    // 600 × 400 in 644 × 444: scale min(600/600, 400/400) = 1, frame (22, 22, 600, 400).
    EXPECT_EQ(view.canvas->imageFrame(), QRectF(22, 22, 600, 400));
    const QPointF step(60, 40); // 0.1 of the photo each way
    struct Case {
        Handle handle;
        QRectF expected;
    };
    const Case cases[] = {
        {Handle::topLeft, QRectF(0.3, 0.3, 0.5, 0.5)},  {Handle::top, QRectF(0.2, 0.3, 0.6, 0.5)},
        {Handle::topRight, QRectF(0.2, 0.3, 0.7, 0.5)}, {Handle::left, QRectF(0.3, 0.2, 0.5, 0.6)},
        {Handle::right, QRectF(0.2, 0.2, 0.7, 0.6)},    {Handle::bottomLeft, QRectF(0.3, 0.2, 0.5, 0.7)},
        {Handle::bottom, QRectF(0.2, 0.2, 0.6, 0.7)},   {Handle::bottomRight, QRectF(0.2, 0.2, 0.7, 0.7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.handle));
        // Each case starts from the same rectangle. The handle is looked up after this reset
        // because its point follows the crop.
        view.canvas->setCropRect(QRectF(0.2, 0.2, 0.6, 0.6));
        view.dragBy(view.handle(c.handle), step);
        expectNear(view.canvas->cropRect(), c.expected);
    }

    // A press that moves under ten points changes nothing.
    view.canvas->setCropRect(QRectF(0.2, 0.2, 0.6, 0.6));
    const int before = view.changes;
    // 6 by 6 is about 8.5 points long, so it stays under the limit.
    view.dragBy(view.handle(Handle::right), QPointF(6, 6));
    EXPECT_EQ(view.changes, before);
    // The inside moves the rectangle, flush with the photo's edge at most.
    view.dragBy(QPointF(322, 222), QPointF(-1000, 30));
    // The drag starts at the crop's centre, (322, 222). x stops at 0, while y moves by 30 / 400 =
    // 0.075, from 0.2 to 0.275.
    expectNear(view.canvas->cropRect(), QRectF(0, 0.275, 0.6, 0.6));
    // The left handle dragged past the right edge leaves the smallest crop at the right edge.
    view.dragBy(view.handle(Handle::left), QPointF(900, 0));
    // The right edge stays at 0 + 0.6, so the least width of 0.06 puts the left edge at 0.54.
    expectNear(view.canvas->cropRect(), QRectF(0.54, 0.275, 0.06, 0.6));
}

TEST(CropCanvasTest, SquareLockGivesSquarePixelsAndScreenshots)
{
    CropWindow view;
    view.canvas->setSquareAspect(true);
    view.dragBy(view.handle(Handle::bottomRight), QPointF(12, 0));
    const QRectF square = view.canvas->cropRect();
    // Square means equal pixels, not equal fractions: on this photo the height fraction must be
    // 1.5 times the width fraction.
    EXPECT_NEAR(square.width() * 600, square.height() * 400, 1e-6);
    EXPECT_NEAR(square.left(), 0.2, 1e-9); // the top-left corner stays
    EXPECT_NEAR(square.top(), 0.2, 1e-9);
    view.dragBy(view.handle(Handle::top), QPointF(0, -60));
    const QRectF moved = view.canvas->cropRect();
    EXPECT_NEAR(moved.width() * 600, moved.height() * 400, 1e-6);
    EXPECT_NEAR(moved.right(), square.right(), 1e-9); // the bottom-right corner stays
    EXPECT_NEAR(moved.bottom(), square.bottom(), 1e-9);

    inBothAppearances([&](bool) {
        view.canvas->setCropRect(QRectF(0.15, 0.1, 0.6, 0.7));
        saveViewScreenshot(*view.canvas, "cutout", "crop-overlay");
    });
}
