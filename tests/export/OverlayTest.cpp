// Captions, the watermark and the source badge drawn on plain pictures: where they land,
// which colour the watermark picks, and when a picture is left alone. Positions are checked
// through the pixels that changed, never against pictures of fonts.

#include "export/ExportCaption.h"
#include "export/Watermark.h"

#include "support/ImageChecks.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace sculptory::exporting {
namespace {

QImage plain(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The rectangle of pixels that differ between two pictures of one size.
QRect changed(const QImage& before, const QImage& after)
{
    const QImage a = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect bounds;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Mean luminance of the pixels of `area` that changed, to tell dark marks from light ones.
double changedLuminance(const QImage& before, const QImage& after, const QRect& area)
{
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                const QColor c = after.pixelColor(x, y);
                sum += 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
                ++count;
            }
    return count ? sum / count : -1;
}

QImage swatch(QColor colour, int width, int height) { return plain(width, height, colour); }

TEST(Watermark, SizeAndPlacementFollowThePicture)
{
    EXPECT_FALSE(Watermark::layout(64, 64, true));
    ASSERT_TRUE(Watermark::layout(65, 65, true));
    EXPECT_DOUBLE_EQ(Watermark::layout(65, 65, true)->baseSize, 10.0);

    const auto big = Watermark::layout(2048, 2048, true);
    ASSERT_TRUE(big);
    EXPECT_NEAR(big->baseSize, 43.008, 1e-9);
    EXPECT_NEAR(2048 - big->rect.right(), 60.2112, 1e-6);
    EXPECT_NEAR(big->rect.bottom() - big->rect.height(), 60.2112, 1e-6); // bottom edge, y up
    EXPECT_NEAR(big->rect.y(), 60.2112, 1e-6);

    // Without the icon the rectangle is only as high as the two lines and narrower.
    const auto bare = Watermark::layout(2048, 2048, false);
    EXPECT_DOUBLE_EQ(bare->iconSize, 0);
    EXPECT_LT(bare->rect.width(), big->rect.width());
    EXPECT_LT(bare->rect.height(), big->rect.height());
    EXPECT_FALSE(Watermark::logo().isNull()); // the icon resource is linked in
}

TEST(Watermark, DrawsInTheBottomRightCornerInTheContrastingColour)
{
    struct Case {
        const char* name;
        QColor background;
        bool darkInk;
    };
    const Case cases[] = {
        {"white", Qt::white, true},
        {"black", Qt::black, false},
        {"transparent", Qt::transparent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = plain(800, 600, c.background);
        const QImage marked = Watermark::apply(picture);
        const QRect area = changed(picture, marked);
        ASSERT_FALSE(area.isEmpty());
        const auto layout = *Watermark::layout(800, 600, true);
        const double margin = 1.4 * layout.baseSize;
        const double blur = 0.6 * layout.baseSize * 2; // the shadow reaches past the marks
        // Right and bottom edges near the margin, all of it in the bottom-right quarter.
        EXPECT_NEAR(area.right() + 1, 800 - margin, blur);
        EXPECT_NEAR(area.bottom() + 1, 600 - margin, blur);
        EXPECT_GT(area.left(), 400);
        EXPECT_GT(area.top(), 450);
        if (c.background != Qt::transparent) {
            const double luminance = changedLuminance(picture, marked, area);
            if (c.darkInk)
                EXPECT_LT(luminance, 0.9);
            else
                EXPECT_GT(luminance, 0.05);
        }
    }
    // Small pictures stay as they are.
    const QImage tiny = plain(64, 64, Qt::white);
    EXPECT_TRUE(changed(tiny, Watermark::apply(tiny)).isEmpty());
}

// A picture of exactly 0.6 luminance counts as dark and gets light marks; one step of grey
// brighter gets dark marks.
TEST(Watermark, ExactlySixTenthsCountsAsDark)
{
    const auto layout = *Watermark::layout(800, 600, true);
    const auto marks = [&](int grey) {
        const QImage picture = plain(800, 600, QColor(grey, grey, grey));
        const QImage marked = Watermark::apply(picture);
        return changedLuminance(picture, marked, changed(picture, marked));
    };
    EXPECT_EQ(*Watermark::meanLuminance(plain(800, 600, QColor(153, 153, 153)), layout.rect), 0.6);
    EXPECT_GT(marks(153), 0.6) << "light marks on a picture that counts as dark";
    EXPECT_LT(marks(154), 0.6) << "dark marks on one a step brighter";
}

TEST(Watermark, MeanLuminanceUndoesPremultiplicationAndIgnoresClearAreas)
{
    const QRectF area(10, 10, 20, 20);
    EXPECT_NEAR(*Watermark::meanLuminance(plain(64, 64, Qt::white), area), 1.0, 1e-9);
    EXPECT_NEAR(*Watermark::meanLuminance(plain(64, 64, Qt::black), area), 0.0, 1e-9);
    EXPECT_NEAR(*Watermark::meanLuminance(plain(64, 64, QColor(255, 0, 0)), area), 0.2126, 1e-9);
    EXPECT_NEAR(*Watermark::meanLuminance(plain(64, 64, QColor(255, 255, 255, 128)), area), 1.0, 1e-9);
    EXPECT_FALSE(Watermark::meanLuminance(plain(64, 64, Qt::transparent), area));
    EXPECT_FALSE(Watermark::meanLuminance(plain(64, 64, Qt::white), QRectF(10, 10, 0, 0)));

    // The rectangle is measured from the bottom: a picture white at the bottom only.
    QImage half = plain(64, 64, Qt::black);
    QPainter(&half).fillRect(QRect(0, 32, 64, 32), Qt::white);
    EXPECT_NEAR(*Watermark::meanLuminance(half, QRectF(0, 0, 64, 32)), 1.0, 1e-9);
    EXPECT_NEAR(*Watermark::meanLuminance(half, QRectF(0, 32, 64, 32)), 0.0, 1e-9);
}

TEST(SourceBadge, FiveTilesOnTheBottomLineAndAChipForTheRest)
{
    const int side = 1000;
    const double m = SourceBadge::margin(side, side);   // 22
    const double tile = SourceBadge::tileSize(side, side); // 160
    const double step = tile + 0.14 * tile;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray};
    QList<QImage> sources;
    for (const QColor& colour : colours)
        sources << swatch(colour, 100, 100);

    const QImage picture = plain(2 * side, side, Qt::white); // the shorter side sets the sizes
    const QImage badged = SourceBadge::apply(picture, sources, false);
    const int centreY = int(side - m - tile / 2);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(badged.pixel(int(m + i * step + tile / 2), centreY), colours[i].rgba());
    }
    // The chip after the fifth tile is dark, with "+2" in white inside.
    const QColor chip = badged.pixelColor(int(m + 5 * step + 4), centreY);
    EXPECT_LT(chip.lightness(), 120);
    const QRect all = changed(picture, badged);
    EXPECT_NEAR(all.bottom() + 1, side - m, 2.5);
    EXPECT_NEAR(all.left(), m, 2.5);
    EXPECT_NEAR(all.right() + 1, m + 5 * step + tile, 1.0); // the chip has no outline

    // Five sources: no chip.
    const QImage five = SourceBadge::apply(picture, sources.mid(0, 5), false);
    EXPECT_EQ(five.pixel(int(m + 5 * step + tile / 2), centreY), QColor(Qt::white).rgba());

    // A landscape photo is a tile wide and less high, on the same bottom line.
    const QImage wide = SourceBadge::apply(picture, {swatch(Qt::red, 200, 100)}, false);
    const QRect wideArea = changed(picture, wide);
    EXPECT_NEAR(wideArea.width(), tile, 5); // with the outline
    EXPECT_NEAR(wideArea.height(), tile / 2, 5);
    EXPECT_NEAR(wideArea.bottom() + 1, side - m, 2.5);
}

// A badge of many photos beside the watermark, at every size a still or clip is made in:
// the row, its "+N" chip included, ends a margin before the right edge and before the
// watermark, so that nothing is cut and nothing covers anything else.
TEST(SourceBadge, TheRowEndsBeforeTheWatermarkAndTheEdge)
{
    QList<QImage> photos;
    for (int i = 0; i < 36; ++i)
        photos << swatch(QColor::fromHsv(i * 10, 200, 200), 512, 384);
    photos[1] = swatch(Qt::red, 300, 512); // a portrait photo among them
    const QList<QSize> sizes{{2048, 2048}, {720, 720}, {1080, 1080}, {1440, 1440}, {1920, 1080}, {1080, 1920}, {900, 700}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QImage picture = plain(size.width(), size.height(), Qt::white);
        const double m = SourceBadge::margin(size.width(), size.height());
        const QRect badge = changed(picture, SourceBadge::apply(picture, photos, true));
        const QRect mark = changed(picture, Watermark::apply(picture));
        ASSERT_FALSE(badge.isEmpty());
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_LE(badge.right() + 1, size.width() - m + 1.5);
        EXPECT_LT(badge.right(), mark.left()) << "the badge runs under the watermark";
        EXPECT_GE(badge.left(), 0);
        EXPECT_LE(mark.right(), size.width() - 1);
        // A row made smaller is as large as the room allows: it reaches to within a margin
        // of the watermark.
        if (SourceBadge::fittedTileSize(size.width(), size.height(), photos, true)
            < SourceBadge::tileSize(size.width(), size.height()))
            EXPECT_GT(badge.right() + 1, Watermark::layout(size.width(), size.height(), true)->rect.left() - m - 2.5);

        // Without a watermark, the row only keeps off the right edge.
        const QRect alone = changed(picture, SourceBadge::apply(picture, photos, false));
        EXPECT_LE(alone.right() + 1, size.width() - m + 1.5);
        EXPECT_GE(alone.right(), badge.right());
    }
    // Where the row fits, it keeps its full tile size.
    EXPECT_DOUBLE_EQ(SourceBadge::fittedTileSize(1920, 1080, photos.mid(0, 3), true), SourceBadge::tileSize(1920, 1080));
    EXPECT_LT(SourceBadge::fittedTileSize(2048, 2048, photos, true), SourceBadge::tileSize(2048, 2048));
}

TEST(SourceBadge, LeavesSmallPicturesAndEmptyListsAlone)
{
    const QImage small = plain(128, 400, Qt::white);
    EXPECT_TRUE(changed(small, SourceBadge::apply(small, {swatch(Qt::red, 10, 10)}, false)).isEmpty());
    const QImage big = plain(400, 400, Qt::white);
    EXPECT_TRUE(changed(big, SourceBadge::apply(big, {}, false)).isEmpty());
}

TEST(ExportCaption, LinesFromTheChosenFacts)
{
    core::GenerationJob job;
    job.preset = core::GenerationPreset::quality;
    job.seed = 42;
    ExportCaptionOptions options;
    EXPECT_FALSE(ExportCaption::text(job, options));
    options.generationTime = true;
    EXPECT_FALSE(ExportCaption::text(job, options)); // no run time recorded

    options = {};
    options.preset = options.seed = true;
    EXPECT_EQ(ExportCaption::text(job, options), QStringLiteral("High Quality \u00B7 seed 42"));

    options = {};
    options.triangles = options.textureSize = options.fileSize = true;
    EXPECT_FALSE(ExportCaption::text(job, options)); // no mesh statistics
    struct Case {
        std::int64_t triangles;
        std::int64_t texture;
        const char* expected;
    };
    for (const Case& c : {Case{999, 4096, "999 tris \u00B7 4K textures"}, Case{1000, 0, "1.0k tris"},
                          Case{2500, 2048, "2.5k tris \u00B7 2K textures"}, Case{12345, 1024, "12.3k tris \u00B7 1K textures"},
                          Case{0, 0, "0 tris"}}) {
        job.meshStats = core::MeshStats{c.triangles, c.texture, 0};
        EXPECT_EQ(ExportCaption::text(job, options), QString::fromUtf8(c.expected));
    }

    // Model names: the catalogue's name, else the id itself; the device comes before it.
    job.generatorID = QStringLiteral("hunyuan3d-2mini");
    options = {};
    options.model = true;
    EXPECT_EQ(ExportCaption::text(job, options), QStringLiteral("hunyuan3d-2mini"));
    ExportCaption::setGeneratorNames([](const QString& id) -> std::optional<QString> {
        return id == QStringLiteral("hunyuan3d-2mini") ? std::optional<QString>(QStringLiteral("Hunyuan3D 2 Mini")) : std::nullopt;
    });
    EXPECT_EQ(ExportCaption::text(job, options), QStringLiteral("Hunyuan3D 2 Mini"));
    options.device = true;
    const QString line = *ExportCaption::text(job, options);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" \u00B7 Hunyuan3D 2 Mini")));
    EXPECT_TRUE(line.contains(QStringLiteral(" GB")));
    ExportCaption::setGeneratorNames({});
}

