/*
 * Checks the image helpers: scaling, the opacity test, edge clean-up of cut-outs, flattening,
 * square padding, quarter turns, loading and encoding. Many inputs are tiny pictures built pixel
 * by pixel, so that a wrong row, corner or channel shows at a known coordinate. Results are read
 * through at, which evens out the pixel formats, and compared exactly or, where blending or lossy
 * coding moves values, within a tolerance by near. Loading and encoding report failure as an empty
 * optional, but writePNG returns the error, so there an empty optional means success.
 */
#include "core/ImageIOUtils.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF;
// Alpha and colour are both zero, so a comparison with kClear also requires black, not just
// transparency.
constexpr QRgb kClear = 0x00000000;

// An image drawn from rows of pixels, top row first.
QImage imageOf(std::initializer_list<std::initializer_list<QRgb>> rows)
{
    // The first row sets the width, so the rows need equal length and there must be at least one.
    QImage image(int(rows.begin()->size()), int(rows.size()), QImage::Format_ARGB32);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (QRgb pixel : row)
            image.setPixel(x++, y, pixel);
        ++y;
    }
    return image;
}

QImage filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    // Goes through QColor because fill with a bare number writes it as a raw pixel value, whatever
    // the format makes of it.
    image.fill(QColor::fromRgba(colour));
    return image;
}

// The pixel as a non-premultiplied colour (QImage::pixel gives premultiplied formats as they are).
QRgb at(const QImage& image, int x, int y)
{
    return image.copy(x, y, 1, 1).convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
}

// The tolerance counts for alpha too and includes its limit: with 2, a channel may be off by 2 but
// not by 3.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

TEST(ImageIOUtils, DownscaleKeepsTheLongerSideWithinTheLimit)
{
    const QImage photo = filled(4000, 3000, kBlue, QImage::Format_RGB32);
    const QImage scaled = ImageIOUtils::downscale(photo, 1024);
    EXPECT_EQ(scaled.size(), QSize(1024, 768));
    EXPECT_FALSE(scaled.hasAlphaChannel());
    EXPECT_EQ(at(scaled, 512, 384), kBlue);

    const QImage small = filled(500, 300, kRed);
    // Equal cache keys mean shared pixel data: an image already within the limit comes back as it
    // is, not scaled or copied.
    EXPECT_EQ(ImageIOUtils::downscale(small, 1024).cacheKey(), small.cacheKey());

    // A side never drops below one pixel.
    EXPECT_EQ(ImageIOUtils::downscale(filled(10000, 1, kRed), 100).size(), QSize(100, 1));

    const QImage cutout = filled(200, 100, qRgba(0, 255, 0, 128));
    const QImage scaledCutout = ImageIOUtils::downscale(cutout, 50);
    EXPECT_EQ(scaledCutout.size(), QSize(50, 25));
    // The green must stay full while the alpha stays at half; letting the transparency into the
    // colour would darken it.
    EXPECT_TRUE(near(at(scaledCutout, 10, 10), qRgba(0, 255, 0, 128), 2));
}

TEST(ImageIOUtils, OpacityTestCountsSlightlyTransparentPixels)
{
    EXPECT_TRUE(ImageIOUtils::isEffectivelyOpaque(filled(8, 8, kRed, QImage::Format_RGB32)));
    EXPECT_FALSE(ImageIOUtils::isEffectivelyOpaque(QImage()));

    struct Case {
        int count;
        int alpha;
        bool opaque;
    };
    // The sample has 64 x 64 = 4096 pixels, and 1 % of that is 40.96: 40 transparent pixels still
    // pass, 41 do not. An alpha of 249 counts as transparent and 250 does not, so 41 pixels of 250
    // leave the image opaque.
    const Case cases[] = {
        {0, 0, true}, {40, 249, true}, {41, 249, false}, {41, 250, true}, {41, 0, false}, {4096, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " pixels with alpha " << c.alpha);
        QImage sample = filled(64, 64, kRed);
        // Fills row by row from the top left: pixel 64 goes to x = 0 in row 1.
        for (int i = 0; i < c.count; ++i)
            sample.setPixel(i % 64, i / 64, qRgba(255, 0, 0, c.alpha));
        EXPECT_EQ(ImageIOUtils::isEffectivelyOpaque(sample), c.opaque);
    }

    // A larger image is judged on its 64 x 64 sample: a transparent half is far above 1 %.
    QImage halfClear = filled(256, 256, kRed);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            halfClear.setPixel(x, y, kClear);
    EXPECT_FALSE(ImageIOUtils::isEffectivelyOpaque(halfClear));
}

