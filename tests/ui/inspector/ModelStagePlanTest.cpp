/*
 * Checks the plain functions that decide which texts and choices a model's inspector offers, and
 * the arithmetic that trims a crop box face by face. Jobs, counts and versions go in as values and
 * come back as ordered rows or strings, so no window is needed; only the photo count reads a
 * folder. The crop checks pass one box from call to call, because how far a face may move depends
 * on where the opposite face stands. The info row test sets the process-wide default locale and
 * leaves it set.
 */
#include "ui/inspector/CropTrim.h"
#include "ui/inspector/ModelStagePlan.h"

#include "support/TempDir.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::ui;
using ModelStagePlan::InfoRow;
using ModelStagePlan::SimplifyTarget;

namespace {

// A job with a known preset, seed and duration but without mesh statistics; each check changes
// only what it is about. The 185 seconds read as "3 min 5 s".
core::GenerationJob generatedJob()
{
    core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.name = QStringLiteral("Chair");
    job.preset = core::GenerationPreset::quality;
    job.seed = 4242;
    job.runtimeSeconds = 185;
    return job;
}

// Keeps the order, so comparing keys checks which rows appear and where, without their values.
QStringList keys(const ModelStagePlan::InfoRows& rows)
{
    QStringList list;
    for (const InfoRow& row : rows)
        list.append(row.key);
    return list;
}

} // namespace

TEST(ModelStagePlan, SimplifyTargetsKeepOnlyChoicesOfAtLeast500Triangles)
{
    // The counts sit on both sides of each limit. Results drop their fraction before the test
    // against 500: half of 999 is 499.5, which becomes 499 and is left out, while half of 1000 is
    // kept. In the same way a quarter needs 2000 triangles and a tenth 5000.
    const struct {
        std::int64_t triangles;
        std::vector<SimplifyTarget> expected;
    } cases[] = {
        {0, {}},
        {999, {}},
        {1000, {{0.5f, 500}}},
        {1001, {{0.5f, 500}}},
        {1999, {{0.5f, 999}}},
        {2000, {{0.5f, 1000}, {0.25f, 500}}},
        {4999, {{0.5f, 2499}, {0.25f, 1249}}},
        {5000, {{0.5f, 2500}, {0.25f, 1250}, {0.1f, 500}}},
        {12345, {{0.5f, 6172}, {0.25f, 3086}, {0.1f, 1234}}},
    };
    for (const auto& [triangles, expected] : cases)
        EXPECT_EQ(ModelStagePlan::simplifyTargets(triangles), expected) << triangles;
}

TEST(ModelStagePlan, CompactCountsAndSinglePrecisionSimplifyResults)
{
    // From 1000 up to 9999 there is one decimal, from 10000 on whole thousands, both rounded: 9999
    // gives 9.999 and so "10.0k", and 12500 gives "13k". Negative counts stay plain.
    const std::pair<std::int64_t, const char*> counts[] = {
        {0, "0"},         {999, "999"},     {1000, "1.0k"},   {1234, "1.2k"},     {9999, "10.0k"},
        {10000, "10k"},   {12499, "12k"},   {12500, "13k"},   {99500, "100k"},    {-5, "-5"},
    };
    for (const auto& [count, text] : counts)
        EXPECT_EQ(ModelStagePlan::compactCount(count), QString::fromLatin1(text)) << count;

    // The fraction is dropped here too: 12345 × 0.5 is 6172.5 and gives 6172.
    EXPECT_EQ(ModelStagePlan::simplifyResult(12345, 0.5f), 6172);
    EXPECT_EQ(ModelStagePlan::simplifyResult(12345, 0.9f), 11110);
    EXPECT_EQ(ModelStagePlan::simplifyResult(1000000, 0.05f), 50000);
    EXPECT_EQ(ModelStagePlan::compactCount(ModelStagePlan::simplifyResult(1000000, 0.9f)), QStringLiteral("900k"));
    EXPECT_EQ(ModelStagePlan::triangleText(999), QStringLiteral("999 tris"));
    // Unlike compactCount, which would round 12999 to "13k", this text cuts down to whole
    // thousands.
    EXPECT_EQ(ModelStagePlan::triangleText(12999), QStringLiteral("12k tris"));
}

