/*
 * Runs the built-in cutout engine on drawn pictures whose true outline is known, and compares the
 * returned image with that outline. Each picture comes as a photo and a grey truth mask of the
 * same scene; the engine sees only the photo, and the mask serves afterwards to score the result
 * and to choose which pixels to probe. A result is either an image or an error with a title, so
 * the tests check ok() before they read the image. Engines are made afresh in each test and share
 * no state between tests.
 */
#include "generation/BuiltinCutoutEngine.h"

#include "CutoutPictures.h"
#include "support/TestPaths.h"

#include <QDir>

#include <gtest/gtest.h>

namespace sculptory::generation {
namespace {

// Writes a result to the test output folder so that a person can look at it. Neither mkpath nor
// save has its return value checked, so a picture that cannot be written does not fail a test.
void saveForLooking(const QImage& image, const QString& name)
{
    const QString folder = sculptory::testing::testOutputPath(QStringLiteral("generation"));
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST(BuiltinCutoutEngine, NamesItselfAsTheBuiltInEngine)
{
    const BuiltinCutoutEngine engine;
    EXPECT_EQ(engine.id(), "apple-vision");
    EXPECT_EQ(engine.displayName(), "Smart Cutout (Built-in cutout)");
    EXPECT_EQ(engine.availability(), CutoutAvailability::available());
}

// Equality covers the reason as well as the state: two unavailable values are equal for the same
// reason and differ for "a" and "b".
TEST(BuiltinCutoutEngine, AvailabilityComparesByReason)
{
    EXPECT_EQ(CutoutAvailability::unavailable("a"), CutoutAvailability::unavailable("a"));
    EXPECT_NE(CutoutAvailability::unavailable("a"), CutoutAvailability::unavailable("b"));
    EXPECT_NE(CutoutAvailability::unavailable(""), CutoutAvailability::available());
    EXPECT_FALSE(CutoutAvailability::unavailable("a").isAvailable());
}

// A portrait photo of 2048 x 3000 gets radius 4 from its 2048 side. Sides of 800 and 100 both give
// 3, so small pictures keep that radius instead of shrinking towards zero.
TEST(BuiltinCutoutEngine, PinholeRadiusFollowsTheShorterSide)
{
    EXPECT_EQ(BuiltinCutoutEngine::pinholeRadius({1000, 800}), 3);
    EXPECT_EQ(BuiltinCutoutEngine::pinholeRadius({2048, 3000}), 4);
    EXPECT_EQ(BuiltinCutoutEngine::pinholeRadius({4000, 6000}), 6);
    EXPECT_EQ(BuiltinCutoutEngine::pinholeRadius({100, 100}), 3);
}

TEST(BuiltinCutoutEngine, CutsKnownSubjectsOutOfPlainAndTexturedBackdrops)
{
    struct Case {
        const char* name;
        testing::SubjectPicture picture;
    };
    const QList<Case> cases{
        {"disc-plain", testing::subjectPicture({900, 700}, testing::Backdrop::plain, {QRectF(250, 150, 400, 400)})},
        {"disc-textured",
         testing::subjectPicture({800, 800}, testing::Backdrop::textured, {QRectF(220, 200, 360, 380)})},
        {"two-discs-plain", testing::subjectPicture({1200, 600}, testing::Backdrop::plain,
                                                    {QRectF(100, 150, 300, 300), QRectF(750, 120, 320, 340)})},
        {"disc-large-photo",
         testing::subjectPicture({2048, 1536}, testing::Backdrop::textured, {QRectF(600, 300, 900, 900)})},
    };
    const BuiltinCutoutEngine engine;
    for (const Case& c : cases) {
        // Names the picture in a failure message, since the same checks run for four of them.
        SCOPED_TRACE(c.name);
        const core::Result<QImage> result = engine.cutout(c.picture.photo);
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        const QImage& cutout = *result;
        saveForLooking(cutout, QStringLiteral("cutout-%1").arg(c.name));
        EXPECT_EQ(cutout.size(), c.picture.photo.size());
        EXPECT_TRUE(cutout.hasAlphaChannel());
        // Intersection over union: the overlap must be at least nine tenths of the area that
        // either mask covers, which leaves some room along the edge.
        EXPECT_GE(testing::maskIoU(cutout, c.picture.truth), 0.9);
        // The corner is background: fully transparent. The subject keeps the photo's pixels.
        EXPECT_EQ(qAlpha(cutout.pixel(3, 3)), 0);
        const QPoint inside = c.picture.truth.rect().center();
        // A probe counts only where the truth mask is fully white. In the two-disc picture both x
        // 599 and x 450 fall in the gap between the rectangles, which end at 400 and begin at 750.
        for (const QPoint& probe : {inside, QPoint(250 + 200, 150 + 200)}) {
            if (qGray(c.picture.truth.pixel(probe)) < 255)
                continue;
            // Setting the alpha bits of the expected value makes this one comparison demand both
            // full opacity and unchanged colour.
            EXPECT_EQ(cutout.pixel(probe), c.picture.photo.pixel(probe) | 0xff000000u);
        }
    }
}

TEST(BuiltinCutoutEngine, KeepsEverySeparateSubject)
{
    const testing::SubjectPicture picture = testing::subjectPicture(
        {1200, 600}, testing::Backdrop::plain, {QRectF(100, 150, 300, 300), QRectF(750, 120, 320, 340)});
    const core::Result<QImage> result = BuiltinCutoutEngine().cutout(picture.photo);
    ASSERT_TRUE(result.ok());
    // The probes are the centres of the two rectangles: 100 + 150, 150 + 150 and 750 + 160, 120 +
    // 170.
    EXPECT_EQ(qAlpha(result->pixel(250, 300)), 255);
    EXPECT_EQ(qAlpha(result->pixel(910, 290)), 255);
}

TEST(BuiltinCutoutEngine, FillsAPinholeInsideTheSubjectWithThePhotosPixels)
{
    // A hole of 2 pixels' radius in a 1000 x 800 photo closes with the radius-3 closing.
    const testing::SubjectPicture picture =
        testing::subjectPicture({1000, 800}, testing::Backdrop::plain, {QRectF(300, 200, 400, 400)}, 2);
    const core::Result<QImage> result = BuiltinCutoutEngine().cutout(picture.photo);
    ASSERT_TRUE(result.ok());
    // The centre of the 400 x 400 rectangle that starts at (300, 200).
    const QPoint hole(500, 400);
    EXPECT_GE(qAlpha(result->pixel(hole)), 200);
    const QRgb pixel = result->pixel(hole);
    const QRgb original = picture.photo.pixel(hole);
    const int alpha = qAlpha(pixel);
    // Scaling by 255 / alpha undoes premultiplied colour: a red of 160 at alpha 204 gives 200. The
    // tolerance of 2 absorbs integer rounding.
    EXPECT_NEAR(qRed(pixel) * 255 / alpha, qRed(original), 2);
    EXPECT_NEAR(qBlue(pixel) * 255 / alpha, qBlue(original), 2);
}

TEST(BuiltinCutoutEngine, UniformOrEmptyPicturesHaveNoSubject)
{
    QImage wall(640, 480, QImage::Format_RGB32);
    wall.fill(QColor(200, 198, 190));
    const core::Result<QImage> result = BuiltinCutoutEngine().cutout(wall);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().title(), "No subject found");
    EXPECT_EQ(result.error().explanation(), "Smart Cutout couldn’t find a clear foreground object in this image.");
    EXPECT_EQ(result.error().suggestedFix(),
              "Use a photo with a single, well-separated object. Or crop closer to the object first.");
    EXPECT_TRUE(result.error().followUps().isEmpty());

    // A null picture fails under another title than a picture in which nothing stands out.
    const core::Result<QImage> empty = BuiltinCutoutEngine().cutout(QImage());
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().title(), "Smart Cutout failed");
}

TEST(BuiltinCutoutEngine, TransparentPartsOfTheInputStayBackground)
{
    // The subject begins at x 150 and the cleared strip ends at x 119, so the truth mask still
    // holds after the strip is cut away.
    testing::SubjectPicture picture =
        testing::subjectPicture({600, 600}, testing::Backdrop::plain, {QRectF(150, 150, 300, 300)});
    // The format needs an alpha channel, or setPixel could not store transparency. The conversion
    // leaves picture.photo as it was.
    QImage withAlpha = picture.photo.convertToFormat(QImage::Format_ARGB32);
    // A crop that already made the left fifth transparent.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 120; ++x)
            withAlpha.setPixel(x, y, 0);
    const core::Result<QImage> result = BuiltinCutoutEngine().cutout(withAlpha);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(qAlpha(result->pixel(60, 300)), 0);
    EXPECT_GE(testing::maskIoU(*result, picture.truth), 0.9);
}

TEST(BuiltinCutoutEngine, CancelledCallReturnsWithoutACutout)
{
    const testing::SubjectPicture picture =
        testing::subjectPicture({800, 600}, testing::Backdrop::plain, {QRectF(200, 100, 400, 400)});
    // Cancelling before the call keeps the test free of timing: the engine gets a token that is
    // already set.
    storage::CancelToken cancel;
    cancel.cancel();
    EXPECT_FALSE(BuiltinCutoutEngine().cutout(picture.photo, cancel).ok());
}

} // namespace
} // namespace sculptory::generation
