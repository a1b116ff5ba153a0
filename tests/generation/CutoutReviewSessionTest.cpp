/*
 * Drives the mask editing session through strokes, lassos, whole-mask replacements, undo and
 * object clicks, and checks what each leaves behind. A session starts from a photo and a cutout
 * whose alpha becomes the first mask; edits change the canvas, and the preview and the red overlay
 * are compared against it. For drawn shapes the tests build an ExpectedMask with their own
 * geometry, painting in the same order as the edits because later shapes overwrite earlier ones.
 * Object clicks finish later than the call, so those tests run the event loop before reading a
 * result.
 */
#include "generation/CutoutReviewSession.h"

#include "CutoutPictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace sculptory::generation;
using Session = CutoutReviewSession;

namespace {

// The tests keep their own copy of what the mask should be, one byte a pixel, and compare
// the session's mask with it pixel for pixel. Shapes are worked out from pixel centres;
// pixels whose centre lies within one pixel of a shape's edge are antialiased and only have
// to lie between the values on either side.
struct ExpectedMask {
    int width = 0;
    int height = 0;
    std::vector<int> value; // 0..255, or -1 where either side of an edge is right
    // The accepted range of a pixel, both ends included; low and high are equal wherever the
    // expected value is exact.
    std::vector<int> low;
    std::vector<int> high;

    // low and high are copied from value, and members are initialised in declaration order, so
    // value has to stay declared before them.
    ExpectedMask(int w, int h, int fill) : width(w), height(h), value(size_t(w * h), fill), low(value), high(value) {}
    static ExpectedMask of(const QImage& mask)
    {
        ExpectedMask expected(mask.width(), mask.height(), 0);
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                expected.set(x, y, mask.constScanLine(y)[x]);
        return expected;
    }
    // Also drops the tolerance an earlier edge left here: a later shape that surely covers the
    // pixel makes its value exact again.
    void set(int x, int y, int v)
    {
        const size_t i = size_t(y * width + x);
        value[i] = low[i] = high[i] = v;
    }
    // Widens the range instead of replacing it, because an antialiased pixel blends v with what
    // lay beneath. Over an exact 0, v = 255 gives the range 0 to 255; a further edge of 0 on the
    // same pixel leaves that range as it is.
    void edge(int x, int y, int v)
    {
        const size_t i = size_t(y * width + x);
        low[i] = std::min(low[i], v);
        high[i] = std::max(high[i], v);
        value[i] = -1;
    }
    // Paints `inside` (signed distance from the edge in pixels, negative inside) with `v`.
    template <typename Distance>
    void paint(Distance distance, int v)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // For a dot of radius 8, a pixel centre 6.5 away gives d = -1.5 and must match
                // exactly, one 8.4 away gives 0.4 and gets a range, and one 9 or more away keeps
                // its earlier expectation.
                const double d = distance(x + 0.5, y + 0.5);
                if (d <= -1)
                    set(x, y, v);
                else if (d < 1)
                    edge(x, y, v);
            }
    }
};

// Compares pixel for pixel; returns the number of pixels outside what is expected.
int mismatches(const QImage& mask, const ExpectedMask& expected)
{
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            // Reads one byte a pixel and takes the dimensions from `expected`, so the mask must be
            // in an 8-bit format and at least that large.
            const int actual = mask.constScanLine(y)[x];
            const size_t i = size_t(y * expected.width + x);
            if (actual < expected.low[i] || actual > expected.high[i])
                ++wrong;
        }
    return wrong;
}

// Exact comparison of two masks with one byte a pixel. Rows are compared separately and over the
// width only, because QImage pads scan lines to a multiple of four bytes and the padding is not
// part of the picture.
bool sameMask(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width())) != 0)
            return false;
    return true;
}

// `length` holds the squared length, which makes t the position of p's projection along the
// segment. Clamping t gives the round ends: for a = (0,0), b = (10,0) and p = (13,4), t is 1.3,
// becomes 1, and the distance is the 5 from p to b. A segment of no length is measured from a,
// which avoids dividing by zero.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length = QPointF::dotProduct(ab, ab);
    const double t = length == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0);
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// A photo of colour noise and a cutout whose alpha is a pattern the tests know.
QImage notePhoto(QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 13) % 256, (y * 7) % 256, (x + y) % 256));
    return photo;
}