TEST(ModelStagePlan, InfoRowsOfGeneratedAndOpenedJobs)
{
    QLocale::setDefault(QLocale::c());
    core::GenerationJob job = generatedJob();
    job.outputMode = core::OutputMode::game;

    // A known engine, its preset meaningless: no Quality row.
    ModelStagePlan::InfoRows rows = ModelStagePlan::infoRows(job, QStringLiteral("TripoSR"), false, 3);
    EXPECT_EQ(rows, (ModelStagePlan::InfoRows{{"Made from", "3 photos"}, {"Engine", "TripoSR"}, {"Mesh", "Low poly"},
                                              {"Seed", "4242"}, {"Took", "3 min 5 s"}}));

    // Unknown engine: no Engine row, the Quality row instead; one photo reads singular.
    job.outputMode = core::OutputMode::full;
    // A duration of more than a minute can still read in seconds: 89.4 becomes "89 s", with its
    // fraction dropped.
    job.runtimeSeconds = 89.4;
    rows = ModelStagePlan::infoRows(job, std::nullopt, true, 1);
    EXPECT_EQ(rows, (ModelStagePlan::InfoRows{{"Made from", "1 photo"}, {"Quality", "High"}, {"Seed", "4242"}, {"Took", "89 s"}}));

    // Photo Scan shows no seed; an empty engine name still gives the row; 0 photos is plural.
    job.generatorID = QStringLiteral("apple-object-capture");
    job.outputMode = core::OutputMode::arWeb;
    job.runtimeSeconds.reset();
    // Engine and Quality appear together here, so the Quality row follows the boolean argument and
    // not a missing engine name.
    rows = ModelStagePlan::infoRows(job, QString(), true, 0);
    EXPECT_EQ(keys(rows), (QStringList{"Made from", "Engine", "Quality", "Mesh"}));
    EXPECT_EQ(rows[0].value, QStringLiteral("0 photos"));
    EXPECT_EQ(rows[3].value, QStringLiteral("Optimized"));

    // Mesh statistics add three rows to every kind of job.
    job.meshStats = core::MeshStats{123456, 0, 4'400'000};
    rows = ModelStagePlan::infoRows(job, std::nullopt, false, 1);
    // Only the last three keys are compared, since the rows before them depend on the job.
    EXPECT_EQ(keys(rows).mid(keys(rows).size() - 3), (QStringList{"Triangles", "Texture", "On disk"}));
    // The triangle count is grouped by the system's locale, not the default set above, so the
    // expected text is built the same way.
    EXPECT_EQ(rows[rows.size() - 3].value, QLocale::system().toString(123456));
    EXPECT_EQ(rows[rows.size() - 2].value, QStringLiteral("None"));
    // Sizes use decimal units: 4,400,000 bytes are 4.4 MB.
    EXPECT_EQ(rows.back().value, QStringLiteral("4.4 MB"));

    // An opened model never shows how it was made, whatever its fields hold.
    job.imported = true;
    job.meshStats->textureSize = 2048;
    // The engine name, the preset flag and five photos are passed on purpose; imported must
    // override them all.
    rows = ModelStagePlan::infoRows(job, QStringLiteral("TripoSR"), true, 5);
    EXPECT_EQ(keys(rows), (QStringList{"Source", "Triangles", "Texture", "On disk"}));
    EXPECT_EQ(rows[0].value, QStringLiteral("Opened from file"));
    EXPECT_EQ(rows[2].value, QStringLiteral("2048 px"));
    job.meshStats.reset();
    EXPECT_EQ(ModelStagePlan::infoRows(job, std::nullopt, true, 1), (ModelStagePlan::InfoRows{{"Source", "Opened from file"}}));
}

TEST(ModelStagePlan, VersionRowsNumberFromTheNewestDownToTheOriginal)
{
    EXPECT_EQ(ModelStagePlan::versionRows("Generated", "", {}),
              (std::vector<ModelStagePlan::VersionRow>{{"v1", "Generated", "", std::nullopt}}));
    // The list is newest first: simplified_3 at index 0 down to simplified_1 at index 2. With the
    // original added as v1 there are four rows, so index 0 is v4 and index 2 is v2.
    std::vector<mesh::ModelVersion> versions(3);
    for (int i = 0; i < 3; ++i) {
        versions[std::size_t(i)].folderName = QStringLiteral("simplified_%1").arg(3 - i);
        versions[std::size_t(i)].title = QStringLiteral("Simplified");
        versions[std::size_t(i)].url = QStringLiteral("/jobs/a/optimized/simplified_%1/model.usdz").arg(3 - i);
        versions[std::size_t(i)].triangles = 1500;
    }
    const auto rows = ModelStagePlan::versionRows("Opened", "12k tris", versions);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, QStringLiteral("v4"));
    EXPECT_EQ(rows[0].path, versions[0].url);
    EXPECT_EQ(rows[0].detail, versions[0].detail());
    EXPECT_EQ(rows[2].label, QStringLiteral("v2"));
    // The original comes last and has no path of its own, unlike the versions, which carry their
    // model's url.
    EXPECT_EQ(rows[3], (ModelStagePlan::VersionRow{"v1", "Opened", "12k tris", std::nullopt}));
}

