// The still page's rules: output pixels, the ordered batch, summary lines, button titles, file
// names and preview sizes; and how a still is encoded.

#include "ui/exportpanels/StillRendering.h"
#include "ui/exportpanels/StillSettings.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace sculptory::ui {
namespace {

using exporting::RenderAngle;
using exporting::RenderBackground;

TEST(StillSettings, SizesSummariesAndTitles)
{
    // Each row holds the settings to apply and the results expected from them. The name is only
    // used for the trace that identifies a failing row.
    struct Case {
        const char* name;
        StillSize size;
        int customWidth, customHeight;
        bool jpeg, batch, combine;
        std::vector<RenderAngle> angles; // empty: the default four
        QSize pixels;
        const char* summary;
        const char* button;
        const char* subtitle; // of the custom card
    };
    // The combined rows fit a sheet of two columns with 28 pixels around and between the pictures.
    // Four squares give 2 × 1024 + 3 × 28 = 2132 each way. One wide picture still takes two
    // columns, 2 × 1920 + 84 = 3924, but a single row, 1080 + 2 × 28 = 1136. Three story pictures
    // need two rows, 2 × 1920 + 84 = 3924 high.
    const std::vector<Case> cases{
        {"defaults", StillSize::square, 1600, 1200, false, false, false, {}, {1024, 1024}, "1024 × 1024 · PNG", "Export PNG",
         "any size"},
        {"jpeg portrait", StillSize::portrait, 1600, 1200, true, false, false, {}, {1024, 1280}, "1024 × 1280 · JPEG",
         "Export JPEG", "any size"},
        {"custom raised to 64", StillSize::custom, 10, 5000, false, false, false, {}, {64, 5000}, "64 × 5000 · PNG",
         "Export PNG", "10×5000"},
        {"batch of four", StillSize::square, 1600, 1200, false, true, false, {}, {1024, 1024}, "1024 × 1024 · PNG",
         "Export 4 Images…", "any size"},
        {"combined four", StillSize::square, 1600, 1200, false, true, true, {}, {1024, 1024}, "2132 × 2132 · PNG sheet",
         "Export Combined Image", "any size"},
        {"combined one wide", StillSize::wide, 1600, 1200, false, true, true, {RenderAngle::top}, {1920, 1080},
         "3924 × 1136 · PNG sheet", "Export Combined Image", "any size"},
        {"combined three story", StillSize::story, 1600, 1200, true, true, true,
         {RenderAngle::front, RenderAngle::side, RenderAngle::closeUp}, {1080, 1920}, "2244 × 3924 · JPEG sheet",
         "Export Combined Image", "any size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StillSettings s;
        s.size = c.size;
        s.customWidth = c.customWidth;
        s.customHeight = c.customHeight;
        s.jpeg = c.jpeg;
        s.batch = c.batch;
        s.combineBatch = c.combine;
        // An empty list leaves the default angles in place, which is why those rows expect four
        // images.
        if (!c.angles.empty()) {
            // The defaults have to be cleared first, or the listed angles would be added to them.
            // The array is indexed by the enum's value.
            s.batchAngles.fill(false);
            for (RenderAngle angle : c.angles)
                s.batchAngles[std::size_t(angle)] = true;
        }
        // This stays the size of one picture even when the batch is combined; only the summary
        // gives the sheet's size.
        EXPECT_EQ(s.outPixels(), c.pixels);
        // The expected texts contain × and …, which take several bytes in UTF-8, so they must be
        // decoded as such.
        EXPECT_EQ(s.sizeSummary(), QString::fromUtf8(c.summary));
        EXPECT_EQ(s.exportButtonTitle(), QString::fromUtf8(c.button));
        // The card shows the numbers as entered, 10×5000, while the output and the summary use the
        // raised 64.
        EXPECT_EQ(s.cardSubtitle(StillSize::custom), QString::fromUtf8(c.subtitle));
    }
}

TEST(StillSettings, BatchKeepsAngleOrderAndNeverEmpties)
{
    StillSettings s;
    // The flags are written directly here so that exactly one angle is left on for the refusal
    // below.
    s.batchAngles.fill(false);
    s.batchAngles[std::size_t(RenderAngle::closeUp)] = true;
    EXPECT_FALSE(s.toggleBatchAngle(RenderAngle::closeUp)) << "the last angle stays";
    EXPECT_TRUE(s.toggleBatchAngle(RenderAngle::front));
    // Front was switched on after close-up yet comes first: the batch follows the order of the
    // angles, not of the clicks.
    EXPECT_EQ(s.chosenBatch(), (std::vector{RenderAngle::front, RenderAngle::closeUp}));
    // The same toggle that was refused above succeeds now, because front is still chosen.
    EXPECT_TRUE(s.toggleBatchAngle(RenderAngle::closeUp));
    EXPECT_EQ(s.chosenBatch(), std::vector{RenderAngle::front});
    EXPECT_EQ(StillSettings().chosenBatch(),
              (std::vector{RenderAngle::front, RenderAngle::threeQuarter, RenderAngle::side, RenderAngle::back}));
}

TEST(StillSettings, JpegIsNeverTransparent)
{
    StillSettings s;
    // The default background is transparent, which a JPEG can't hold, so switching the format
    // moves it to light.
    s.setJpeg(true);
    EXPECT_EQ(s.background, RenderBackground::light);
    EXPECT_EQ(s.backgroundWord(), QStringLiteral("light"));

    StillSettings custom;
    custom.customActive = true;
    custom.setJpeg(true);
    EXPECT_EQ(custom.background, RenderBackground::transparent) << "a custom colour stays the background";
    EXPECT_EQ(custom.backgroundWord(), QStringLiteral("custom"));

    // An opaque choice is left alone; only a transparent one has to give way.
    StillSettings dark;
    dark.background = RenderBackground::dark;
    dark.setJpeg(true);
    EXPECT_EQ(dark.background, RenderBackground::dark);
    EXPECT_EQ(dark.backgroundColor(), QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    EXPECT_EQ(StillSettings().backgroundColor().alpha(), 0);
}

TEST(StillSettings, FileNamesAreSafeAndNamedAfterTheChoice)
{
    StillSettings s;
    const QString stamp = QStringLiteral("2026-03-01 14-05-09");
    EXPECT_EQ(s.singleFileName(QStringLiteral("Teapot"), stamp), QStringLiteral("Teapot Square 2026-03-01 14-05-09.png"));
    // From here on the same settings object is changed step by step, so each expected name depends
    // on the assignments before it.
    s.size = StillSize::squareHD;
    EXPECT_EQ(s.singleFileName(QStringLiteral("Mug"), stamp), QStringLiteral("Mug Square HD 2026-03-01 14-05-09.png"));
    // A custom size is named by its pixels, here the default 1600 by 1200, with a plain letter x
    // instead of the × used in the summary.
    s.size = StillSize::custom;
    s.jpeg = true;
    EXPECT_EQ(s.singleFileName(QStringLiteral("Mug"), stamp), QStringLiteral("Mug 1600x1200 2026-03-01 14-05-09.jpg"));
    s.jpeg = false;
    // The size is still custom at this point, but a batch name carries the angle in its place.
    EXPECT_EQ(s.batchFileName(QStringLiteral("Teapot"), RenderAngle::threeQuarter, stamp),
              QStringLiteral("Teapot Three-quarter 2026-03-01 14-05-09.png"));
    EXPECT_EQ(s.sheetFileName(QStringLiteral("Mug"), stamp), QStringLiteral("Mug angles 2026-03-01 14-05-09.png"));
    // A name from an imported archive never leaves the export folder.
    const QString hostile = s.sheetFileName(QStringLiteral("../../etc/passwd"), stamp);
    EXPECT_FALSE(hostile.contains(QLatin1Char('/'))) << hostile.toStdString();
}

TEST(StillSettings, PreviewSizesAndClamps)
{
    struct Case {
        StillSize size;
        int longSide;
        QSize expected;
    };
    // The long side is fixed and the other follows from the aspect, rounded to whole pixels:
    // portrait is 1024 by 1280, so 384 × 0.8 = 307.2 becomes 307.
    for (const Case& c : {Case{StillSize::square, 384, {384, 384}}, Case{StillSize::portrait, 384, {307, 384}},
                          Case{StillSize::story, 384, {216, 384}}, Case{StillSize::wide, 384, {384, 216}},
                          Case{StillSize::social, 384, {384, 202}}, Case{StillSize::story, 400, {225, 400}}}) {
        StillSettings s;
        s.size = c.size;
        EXPECT_EQ(previewPixelSize(s.aspect(), c.longSide), c.expected) << toRaw(c.size).toStdString();
    }
    // Both limits, 64 and 8192, are themselves allowed values.
    EXPECT_EQ(clampCustomSide(10), 64);
    EXPECT_EQ(clampCustomSide(10000), 8192);
    EXPECT_EQ(clampCustomSide(8192), 8192);
    // Raw names are matched with their case, and an unknown one yields no value instead of a
    // default.
    EXPECT_EQ(stillSizeFromRaw(u"squareHD"), StillSize::squareHD);
    EXPECT_EQ(stillSizeFromRaw(u"SquareHD"), std::nullopt);
    // The comparison is exact, so the literal needs its f suffix: 0.85 as a double differs from
    // 0.85f.
    EXPECT_EQ(distanceScale(RenderAngle::closeUp), 0.85f);
    EXPECT_EQ(distanceScale(RenderAngle::top), 1.0f);
}

} // namespace
} // namespace sculptory::ui

namespace sculptory::ui {
namespace {

// The luminance quantisation table of a baseline JPEG, in the file's (zig-zag) order.
std::vector<int> luminanceTable(const QByteArray& jpeg)
{
    // The walk starts after the two-byte start marker. The bound keeps the marker, the length and
    // the first payload byte readable.
    for (qsizetype at = 2; at + 4 < jpeg.size();) {
        if (std::uint8_t(jpeg[at]) != 0xFF)
            return {};
        const int marker = std::uint8_t(jpeg[at + 1]);
        // The length is stored high byte first and counts its own two bytes but not the marker's.
        const int length = (std::uint8_t(jpeg[at + 2]) << 8) | std::uint8_t(jpeg[at + 3]);
        if (marker == 0xDB && (std::uint8_t(jpeg[at + 4]) & 0x0F) == 0) { // table 0, 8-bit entries
            std::vector<int> table;
            // The entries follow the byte that holds the table's number. A file cut short gives
            // fewer than 64 of them, which can't match a reference table.
            for (int i = 0; i < 64 && at + 5 + i < jpeg.size(); ++i)
                table.push_back(std::uint8_t(jpeg[at + 5 + i]));
            return table;
        }
        // A segment at 2 with length 16 therefore puts the next marker at 20.
        at += 2 + length;
    }
    return {};
}

// What the reference encoder writes at `quality` (1 to 100): its standard table scaled, in
// zig-zag order.
std::vector<int> referenceTable(int quality)
{
    static const int kStandard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Each entry is the row-by-row index of the value that comes next in the file: the third is 8,
    // the start of the second row.
    static const int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Quality 92 gives a scale of 16, 90 gives 20 and 95 gives 10. Zero must not be passed, as it
    // would divide by zero.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> table;
    // Adding 50 rounds to the nearest whole number: at quality 92 the first entry is (16 × 16 +
    // 50) / 100 = 3. The clamp keeps entries within a byte and above zero, which matters at
    // quality 100, where the scale is 0.
    for (const int natural : kZigZag)
        table.push_back(std::clamp((kStandard[natural] * scale + 50) / 100, 1, 255));
    return table;
}

// The export's JPEG is saved at quality 92, neither coarser nor finer.
TEST(StillRendering, JpegsAreSavedAtQuality92)
{
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(120, 180, 90, 200));
    const QByteArray jpeg = StillRendering::encode(picture, true);
    // The table search skips these two bytes unchecked, so the test stops here if they are wrong.
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const std::vector<int> table = luminanceTable(jpeg);
    EXPECT_EQ(table, referenceTable(92));
    // The whole table is compared because single entries can coincide: 16 scales to 3 at both 90
    // and 92, while 99 scales to 20 and 16.
    EXPECT_NE(table, referenceTable(90));
    EXPECT_NE(table, referenceTable(95));
    // No alpha in a JPEG: the translucent picture is laid on white, not black.
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    // Over white the colour comes out near (149, 196, 126), a grey of about 168. Over black it
    // would be about 113, and with the alpha simply dropped about 145, so 150 tells them apart.
    EXPECT_GT(qGray(decoded.pixel(32, 24)), 150);
    EXPECT_TRUE(StillRendering::encode(picture, false).startsWith("\x89PNG"));
}

} // namespace
} // namespace sculptory::ui