// Works in ARGB32, which is not premultiplied, so the photo's colours stay stored even where the
// alpha is 0.
QImage cutoutWithAlpha(const QImage& photo, const std::function<int(int, int)>& alpha)
{
    QImage cutout = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cutout.height(); ++y)
        for (int x = 0; x < cutout.width(); ++x) {
            const QRgb p = cutout.pixel(x, y);
            cutout.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), alpha(x, y)));
        }
    return cutout;
}

// A session whose mask starts with the same value everywhere, so whatever differs later comes from
// the edits. Callers assert the pointer before using it.
std::shared_ptr<Session> sessionWithMask(QSize size, int fill)
{
    const QImage photo = notePhoto(size);
    return Session::make(photo, cutoutWithAlpha(photo, [fill](int, int) { return fill; }));
}

} // namespace

TEST(CutoutReviewSessionTest, BrushStrokeAndDotPaintRoundCappedBandsInTheBrushColour)
{
    auto session = sessionWithMask({200, 150}, 0);
    ASSERT_TRUE(session);
    ExpectedMask expected(200, 150, 0);

    session->setBrushRadius(10);
    const QList<QPointF> stroke{{40, 50}, {90, 60}, {140, 95}};
    session->beginStroke(stroke[0]);
    for (qsizetype i = 1; i < stroke.size(); ++i)
        session->continueStroke(stroke[i]);
    session->endStroke();
    // The nearest segment decides the distance, so the joints and both ends of the stroke come out
    // round; subtracting the radius puts zero on the band's edge.
    expected.paint([&](double x, double y) {
        double d = 1e9;
        for (qsizetype i = 1; i < stroke.size(); ++i)
            d = std::min(d, distanceToSegment({x, y}, stroke[i - 1], stroke[i]));
        return d - 10;
    }, 255);
    EXPECT_EQ(mismatches(session->canvas().image(), expected), 0);

    // A press without movement is a dot of the brush's diameter, here removing; a point at
    // y = 0 paints the top row.
    session->setBrush(Session::Brush::erase);
    session->setBrushRadius(8);
    session->beginStroke({90, 60});
    session->endStroke();
    // The dot sits on the middle point of the stroke, so it has to cut a hole into the band
    // painted before. It is painted after the band here too, or the expected hole would be filled
    // again.
    expected.paint([](double x, double y) { return std::hypot(x - 90, y - 60) - 8; }, 0);
    session->setBrush(Session::Brush::restore);
    session->beginStroke({30, 0});
    session->endStroke();
    // The centre lies on the image's upper border, so just the lower half of the dot is visible.
    // Pixel (30, 0) has its centre about 0.7 away, well inside the radius of 8 that is still set.
    expected.paint([](double x, double y) { return std::hypot(x - 30, y) - 8; }, 255);
    EXPECT_EQ(mismatches(session->canvas().image(), expected), 0);
    EXPECT_EQ(session->canvas().at(30, 0), 255);
    EXPECT_EQ(session->canvas().at(90, 60), 0);
}

// The overlay is switched on before the stroke, so both pictures must follow an edit and not just
// the starting mask. The alpha pattern varies from pixel to pixel to cover partly transparent
// values as well.
TEST(CutoutReviewSessionTest, PreviewAndOverlayFollowTheMaskExactly)
{
    const QImage photo = notePhoto({64, 48});
    auto session = Session::make(photo, cutoutWithAlpha(photo, [](int x, int y) { return (x * 5 + y * 3) % 256; }));
    ASSERT_TRUE(session);
    session->setViewMode(Session::ViewMode::overlay);
    session->setBrushRadius(8);
    session->beginStroke({20, 20});
    session->continueStroke({40, 30});
    session->endStroke();

    const QImage& mask = session->canvas().image();
    const QImage premultiplied = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto times = [](int c, int m) { return int(std::lround(c * m / 255.0)); };
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int m = mask.constScanLine(y)[x];
            const QRgb p = premultiplied.pixel(x, y);
            const QRgb shown = reinterpret_cast<const QRgb*>(session->previewImage().constScanLine(y))[x];
            // Both pictures are read as raw premultiplied pixels. For a mask value of 51 the
            // overlay has alpha 204, so its red is 235 * 204 / 255 = 188 and its green 51 * 204 /
            // 255, rounded to 41.
            const QRgb red = reinterpret_cast<const QRgb*>(session->removedOverlay().constScanLine(y))[x];
            wrong += qAlpha(shown) != m || qRed(shown) != times(qRed(p), m) || qGreen(shown) != times(qGreen(p), m)
                || qBlue(shown) != times(qBlue(p), m);
            wrong += qAlpha(red) != 255 - m || qRed(red) != times(235, 255 - m) || qGreen(red) != times(51, 255 - m);
        }
    EXPECT_EQ(wrong, 0);

    // Leaving the overlay drops the red; setting the same mode again does nothing.
    session->setViewMode(Session::ViewMode::cutout);
    EXPECT_TRUE(session->removedOverlay().isNull());
    int recomposites = 0;
    QObject::connect(session.get(), &Session::pictureChanged, [&] { ++recomposites; });
    session->setViewMode(Session::ViewMode::cutout);
    EXPECT_EQ(recomposites, 0);
}