TEST(ImageIOUtils, DefringeRadiusFollowsTheLongerSide)
{
    // The radius decides which neighbours count in the next two tests. A disc of 1.5 takes in a
    // diagonal neighbour, at 1.41, but not a pixel two steps away; a disc of 2.0 does reach two
    // steps straight.
    EXPECT_EQ(ImageIOUtils::defringeRadius(4096), 3.0);
    EXPECT_EQ(ImageIOUtils::defringeRadius(1000), 1.5);
    EXPECT_EQ(ImageIOUtils::defringeRadius(2048), 2.0);
}

TEST(ImageIOUtils, DefringePullsTheAlphaEdgeInAndKeepsColours)
{
    // 9 x 9 blue, with a transparent left column. The 1.5-pixel disc is a 3 x 3 square:
    // column 1 touches the clear column and goes; the image's own edges are extended
    // outwards, so the top, bottom and right rows stay.
    QImage image = filled(9, 9, kBlue);
    for (int y = 0; y < 9; ++y)
        image.setPixel(0, y, kClear);
    const QImage defringed = ImageIOUtils::defringeAlpha(image);
    ASSERT_EQ(defringed.size(), QSize(9, 9));
    for (int y = 0; y < 9; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(qAlpha(at(defringed, 0, y)), 0);
        EXPECT_EQ(qAlpha(at(defringed, 1, y)), 0);
        // Column 2 has columns 1 to 3 under its square, all opaque in the source, so it stays
        // untouched.
        EXPECT_EQ(at(defringed, 2, y), kBlue);
        EXPECT_EQ(at(defringed, 8, y), kBlue);
    }

    // A half-transparent pixel shrinks its neighbours' alpha, never their colour.
    QImage green = filled(9, 9, kGreen);
    green.setPixel(4, 4, qRgba(0, 255, 0, 128));
    const QImage result = ImageIOUtils::defringeAlpha(green);
    // The expected values fit the old alpha times the smallest one under the disc: the pixel
    // itself goes from 128 to 128 x 128 / 255, about 64, and its opaque neighbours go to 128.
    // Pixels two steps away, such as (2, 4), are out of reach.
    EXPECT_TRUE(near(at(result, 4, 4), qRgba(0, 255, 0, 64), 2));
    EXPECT_TRUE(near(at(result, 3, 3), qRgba(0, 255, 0, 128), 2));
    EXPECT_TRUE(near(at(result, 5, 4), qRgba(0, 255, 0, 128), 2));
    EXPECT_EQ(at(result, 2, 4), kGreen);
    EXPECT_EQ(at(result, 6, 6), kGreen);

    const QImage opaque = filled(4, 4, kRed, QImage::Format_RGB32);
    EXPECT_EQ(ImageIOUtils::defringeAlpha(opaque), opaque);
}

TEST(ImageIOUtils, DefringeUsesADiscOnLargerImages)
{
    // 2048 wide: radius 2. A single clear pixel clears a disc of radius 2 around it: the
    // pixels two steps away straight and one step diagonally, not two steps diagonally.
    QImage image = filled(2048, 8, kWhite);
    image.setPixel(1000, 4, kClear);
    const QImage defringed = ImageIOUtils::defringeAlpha(image);
    EXPECT_EQ(qAlpha(at(defringed, 1002, 4)), 0);
    EXPECT_EQ(qAlpha(at(defringed, 1000, 6)), 0);
    EXPECT_EQ(qAlpha(at(defringed, 1001, 5)), 0);
    EXPECT_EQ(qAlpha(at(defringed, 1002, 5)), 255); // distance 2.24
    // Two steps both ways make a distance of 2.83.
    EXPECT_EQ(qAlpha(at(defringed, 1002, 6)), 255);
    EXPECT_EQ(qAlpha(at(defringed, 1003, 4)), 255);
}

