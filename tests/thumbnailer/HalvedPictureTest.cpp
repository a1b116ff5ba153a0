// Halving a picture drawn at twice the thumbnail's size: the mean of each 2 × 2, taken in
// linear light on the renderer's premultiplied sRGB encoding, as a multisample resolve takes it.

#include "HalvedPicture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

// A 2 × 2 picture of premultiplied RGBA pixels, top row first.
QImage square(const QRgb (&pixels)[4])
{
    QImage image(2, 2, QImage::Format_RGBA8888_Premultiplied);
    for (int i = 0; i < 4; ++i) {
        const QRgb p = pixels[i];
        uchar* texel = image.scanLine(i / 2) + 4 * (i % 2);
        texel[0] = uchar(qRed(p)), texel[1] = uchar(qGreen(p)), texel[2] = uchar(qBlue(p)), texel[3] = uchar(qAlpha(p));
    }
    return image;
}

TEST(HalvedPicture, AveragesEachTwoByTwoInLinearLight)
{
    const QRgb black = qRgba(0, 0, 0, 255), white = qRgba(255, 255, 255, 255), clear = qRgba(0, 0, 0, 0);
    struct Case {
        const char* name;
        QRgb pixels[4];
        int red, alpha; // of the one pixel halved, premultiplied
    };
    const Case cases[] = {
        // Half white in linear light is 188 in sRGB, not the 128 a mean of the codes gives.
        {"black and white", {black, white, white, black}, 188, 255},
        // An edge half covered keeps the surface's colour at half its alpha: 255 × 0.5.
        {"half covered", {white, clear, white, clear}, 128, 128},
        // A pixel of 50 % alpha holds its colour's code times its alpha (187 × 0.5); two of
        // them beside two clear ones are the same colour at a quarter.
        {"translucent", {qRgba(94, 94, 94, 128), qRgba(94, 94, 94, 128), clear, clear}, 47, 64},
        {"all clear", {clear, clear, clear, clear}, 0, 0},
        {"same colour", {qRgba(200, 10, 30, 255), qRgba(200, 10, 30, 255), qRgba(200, 10, 30, 255), qRgba(200, 10, 30, 255)}, 200, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage halved = thumbnails::halvedInLinearLight(square(c.pixels));
        ASSERT_EQ(halved.size(), QSize(1, 1));
        const uchar* pixel = halved.constScanLine(0);
        EXPECT_NEAR(pixel[0], c.red, 1);
        EXPECT_NEAR(pixel[3], c.alpha, 1);
    }
}

TEST(HalvedPicture, DropsAnOddLastRowAndColumnAndRefusesLessThanTwoByTwo)
{
    QImage odd(5, 3, QImage::Format_RGBA8888_Premultiplied);
    odd.fill(Qt::transparent);
    // Only the last column and row are drawn: nothing of them reaches the halved picture.
    for (int y = 0; y < 3; ++y)
        odd.setPixelColor(4, y, Qt::white);
    for (int x = 0; x < 5; ++x)
        odd.setPixelColor(x, 2, Qt::white);
    const QImage halved = thumbnails::halvedInLinearLight(odd);
    ASSERT_EQ(halved.size(), QSize(2, 1));
    EXPECT_EQ(halved.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(halved.pixelColor(1, 0).alpha(), 0);

    EXPECT_TRUE(thumbnails::halvedInLinearLight(QImage(1, 4, QImage::Format_RGBA8888_Premultiplied)).isNull());
    EXPECT_TRUE(thumbnails::halvedInLinearLight(QImage()).isNull());
}

} // namespace
} // namespace sculptory::testing