TEST(CutoutReviewSessionTest, SelfCrossingLassoFillsEveryLoopByNonZeroWinding)
{
    auto session = sessionWithMask({200, 160}, 0);
    ASSERT_TRUE(session);
    // A five-pointed star drawn in one stroke: its centre is circled twice, so an even-odd
    // fill would leave it empty.
    QList<QPointF> star;
    // Steps of 144 degrees join every second corner of a pentagon; five of them make 720 degrees,
    // two full turns around the centre.
    for (int k = 0; k < 5; ++k) {
        const double angle = (-90 + 144 * k) * M_PI / 180;
        star.append(QPointF(100 + 70 * std::cos(angle), 80 + 70 * std::sin(angle)));
    }
    session->fillLasso(star);

    // Counts the outline's edges to the right of the point: plus one for an edge running down the
    // image, minus one for one running up. Each edge includes its upper end and excludes its lower
    // one, so a corner exactly on the row is not counted twice.
    const auto winding = [&](double x, double y) {
        int turns = 0;
        for (qsizetype i = 0; i < star.size(); ++i) {
            const QPointF a = star[i];
            const QPointF b = star[(i + 1) % star.size()];
            const double side = (b.x() - a.x()) * (y - a.y()) - (x - a.x()) * (b.y() - a.y());
            if (a.y() <= y && b.y() > y && side > 0)
                ++turns;
            else if (a.y() > y && b.y() <= y && side < 0)
                --turns;
        }
        return turns;
    };
    ExpectedMask expected(200, 160, 0);
    expected.paint([&](double x, double y) {
        double edge = 1e9;
        for (qsizetype i = 0; i < star.size(); ++i)
            edge = std::min(edge, distanceToSegment({x, y}, star[i], star[(i + 1) % star.size()]));
        // Gives paint() its sign: any winding other than zero is inside. The lines crossing within
        // the star count as edges too, so pixels beside them get a range.
        return winding(x, y) != 0 ? -edge : edge;
    }, 255);
    EXPECT_EQ(std::abs(winding(100, 80)), 2);
    EXPECT_EQ(mismatches(session->canvas().image(), expected), 0);
    EXPECT_EQ(session->canvas().at(100, 80), 255);
    EXPECT_TRUE(session->canUndo());

    // Two points are no lasso: nothing changes and no step is recorded.
    session->undo();
    session->fillLasso({{10, 10}, {150, 150}});
    EXPECT_EQ(mismatches(session->canvas().image(), ExpectedMask(200, 160, 0)), 0);
    EXPECT_FALSE(session->canUndo());
    // The undone star must still be there to redo, which shows that a refused lasso leaves the
    // redo stack alone too.
    EXPECT_TRUE(session->canRedo());
}