TEST(ImageIOUtils, FlatteningShowsBlackThroughTransparency)
{
    // The last pixel is white with no alpha at all: its hidden colour must not come through, so it
    // ends black like the clear one. Half-transparent green over black gives 255 x 128 / 255 =
    // 128.
    const QImage image = imageOf({{kRed, kClear, qRgba(0, 255, 0, 128), qRgba(255, 255, 255, 0)}});
    const QImage flat = ImageIOUtils::flattenedOpaque(image);
    EXPECT_FALSE(flat.hasAlphaChannel());
    EXPECT_EQ(at(flat, 0, 0), kRed);
    EXPECT_EQ(at(flat, 1, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(near(at(flat, 2, 0), qRgb(0, 128, 0), 1));
    EXPECT_EQ(at(flat, 3, 0), qRgb(0, 0, 0));
}

TEST(ImageIOUtils, ImagesInOtherColourSpacesComeOutInSRGB)
{
    // One colour throughout, so the turn below cannot change which colour a pixel should have.
    QImage wide = filled(2, 2, qRgb(200, 100, 50), QImage::Format_RGB32);
    wide.setColorSpace(QColorSpace::DisplayP3);
    const QRgb expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(qRgb(200, 100, 50));
    // If the conversion left this colour alone, a helper that ignored the colour space would pass
    // too.
    ASSERT_NE(expected, qRgb(200, 100, 50));

    const QImage flat = ImageIOUtils::flattenedOpaque(wide);
    EXPECT_EQ(flat.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_TRUE(near(at(flat, 1, 1), expected, 1));
    const std::optional<QImage> turned = ImageIOUtils::rotated90(wide, true);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(near(at(*turned, 0, 0), expected, 1));
}

TEST(ImageIOUtils, SquarePaddingCentresTheImage)
{
    // 3 x 2: the odd row of margin goes on top.
    const QImage wide = imageOf({{kRed, kGreen, kBlue}, {kBlue, kGreen, kRed}});
    const QImage paddedWide = ImageIOUtils::squarePadded(wide);
    ASSERT_EQ(paddedWide.size(), QSize(3, 3));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(at(paddedWide, x, 0), kClear);
    EXPECT_EQ(at(paddedWide, 0, 1), kRed);
    EXPECT_EQ(at(paddedWide, 2, 2), kRed);

    // 2 x 3: the odd column of margin goes to the right.
    const QImage tall = imageOf({{kRed, kGreen}, {kGreen, kGreen}, {kGreen, kBlue}});
    const QImage paddedTall = ImageIOUtils::squarePadded(tall);
    ASSERT_EQ(paddedTall.size(), QSize(3, 3));
    EXPECT_EQ(at(paddedTall, 0, 0), kRed);
    EXPECT_EQ(at(paddedTall, 1, 2), kBlue);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(at(paddedTall, 2, y), kClear);

    // 301 x 100: 100 rows of margin below the image and 101 above it.
    const QImage strip = filled(301, 100, kBlue);
    // With 101 rows above it the image covers rows 101 to 200; the checks stand on both sides of
    // its upper and lower border.
    const QImage padded = ImageIOUtils::squarePadded(strip);
    ASSERT_EQ(padded.size(), QSize(301, 301));
    EXPECT_EQ(at(padded, 150, 100), kClear);
    EXPECT_EQ(at(padded, 150, 101), kBlue);
    EXPECT_EQ(at(padded, 0, 200), kBlue);
    EXPECT_EQ(at(padded, 300, 200), kBlue);
    EXPECT_EQ(at(padded, 150, 201), kClear);

    const QImage square = filled(5, 5, kRed);
    // An image that is square already is handed back with its pixel data shared, and null stays
    // null.
    EXPECT_EQ(ImageIOUtils::squarePadded(square).cacheKey(), square.cacheKey());
    EXPECT_TRUE(ImageIOUtils::squarePadded(QImage()).isNull());
}

TEST(ImageIOUtils, QuarterTurnsMoveTheCornersTheRightWay)
{
    // red green white
    // blue  ...  white(ish)
    const QImage image = imageOf({{kRed, kWhite, kGreen}, {kBlue, kWhite, qRgb(1, 2, 3)}});

    // The four corners have different colours, so a mirrored picture or a turn the other way
    // cannot pass. Clockwise, (x, y) moves to (height - 1 - y, x): the red of (0, 0) goes to (1,
    // 0).
    const std::optional<QImage> clockwise = ImageIOUtils::rotated90(image, true);
    ASSERT_TRUE(clockwise);
    ASSERT_EQ(clockwise->size(), QSize(2, 3));
    EXPECT_EQ(at(*clockwise, 0, 0), kBlue); // the bottom-left corner comes to the top-left
    EXPECT_EQ(at(*clockwise, 1, 0), kRed);
    EXPECT_EQ(at(*clockwise, 0, 2), qRgb(1, 2, 3));
    EXPECT_EQ(at(*clockwise, 1, 2), kGreen);

    // Counter-clockwise, (x, y) moves to (y, width - 1 - x): the red of (0, 0) goes to (0, 2).
    const std::optional<QImage> counter = ImageIOUtils::rotated90(image, false);
    ASSERT_TRUE(counter);
    ASSERT_EQ(counter->size(), QSize(2, 3));
    EXPECT_EQ(at(*counter, 0, 0), kGreen); // the top-right corner comes to the top-left
    EXPECT_EQ(at(*counter, 1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(at(*counter, 0, 2), kRed);
    EXPECT_EQ(at(*counter, 1, 2), kBlue);

    EXPECT_EQ(ImageIOUtils::rotated90(filled(300, 200, kRed), true)->size(), QSize(200, 300));
    EXPECT_EQ(ImageIOUtils::rotated90(QImage(), true), std::nullopt);
}

TEST(ImageIOUtils, WritesAndEncodes)
{
    TempDir dir;
    const QImage image = imageOf({{kRed, kClear}, {qRgba(0, 0, 255, 128), kGreen}});
    // The folder does not exist, and the write must report that rather than create it.
    EXPECT_EQ(ImageIOUtils::writePNG(image, dir.filePath("missing/out.png")), ImageIOUtils::ImageIOError::writeFailed);
    EXPECT_EQ(ImageIOUtils::writePNG(image, dir.filePath("out.png")), std::nullopt);
    const std::optional<QImage> reread = ImageIOUtils::loadImage(dir.filePath("out.png"));
    ASSERT_TRUE(reread);
    // PNG keeps alpha apart from colour and loses nothing, so even the half-transparent pixel must
    // match exactly.
    EXPECT_EQ(reread->convertToFormat(QImage::Format_ARGB32), image);

    const std::optional<QByteArray> png = ImageIOUtils::pngData(image);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_EQ(ImageIOUtils::pngData(QImage()), std::nullopt);

    // A busy pattern makes the quality count: a flat picture would compress to much the same size
    // at 0.1 and at 1.0.
    QImage noisy(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    const std::optional<QByteArray> rough = ImageIOUtils::jpegData(noisy, 0.1);
    const std::optional<QByteArray> fine = ImageIOUtils::jpegData(noisy, 1.0);
    ASSERT_TRUE(rough && fine);
    EXPECT_TRUE(rough->startsWith("\xFF\xD8"));
    EXPECT_LT(rough->size(), fine->size());
}

TEST(ImageIOUtils, LoadsTiffAndRefusesWhatIsNoImage)
{
    TempDir dir;
    const QImage image = imageOf({{kRed, kGreen}, {kBlue, kWhite}});
    const QString tiff = dir.filePath("photo.tif");
    ASSERT_TRUE(QImageWriter(tiff, "tiff").write(image));
    const std::optional<QImage> loaded = ImageIOUtils::loadImage(tiff);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->convertToFormat(QImage::Format_ARGB32), image);

    EXPECT_EQ(ImageIOUtils::loadImage(dir.filePath("absent.png")), std::nullopt);
    EXPECT_EQ(ImageIOUtils::loadImage(dir.writeFile("noise.png", "not an image at all")), std::nullopt);
    EXPECT_EQ(ImageIOUtils::loadImage(dir.makeDir("folder.png")), std::nullopt);
}

// A photo cut short in transfer decodes in Qt as a picture with a grey band; it must be
// refused instead. Complete files still load, also with bytes after their end and with a
// thumbnail (a JPEG of its own) in their metadata.
TEST(ImageIOUtils, RefusesAJpegCutShortAndKeepsCompleteOnes)
{
    TempDir dir;
    QImage photo(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x, (x * y) % 256, y));
    // Checks with EXPECT, as ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    const auto encode = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(QImageWriter(&buffer, "jpeg").write(image));
        return bytes;
    };
    const QByteArray whole = encode(photo);
    // A thumbnail inside an APP1 segment right after the start-of-image marker.
    const QByteArray thumbnail = encode(photo.scaled(32, 24));
    QByteArray withThumbnail = whole.left(2);
    // The length field of a JPEG segment counts its own two bytes but not the marker before it. It
    // is written high byte first and ends at 65535, so the thumbnail has to be small.
    const int segmentLength = int(thumbnail.size()) + 2;
    withThumbnail.append(char(0xFF)).append(char(0xE1)).append(char(segmentLength >> 8)).append(char(segmentLength & 0xFF));
    // The thumbnail brings an end marker of its own, so finding one somewhere in the file does not
    // prove that the photo is complete.
    withThumbnail.append(thumbnail).append(whole.mid(2));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
    };
    // Leaving out the last two bytes takes away just the end marker, and this alone must lead to
    // refusal. The cut to three quarters keeps the thumbnail, which stands at the front.
    const Case cases[] = {
        {"whole", whole, true},
        {"with bytes after its end", whole + QByteArray(100, '\0'), true},
        {"with a thumbnail in its metadata", withThumbnail, true},
        {"cut in the middle", whole.left(whole.size() / 2), false},
        {"cut just before its end marker", whole.left(whole.size() - 2), false},
        {"with a thumbnail, cut in the middle", withThumbnail.left(withThumbnail.size() * 3 / 4), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.writeFile(QStringLiteral("photo-%1.jpg").arg(index++), c.bytes);
        const std::optional<QImage> loaded = ImageIOUtils::loadImage(path);
        EXPECT_EQ(loaded.has_value(), c.loads);
        if (loaded) {
            EXPECT_EQ(loaded->size(), photo.size());
        }
    }
}

TEST(ImageIOUtils, DecodesHeic)
{
    // Without the tool the test fails; it is not skipped.
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    ASSERT_FALSE(encoder.isEmpty()) << "heif-enc (libheif-examples) is part of the build setup";

    // 64 x 32: an opaque red left half, a half-transparent blue right half.
    TempDir dir;
    QImage source(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y, x < 32 ? kRed : qRgba(0, 0, 255, 128));
    const QString png = dir.filePath("source.png");
    ASSERT_TRUE(source.save(png));
    const QString heic = dir.filePath("photo.heic");
    QProcess encode;
    encode.start(encoder, {"-q", "95", png, "-o", heic});
    ASSERT_TRUE(encode.waitForFinished(60000));
    ASSERT_EQ(encode.exitCode(), 0) << encode.readAllStandardError().toStdString();

    const std::optional<QImage> decoded = ImageIOUtils::loadImage(heic);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(64, 32));
    EXPECT_TRUE(decoded->hasAlphaChannel());
    // Lossy coding and the colour conversion move values a little.
    EXPECT_TRUE(near(at(*decoded, 8, 16), kRed, 24));
    // Both points lie 24 pixels from the border at x = 32, near which lossy coding can mix red and
    // blue.
    EXPECT_TRUE(near(at(*decoded, 56, 16), qRgba(0, 0, 255, 128), 24));

    // The same bytes cut short are no image.
    const QByteArray bytes = sculptory::testing::readFile(heic);
    EXPECT_EQ(ImageIOUtils::loadImage(dir.writeFile("cut.heic", bytes.left(bytes.size() / 2))), std::nullopt);
}

} // namespace
