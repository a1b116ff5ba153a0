/*
 * Checks the generated environment skies, their blur and caching, the conversion of colour
 * temperature to light colour, and the rotation helpers, by calling them directly without
 * rendering a scene. A sky is a single image with six square cube faces stacked from top to
 * bottom, so the tests pick out a face by its range of rows. Expectations are mostly relations,
 * such as night against day or blurred against sharp, which leaves room to retune a sky without
 * storing pictures.
 */
#include "render/EnvironmentImages.h"
#include "render/LightUnits.h"
#include "render/ProceduralSky.h"
#include "render/Transforms.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrent>

#include <cmath>
#include <numbers>
#include <set>

using namespace sculptory::render;

namespace {

// Averages over the rows from `top` up to but not including `bottom`, so 2 * 192 to 3 * 192 covers
// exactly the +Y face. The weights are applied to the stored channel values without linearising
// them, so results only compare with each other. An empty range divides zero by zero and gives
// NaN.
double meanLuminance(const QImage& image, int top, int bottom)
{
    double sum = 0;
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
            ++count;
        }
    }
    return sum / count;
}

TEST(RenderSky, EachEnvironmentIsACubeStripOfItsOwn)
{
    std::set<QByteArray> distinct;
    for (auto environment : kAllViewerEnvironments) {
        SCOPED_TRACE(toRaw(environment).toStdString());
        const QImage sky = EnvironmentImages::sharp(environment);
        ASSERT_FALSE(sky.isNull());
        EXPECT_EQ(sky.size(), QSize(192, 1152));
        EXPECT_EQ(sky.format(), QImage::Format_RGBX8888);
        // Copies the pixels, so the set compares contents rather than image handles. At four bytes
        // a texel a row is 768 bytes and needs no padding that could differ between equal
        // pictures.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(sky.constBits()), int(sky.sizeInBytes())));
    }
    EXPECT_EQ(distinct.size(), kAllViewerEnvironments.size());
}

TEST(RenderSky, SunAndGroundFollowTheParameters)
{
    // Faces: +X, −X, +Y, −Y, +Z, −Z, 192 rows each.
    const QImage day = EnvironmentImages::sharp(ViewerEnvironment::day);
    const QImage night = EnvironmentImages::sharp(ViewerEnvironment::night);
    const QImage studio = EnvironmentImages::sharp(ViewerEnvironment::studio);
    const double daySky = meanLuminance(day, 2 * 192, 3 * 192);
    EXPECT_GT(daySky, 0.3);
    EXPECT_LT(meanLuminance(night, 2 * 192, 3 * 192), daySky * 0.2);
    // Studio's ground albedo of 4 gives a brighter floor than the day's 0.6, but no floor
    // outshines its own zenith (that would light a model from below and wash it out).
    EXPECT_GT(meanLuminance(studio, 3 * 192, 4 * 192), meanLuminance(day, 3 * 192, 4 * 192) + 0.05);
    for (const auto environment : kAllViewerEnvironments) {
        SCOPED_TRACE(toRaw(environment).toStdString());
        const QImage sky = EnvironmentImages::sharp(environment);
        EXPECT_LE(meanLuminance(sky, 3 * 192, 4 * 192), meanLuminance(sky, 2 * 192, 3 * 192) + 0.01);
    }
}

// Pins down which way each face points, since swapped or mirrored faces would still pass the
// brightness checks.
TEST(RenderSky, CubeFacesFollowTheCubeMapConvention)
{
    struct Case {
        int face;
        double x, y, z;
    };
    // The centre texel of every face, and the top row of a side face looking up.
    const Case centres[] = {{0, 1, 0, 0}, {1, -1, 0, 0}, {2, 0, 1, 0}, {3, 0, -1, 0}, {4, 0, 0, 1}, {5, 0, 0, -1}};
    for (const auto& c : centres) {
        // 95.5 lies midway between texels 95 and 96, the middle of indices 0 to 191, so the result
        // has to be the bare axis.
        const Direction d = cubeFaceDirection(c.face, 95.5, 95.5, 192);
        EXPECT_NEAR(d.x, c.x, 1e-9);
        EXPECT_NEAR(d.y, c.y, 1e-9);
        EXPECT_NEAR(d.z, c.z, 1e-9);
    }
    // Holds only while directions are left unnormalised, with the face's main axis at 1: the top
    // texel's centre is at 1 - 2 * 0.5 / 192, about 0.995. Scaled to unit length, y would be about
    // 0.71.
    EXPECT_GT(cubeFaceDirection(4, 96, 0, 192).y, 0.99);
}