TEST(CutoutReviewSessionTest, KeepAllAndTheAutomaticCutoutReplaceTheWholeMask)
{
    const QImage photo = notePhoto({90, 70});
    const auto automatic = [](int x, int y) { return (x * 7 + y * 11) % 256; };
    auto session = Session::make(photo, cutoutWithAlpha(photo, automatic));
    ASSERT_TRUE(session);
    // The photo is small enough to be edited at its own size, so the cutout's alpha must arrive in
    // the mask unchanged.
    ExpectedMask automaticMask(90, 70, 0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            automaticMask.set(x, y, automatic(x, y));
    EXPECT_EQ(mismatches(session->canvas().image(), automaticMask), 0);

    session->keepAll();
    EXPECT_EQ(mismatches(session->canvas().image(), ExpectedMask(90, 70, 255)), 0);
    EXPECT_TRUE(session->canUndo());

    // Back to automatic as one undoable step: undo brings Keep all back.
    session->useAutomatic();
    EXPECT_EQ(mismatches(session->canvas().image(), automaticMask), 0);
    session->undo();
    EXPECT_EQ(mismatches(session->canvas().image(), ExpectedMask(90, 70, 255)), 0);

    // Reset forgets the undo history but keeps redo: redo then puts the undone state back
    // and the automatic mask becomes the one undo step.
    session->resetToAutoCutout();
    // With A for automatic and K for keep all, the undo above left A to undo, K shown and A to
    // redo. Reset shows A and empties undo; redo then shows the other A and stores the reset one,
    // which the last undo brings back. That is why all three checks expect the same mask.
    EXPECT_EQ(mismatches(session->canvas().image(), automaticMask), 0);
    EXPECT_FALSE(session->canUndo());
    EXPECT_TRUE(session->canRedo());
    session->redo();
    EXPECT_EQ(mismatches(session->canvas().image(), automaticMask), 0); // the undone useAutomatic
    session->undo();
    EXPECT_EQ(mismatches(session->canvas().image(), automaticMask), 0);
    EXPECT_FALSE(session->canUndo());

    // A cutout without alpha keeps everything.
    auto opaque = Session::make(photo, photo);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(mismatches(opaque->canvas().image(), ExpectedMask(90, 70, 255)), 0);
}

TEST(CutoutReviewSessionTest, UndoAndRedoWalkTwentyStepsAndForgetTheOldest)
{
    auto session = sessionWithMask({120, 100}, 0);
    ASSERT_TRUE(session);
    // 25 pixel-aligned rectangles, alternately kept and removed, so every pixel is either
    // inside or outside and the expected masks are exact.
    std::vector<ExpectedMask> states{ExpectedMask(120, 100, 0)};
    for (int step = 0; step < 25; ++step) {
        // Steps 0 and 1 keep, step 2 removes, and so on in threes; the boxes overlap, so removing
        // really takes away earlier pixels.
        const bool keep = step % 3 != 2;
        const QRect box(3 * step, 2 * step + 5, 30, 40 - step);
        session->setBrush(keep ? Session::Brush::restore : Session::Brush::erase);
        // QRect's right() and bottom() name the last pixel inside, so one is added to reach the
        // outer border. The first box covers columns 0 to 29 and its outline runs from 0 to 30.
        session->fillLasso({box.topLeft(), QPointF(box.right() + 1, box.top()),
                            QPointF(box.right() + 1, box.bottom() + 1), QPointF(box.left(), box.bottom() + 1)});
        ExpectedMask next = states.back();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                next.set(x, y, keep ? 255 : 0);
        states.push_back(next);
        ASSERT_EQ(mismatches(session->canvas().image(), states.back()), 0) << "step " << step;
    }

    for (int back = 1; back <= 20; ++back) {
        session->undo();
        // states[0] is the empty mask and states[n] the one after n edits, so 20 undos from
        // states[25] end at states[5].
        ASSERT_EQ(mismatches(session->canvas().image(), states[size_t(25 - back)]), 0) << "undo " << back;
    }
    EXPECT_FALSE(session->canUndo());
    session->undo(); // the state before step 5 is gone
    EXPECT_EQ(mismatches(session->canvas().image(), states[5]), 0);

    for (int forward = 1; forward <= 20; ++forward) {
        session->redo();
        ASSERT_EQ(mismatches(session->canvas().image(), states[size_t(5 + forward)]), 0) << "redo " << forward;
    }
    EXPECT_FALSE(session->canRedo());
    EXPECT_TRUE(session->canUndo());

    // A new edit after undoing empties the redo stack.
    session->undo();
    session->keepAll();
    EXPECT_FALSE(session->canRedo());
}

TEST(CutoutReviewSessionTest, BrushSizeStaysBetweenEightAndOneHundredTwenty)
{
    auto session = sessionWithMask({20, 20}, 0);
    ASSERT_TRUE(session);
    int notices = 0;
    QObject::connect(session.get(), &Session::changed, [&](Session::Field field) { notices += field == Session::Field::brushRadius; });
    session->setBrushRadius(118);
    session->adjustBrush(6);
    EXPECT_EQ(session->brushRadius(), 120);
    session->adjustBrush(6);
    // 118 is the first notice, and 124 limited to 120 the second. The next increase leaves the
    // radius at 120 and must stay silent.
    EXPECT_EQ(notices, 2);
    session->setBrushRadius(10);
    session->adjustBrush(-6);
    EXPECT_EQ(session->brushRadius(), 8);
}

TEST(CutoutReviewSessionTest, LargePhotosAreEditedAtTwoThousandPixels)
{
    const QImage photo = notePhoto({3000, 1500});
    auto session = Session::make(photo, cutoutWithAlpha(photo, [](int x, int) { return x < 1500 ? 255 : 0; }));
    ASSERT_TRUE(session);
    // The longer side is brought down to 2048 and the other follows in proportion: 1500 * 2048 /
    // 3000 = 1024. The alpha's border at x = 1500 moves to 1024, between the two columns probed
    // below.
    EXPECT_EQ(session->original().size(), QSize(2048, 1024));
    EXPECT_EQ(session->preview()->size(), QSize(2048, 1024));
    EXPECT_EQ(session->canvas().at(10, 10), 255);
    EXPECT_EQ(session->canvas().at(2000, 10), 0);

    // An earlier edit is where the editing starts; the automatic mask stays the fallback.
    const QImage current = cutoutWithAlpha(photo, [](int, int y) { return y < 750 ? 255 : 0; });
    auto resumed = Session::make(photo, cutoutWithAlpha(photo, [](int x, int) { return x < 1500 ? 255 : 0; }), &current);
    ASSERT_TRUE(resumed);
    // Both probes lie where the two masks disagree: (2000, 10) is removed by the automatic one and
    // kept by the earlier edit, and (10, 1000) is the reverse.
    EXPECT_EQ(resumed->canvas().at(2000, 10), 255);
    EXPECT_EQ(resumed->canvas().at(10, 1000), 0);
    resumed->resetToAutoCutout();
    EXPECT_EQ(resumed->canvas().at(10, 1000), 255);
}

namespace {

// Handles events until the search is over, for at most 20 seconds. Running out of time is not
// reported here, so the checks after the call have to notice it.
void waitForSelection(Session& session)
{
    QElapsedTimer timer;
    timer.start();
    while (session.isFindingObjects() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(CutoutReviewSessionTest, ClickToSelectPaintsTheObjectUnderTheClick)
{
    using namespace sculptory::testing;
    const SubjectPicture scene =
        subjectPicture({320, 240}, Backdrop::textured, {QRectF(40, 60, 90, 90), QRectF(200, 80, 80, 80)});
    auto session = Session::make(scene.photo, cutoutWithAlpha(scene.photo, [](int, int) { return 0; }));
    ASSERT_TRUE(session);

    session->setTool(Session::Tool::select);
    session->selectObject({85, 105});
    EXPECT_TRUE(session->isFindingObjects());
    session->selectObject({240, 120}); // dropped while the first runs
    waitForSelection(*session);
    ASSERT_FALSE(session->selectMissed());
    QImage firstDisc(scene.truth.size(), QImage::Format_Grayscale8);
    firstDisc.fill(0);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&firstDisc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(40, 60, 90, 90));
    }
    // Measured against the first disc alone, so a second click that was not dropped would fail:
    // with radii of 45 and 40, selecting both discs exactly gives about 6362 / 11389 = 0.56.
    EXPECT_GT(maskIoU(session->preview()->convertToFormat(QImage::Format_ARGB32), firstDisc), 0.85);
    EXPECT_TRUE(session->canUndo());

    // Remove takes the object away again; one undo brings it back.
    const QImage withDisc = session->canvas().snapshot();
    // The brush setting also decides what a click does with the object it finds, so the same click
    // now removes.
    session->setBrush(Session::Brush::erase);
    session->selectObject({85, 105});
    waitForSelection(*session);
    EXPECT_LT(session->canvas().at(85, 105), 128);
    session->undo();
    EXPECT_TRUE(sameMask(session->canvas().image(), withDisc));
}

// The disc has a radius of 20 around (160, 120), and the click is about 150 pixels from that
// centre. A miss must set its flag without recording an undo step.
TEST(CutoutReviewSessionTest, ClickOnOpenBackgroundIsAMissThatChangesNothing)
{
    using namespace sculptory::testing;
    const SubjectPicture scene = subjectPicture({320, 240}, Backdrop::plain, {QRectF(140, 100, 40, 40)});
    auto session = Session::make(scene.photo, cutoutWithAlpha(scene.photo, [](int, int) { return 0; }));
    ASSERT_TRUE(session);
    const QImage before = session->canvas().snapshot();
    session->selectObject({30, 200});
    waitForSelection(*session);
    EXPECT_TRUE(session->selectMissed());
    EXPECT_FALSE(session->canUndo());
    EXPECT_TRUE(sameMask(session->canvas().image(), before));
}
