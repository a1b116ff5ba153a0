// The mipmap levels made on the processor for Mesa's software rasterizers: the sizes GL
// expects, filtered as GL's own generation filters them.

#include "render/detail/MipLevels.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

TEST(MipLevels, HalveDownToOneTexelRoundingDown)
{
    const auto levels = render::detail::mipLevelsBelow(filled(5, 3, Qt::red), true);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].size(), QSize(2, 1));
    EXPECT_EQ(levels[1].size(), QSize(1, 1));
    EXPECT_EQ(levels[1].pixelColor(0, 0), QColor(Qt::red)) << "one colour stays itself";
    EXPECT_TRUE(render::detail::mipLevelsBelow(filled(1, 1, Qt::red), true).empty());
}

TEST(MipLevels, ColourInLinearLightAlphaAndDataAsTheyAre)
{
    // Two black and two white texels, the white ones half transparent.
    QImage checker(2, 2, QImage::Format_RGBA8888);
    checker.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    checker.setPixelColor(1, 1, QColor(0, 0, 0, 255));
    checker.setPixelColor(1, 0, QColor(255, 255, 255, 0));
    checker.setPixelColor(0, 1, QColor(255, 255, 255, 0));
    const QColor srgb = render::detail::mipLevelsBelow(checker, true).at(0).pixelColor(0, 0);
    const QColor data = render::detail::mipLevelsBelow(checker, false).at(0).pixelColor(0, 0);
    EXPECT_EQ(srgb.red(), 188) << "half white in linear light";
    EXPECT_EQ(data.red(), 128);
    EXPECT_EQ(srgb.alpha(), 128);
    EXPECT_EQ(data.alpha(), 128);
}

TEST(MipLevels, AnOddSizeSpansTheWholeLevelAbove)
{
    // Three columns, black, grey, white: the one texel below samples the middle one.
    QImage row(3, 1, QImage::Format_RGBA8888);
    row.setPixelColor(0, 0, Qt::black);
    row.setPixelColor(1, 0, QColor(100, 100, 100));
    row.setPixelColor(2, 0, Qt::white);
    EXPECT_EQ(render::detail::mipLevelsBelow(row, true).at(0).pixelColor(0, 0), QColor(100, 100, 100));
    // Five columns to two: the first texel's centre falls at 0.75 (black 1/4, blue 3/4 of a
    // data map), not on the 2 × 2 mean a fixed halving would take.
    QImage five(5, 2, QImage::Format_RGBA8888);
    five.fill(Qt::black);
    for (int y = 0; y < 2; ++y)
        five.setPixelColor(1, y, QColor(0, 0, 255));
    const QColor first = render::detail::mipLevelsBelow(five, false).at(0).pixelColor(0, 0);
    EXPECT_EQ(first.blue(), 191);
}

} // namespace
} // namespace sculptory::testing