TEST(ExportCaption, DeviceSummaryFromProcessorAndMemory)
{
    EXPECT_EQ(ExportCaption::processorName("processor\t: 0\nmodel name\t:  AMD Ryzen 7 7840U  \nflags\t: x\n"),
              QStringLiteral("AMD Ryzen 7 7840U"));
    EXPECT_EQ(ExportCaption::processorName("processor\t: 0\n"), QString());
    EXPECT_EQ(ExportCaption::deviceSummary(QStringLiteral("Ryzen"), 32), QStringLiteral("Ryzen \u00B7 32 GB"));
    EXPECT_EQ(ExportCaption::deviceSummary(QString(), 16), QStringLiteral("16 GB"));
    EXPECT_EQ(ExportCaption::deviceSummary(QStringLiteral("Ryzen"), 0), QStringLiteral("Ryzen"));
    EXPECT_FALSE(ExportCaption::deviceSummary(QString(), 0));
}

TEST(ExportCaption, BandSitsInTheTopLeftCorner)
{
    EXPECT_DOUBLE_EQ(ExportCaption::fontSize(65, 65), 11);
    EXPECT_DOUBLE_EQ(ExportCaption::fontSize(1000, 1000), 22);

    const QImage picture = plain(1000, 1000, Qt::white);
    const QImage captioned = ExportCaption::apply(picture, QStringLiteral("12.3k tris \u00B7 seed 42"));
    const QRect area = changed(picture, captioned);
    // The capsule starts 0.9 × 22 = 19.8 pixels from the left and top edges.
    EXPECT_NEAR(area.left(), 19.8, 1.0);
    EXPECT_NEAR(area.top(), 19.8, 1.0);
    EXPECT_LT(area.right(), 500);
    EXPECT_LT(captioned.pixelColor(area.left() + 30, area.center().y()).lightness(), 200); // the dark band

    // A line too long for the picture is cut at the right margin.
    const QImage cut = ExportCaption::apply(picture, QString(400, QLatin1Char('8')));
    EXPECT_NEAR(changed(picture, cut).right() + 1, 1000 - 19.8, 1.5);

    for (const QImage& unchanged : {plain(64, 64, Qt::white), plain(64, 400, Qt::white)})
        EXPECT_TRUE(changed(unchanged, ExportCaption::apply(unchanged, QStringLiteral("text"))).isEmpty());
    EXPECT_TRUE(changed(picture, ExportCaption::apply(picture, QString())).isEmpty());
    testing::saveTestOutput(Watermark::apply(SourceBadge::apply(captioned, {plain(300, 200, Qt::red)}, true)),
                            QStringLiteral("overlays-on-white"));
}

} // namespace
} // namespace sculptory::exporting