TEST(RenderSky, CachesAreSharedAndSafeAcrossThreads)
{
    const auto keys = QtConcurrent::blockingMapped<QList<qint64>>(QList<int>{0, 1, 2, 3, 4, 5, 6, 7}, [](int i) {
        // Eight tasks alternate between entries 5 and 6 of the list, which therefore needs at
        // least seven entries.
        const auto environment = kAllViewerEnvironments[std::size_t(i % 2) + 5];
        // Copies of a QImage share their cache key, while an image generated a second time gets a
        // new one even if its pixels are equal. Combining both keys checks the sharp and the
        // blurred cache in one number.
        return EnvironmentImages::blurred(environment).cacheKey() ^ EnvironmentImages::sharp(environment).cacheKey();
    });
    for (int i = 2; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], keys[i % 2]);
    EXPECT_EQ(EnvironmentImages::studio().cacheKey(), EnvironmentImages::sharp(ViewerEnvironment::studio).cacheKey());
}

TEST(RenderSky, BlurSoftensWithinEachFace)
{
    const QImage sharp = EnvironmentImages::sharp(ViewerEnvironment::sunset);
    const QImage blurred = EnvironmentImages::blurred(ViewerEnvironment::sunset);
    ASSERT_EQ(blurred.size(), sharp.size());
    // The sun's disc on the −X face spreads: the brightest texel gets darker.
    auto brightest = [](const QImage& image) {
        // Rows 192 to 383 are the −X face.
        int best = 0;
        for (int y = 192; y < 384; ++y)
            for (int x = 0; x < 192; ++x)
                best = std::max(best, image.pixelColor(x, y).red());
        return best;
    };
    EXPECT_LT(brightest(blurred), brightest(sharp));
    // A flat image stays flat: edges are extended, not darkened.
    QImage flat(50, 50, QImage::Format_RGBX8888);
    flat.fill(QColor(40, 120, 200));
    EXPECT_EQ(gaussianBlurred(flat, 4.0), flat);
    EXPECT_TRUE(gaussianBlurred(QImage(), 4.0).isNull());
}

TEST(RenderLightUnits, TemperatureChangesHueNotBrightness)
{
    const LinearRgb white = colorForTemperature(6500);
    EXPECT_FLOAT_EQ(white.r, 1.0f);
    EXPECT_FLOAT_EQ(white.g, 1.0f);
    EXPECT_FLOAT_EQ(white.b, 1.0f);
    for (double kelvins : {1000.0, 2700.0, 4000.0, 9000.0, 40000.0}) {
        SCOPED_TRACE(kelvins);
        const LinearRgb c = colorForTemperature(kelvins);
        // The weights add up to 1, so a tinted colour of luminance 1 has at least one channel
        // above 1. That is why setLightColorTemperature, below, has to move the excess into the
        // intensity.
        EXPECT_NEAR(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b, 1.0, 1e-4);
        if (kelvins < 6500)
            EXPECT_GT(c.r, c.b);
        else
            EXPECT_LT(c.r, c.b);
    }
    sculptory::scene::Light light;
    setLightColorTemperature(light, 800, 3000);
    EXPECT_FLOAT_EQ(std::max({light.color.r, light.color.g, light.color.b}), 1.0f);
    EXPECT_GT(light.intensity, 800.0f);
    // Reuses the tinted light on purpose: colour and intensity must both be replaced, not scaled
    // on from the 3000 K values.
    setLightColorTemperature(light, 800, 6500);
    EXPECT_EQ(light.color, sculptory::scene::Color::white());
    EXPECT_FLOAT_EQ(light.intensity, 800.0f);
    EXPECT_DOUBLE_EQ(radianceScale(1000), 1.0);
}

TEST(RenderTransforms, EulerAnglesGiveElevationAndAzimuth)
{
    const float pi = std::numbers::pi_v<float>;
    // The default key light: 40° above the horizon, turned 315° about the vertical axis.
    const QMatrix4x4 rotation = eulerRotation(-40 * pi / 180, 315 * pi / 180, 0);
    // Lights shine along their local −z. Elevation is applied first, giving (0, -0.64, -0.77),
    // then the turn, giving about (0.54, -0.64, -0.54). In the opposite order the elevation would
    // come out near 27° instead of 40°.
    const QVector3D shines = rotation.mapVector(QVector3D(0, 0, -1));
    EXPECT_NEAR(std::asin(-shines.y()) * 180 / pi, 40.0f, 1e-4);
    EXPECT_NEAR(shines.x(), shines.z() * -1, 1e-5);
    EXPECT_GT(shines.x(), 0);

    const QMatrix4x4 camera = lookAtTransform({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(qFuzzyCompare(camera.mapVector(QVector3D(0, 0, -1)), QVector3D(0, 0, -1)));
    // Looking straight down, the usual up vector (0, 1, 0) would be parallel to the view and leave
    // the roll undefined, so +z serves as up.
    const QMatrix4x4 top = lookAtTransform({0, 5, 0}, {0, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(qFuzzyCompare(top.mapVector(QVector3D(0, 0, -1)), QVector3D(0, -1, 0)));
    EXPECT_TRUE(qFuzzyCompare(top.mapVector(QVector3D(0, 1, 0)), QVector3D(0, 0, 1)));
}

} // namespace