TEST(ModelStagePlan, SettingsTextIsTheNameThenOneLinePerRow)
{
    // Without rows there is no trailing line break.
    EXPECT_EQ(ModelStagePlan::settingsText("Chair", {}), QStringLiteral("Chair"));
    EXPECT_EQ(ModelStagePlan::settingsText("Chair", {{"Made from", "1 photo"}, {"Seed", "7"}}),
              QStringLiteral("Chair\nMade from: 1 photo\nSeed: 7"));
    // The bracketed part and the outer spaces are removed; a name without brackets stays as it is.
    EXPECT_EQ(ModelStagePlan::shortEngineName(QStringLiteral(" TripoSR (Fast draft)")), QStringLiteral("TripoSR"));
    EXPECT_EQ(ModelStagePlan::shortEngineName(QStringLiteral("Hunyuan3D")), QStringLiteral("Hunyuan3D"));
}

TEST(ModelStagePlan, CreatedTextIsTheAbbreviatedDateAndTheShortTimeWithoutSeconds)
{
    const QDateTime when(QDate(2026, 3, 14), QTime(21, 40, 37));
    // Only the time follows the locale, in its 12- or 24-hour form; the date keeps one pattern,
    // even for en_GB. The 37 seconds must not appear.
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"en_US", "Mar 14, 2026 at 9:40\u202FPM"},
        {"en_GB", "Mar 14, 2026 at 21:40"},
        {"C", "Mar 14, 2026 at 21:40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        QString expected = QString::fromUtf8(c.text);
        // Older locale data put a plain space before the day half.
        if (!locale.timeFormat(QLocale::ShortFormat).contains(QChar(0x202F)))
            expected.replace(QChar(0x202F), QLatin1Char(' '));
        EXPECT_EQ(ModelStagePlan::createdText(when, locale), expected);
    }
}

TEST(ModelStagePlan, PhotoCountListsViewImagesCaseSensitively)
{
    sculptory::testing::TempDir dir;
    for (const char* name : {"input.png", "view_01.png", "view_02.png", "View_03.png", "view_03.PNG", "view_04.png.bak"})
        dir.writeFile(QStringLiteral("job/") + QString::fromLatin1(name), "x");
    // The main photo and two views make 3. A capital V, an upper-case extension or a further
    // suffix keeps a file from counting.
    EXPECT_EQ(ModelStagePlan::photoCount(dir.filePath("job")), 3);
    // A missing folder still counts as one photo, not zero.
    EXPECT_EQ(ModelStagePlan::photoCount(dir.filePath("missing")), 1);
}

TEST(CropTrim, FacesMoveInwardsWithinTheirLimits)
{
    using mesh::CropBox;
    // No box reads as the full box; the first write makes one.
    EXPECT_EQ(CropTrim::percent(std::nullopt, 0, true), 0);
    // The arguments are the box, the axis (0 to 2 for x to z), whether the lower face is meant,
    // and the percentage trimmed from that side. Left at 90 therefore puts min.x at 0.9.
    CropBox box = CropTrim::withPercent(std::nullopt, 0, true, 90);
    EXPECT_FLOAT_EQ(box.min.x(), 0.9f);
    // Right set to 50 against Left at 90: stops 0.05 short of the left face.
    box = CropTrim::withPercent(box, 0, false, 50);
    EXPECT_FLOAT_EQ(box.max.x(), 0.95f);
    EXPECT_EQ(CropTrim::percent(box, 0, false), 5);
    // And the mirror case.
    box = CropTrim::withPercent(CropTrim::withPercent(std::nullopt, 0, false, 90), 0, true, 50);
    EXPECT_FLOAT_EQ(box.min.x(), 0.05f);
    EXPECT_EQ(CropTrim::percent(box, 0, true), 5);
    // Clamping of typed and dragged values; other axes untouched.
    EXPECT_EQ(CropTrim::percent(CropTrim::withPercent(std::nullopt, 1, false, 120), 1, false), 90);
    EXPECT_EQ(CropTrim::percent(CropTrim::withPercent(std::nullopt, 1, false, -5), 1, false), 0);
    EXPECT_EQ(CropTrim::percent(CropTrim::withFraction(std::nullopt, 2, true, 0.333), 2, true), 33);
    box = CropTrim::withPercent(std::nullopt, 1, false, 90);
    EXPECT_FLOAT_EQ(box.min.x(), 0.0f);
    EXPECT_FLOAT_EQ(box.max.x(), 1.0f);
    // The upper face moves down from 1, so 90 percent leaves 1 − 0.9; the tolerance allows for
    // single-precision rounding.
    EXPECT_NEAR(box.max.y(), 0.1f, 1e-6);
}
