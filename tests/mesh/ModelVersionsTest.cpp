/*
 * Checks how the saved versions of a job's model are found, labelled, deleted and numbered, using
 * real folders in a temporary directory. A version is a folder under `optimized` that holds a
 * model.usdz; an optimization.json beside it may add a triangle count and a quality. addVersion
 * lays out such folders with a chosen age, list reads them back newest first, and title and detail
 * turn what was found into display text. The last tests cover the numbered folder names, including
 * several threads asking for one at the same time.
 */
#include "mesh/MeshToolFixtures.h"

#include "mesh/ModelVersions.h"
#include "mesh/OptimizationMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>

using namespace sculptory;
using namespace sculptory::mesh;
namespace st = sculptory::testing;

namespace {

// A version folder with a model of `modelBytes` bytes, an optional record, and a
// modification time `minutesAgo` minutes back.
QString addVersion(const st::TempDir& job, const QString& name, int minutesAgo,
                   std::optional<OptimizationMetadata> record = std::nullopt, int modelBytes = 1500)
{
    const QString folder = job.makeDir(QStringLiteral("optimized/") + name);
    job.writeFile(QStringLiteral("optimized/%1/model.usdz").arg(name), QByteArray(modelBytes, 'x'));
    if (record) {
        EXPECT_TRUE(record->write(folder + QStringLiteral("/optimization.json")));
    }
    // The time is set last because creating files in a folder updates the folder's own
    // modification time, which would undo an earlier setting.
    std::filesystem::last_write_time(folder.toStdString(), std::filesystem::file_time_type::clock::now()
                                                               - std::chrono::minutes(minutesAgo));
    return folder;
}

OptimizationMetadata recordWith(std::int64_t triangles, const QString& quality)
{
    OptimizationMetadata record;
    record.source_model = QStringLiteral("output.glb");
    record.created_at = QStringLiteral("2026-03-01T14:05:09Z");
    record.preset = QStringLiteral("web_app");
    record.quality = quality;
    record.optimized_polygon_count = triangles;
    return record;
}

std::vector<QString> titles(const std::vector<ModelVersion>& versions)
{
    std::vector<QString> out;
    for (const ModelVersion& v : versions)
        out.push_back(v.title);
    return out;
}

} // namespace

TEST(ModelVersions, AJobWithoutVersionsListsNothing)
{
    st::TempDir job;
    EXPECT_TRUE(ModelVersions::list(st::jobIn(job.path())).empty());
    // A job folder that doesn't exist gives an empty list too, not an error.
    EXPECT_TRUE(ModelVersions::list(st::jobIn(job.filePath(QStringLiteral("gone")))).empty());
}

TEST(ModelVersions, ListsNewestFirstWithTitlesByFolderName)
{
    st::TempDir job;
    // Ages follow neither the order of creation nor the names, so only sorting by time gives the
    // expected list. The hidden folder is the youngest and would come first if it were let in.
    addVersion(job, QStringLiteral("simplified_2"), 30, recordWith(12345, QStringLiteral("custom")));
    addVersion(job, QStringLiteral("web_app"), 10, recordWith(50000, QStringLiteral("balanced")));
    addVersion(job, QStringLiteral("edit_1"), 20);
    addVersion(job, QStringLiteral("retopo_20260301"), 40);
    addVersion(job, QStringLiteral("Simplified_3"), 50);
    addVersion(job, QStringLiteral("web_app_old"), 60);
    addVersion(job, QStringLiteral(".export-tmp"), 1);           // hidden: a temporary copy
    job.writeFile(QStringLiteral("optimized/failed/model.obj"), "o"); // no model.usdz
    job.writeFile(QStringLiteral("optimized/model.usdz"), "a plain file is no version");

    const std::vector<ModelVersion> versions = ModelVersions::list(st::jobIn(job.path()));
    EXPECT_EQ(titles(versions), (std::vector<QString>{QStringLiteral("Web/App"), QStringLiteral("Edit (cropped)"),
                                                      QStringLiteral("Simplified"), QStringLiteral("Retopology (quads)"),
                                                      QStringLiteral("Simplified_3"), QStringLiteral("web_app_old")}));
    const ModelVersion& web = versions.front();
    EXPECT_EQ(web.folderName, QStringLiteral("web_app"));
    EXPECT_EQ(web.url, job.filePath(QStringLiteral("optimized/web_app/model.usdz")));
    EXPECT_EQ(web.triangles, 50000);
    // The size is that of model.usdz alone; the record written beside it isn't counted.
    EXPECT_EQ(web.bytes, 1500);
    EXPECT_EQ(web.quality, QStringLiteral("balanced"));
    // 50000 / 1000 gives 50.0k. Sizes use decimal units, so 1500 bytes are 1.5 KB, shown rounded
    // up to 2.
    EXPECT_EQ(web.detail(), QStringLiteral("50.0k tris \u00B7 2 KB \u00B7 Balanced"));
    // Without a record a version shows its size alone.
    EXPECT_FALSE(versions[1].triangles);
    EXPECT_FALSE(versions[1].quality);
    EXPECT_EQ(versions[1].detail(), QStringLiteral("2 KB"));
}

TEST(ModelVersions, TitlesFollowPrefixesAndWholePresetNames)
{
    // Numbered kinds match by prefix, with case respected: Simplified_3 keeps its folder name.
    // Presets match only as whole names, so web_app_old is not taken for web_app. A name that
    // matches nothing is shown as it is.
    const std::vector<std::pair<QString, QString>> cases = {
        {"retopo_1", "Retopology (quads)"}, {"edit_7", "Edit (cropped)"}, {"simplified_12", "Simplified"},
        {"web_app", "Web/App"},             {"ar_usdz", "AR/USDZ"},       {"high_quality", "High Quality"},
        {"Simplified_3", "Simplified_3"},   {"web_app_old", "web_app_old"}, {"mine", "mine"},
    };
    for (const auto& [folder, title] : cases)
        EXPECT_EQ(ModelVersions::title(folder), title) << folder.toStdString();
}

TEST(ModelVersions, DetailShowsTrianglesSizeAndQualityWhenKnown)
{
    struct Case {
        std::optional<std::int64_t> triangles;
        std::optional<std::int64_t> bytes;
        std::optional<QString> quality;
        QString detail;
    };
    // Counts below 1000 are shown in full and larger ones in thousands, even past a million. Zero
    // bytes is a known size and is shown, whereas a missing one leaves its part out. The qualities
    // crop, custom and the empty text add nothing; others get a capital on each word and small
    // letters after it.
    const std::vector<Case> cases = {
        {999, std::nullopt, std::nullopt, QStringLiteral("999 tris")},
        {1000, std::nullopt, std::nullopt, QStringLiteral("1.0k tris")},
        {12345, std::nullopt, std::nullopt, QStringLiteral("12.3k tris")},
        {1'250'000, std::nullopt, std::nullopt, QStringLiteral("1250.0k tris")},
        {std::nullopt, 4'400'000, std::nullopt, QStringLiteral("4.4 MB")},
        {10, 0, QStringLiteral("crop"), QStringLiteral("10 tris \u00B7 Zero KB")},
        {10, std::nullopt, QStringLiteral("custom"), QStringLiteral("10 tris")},
        {10, std::nullopt, QStringLiteral(""), QStringLiteral("10 tris")},
        {std::nullopt, std::nullopt, QStringLiteral("aggressive"), QStringLiteral("Aggressive")},
        {std::nullopt, std::nullopt, QStringLiteral("very HIGH detail"), QStringLiteral("Very High Detail")},
        {std::nullopt, std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        ModelVersion version;
        version.triangles = c.triangles;
        version.bytes = c.bytes;
        version.quality = c.quality;
        EXPECT_EQ(version.detail(), c.detail);
    }
}

TEST(ModelVersions, DeletingRemovesTheWholeFolder)
{
    st::TempDir job;
    addVersion(job, QStringLiteral("web_app"), 1, recordWith(10, QStringLiteral("safe")));
    // Adding these files resets the folder's time to now. web_app was already the younger of the
    // two, so it stays first in the list and versions[0] below is still the one meant.
    job.writeFile(QStringLiteral("optimized/web_app/model.obj"), "o");
    job.writeFile(QStringLiteral("optimized/web_app/model_0.png"), "png");
    addVersion(job, QStringLiteral("edit_1"), 2);

    const auto versions = ModelVersions::list(st::jobIn(job.path()));
    // Stops the test here if the list is short, since versions[0] would otherwise read past its
    // end.
    ASSERT_EQ(versions.size(), 2u);
    ASSERT_TRUE(ModelVersions::deleteVersion(versions[0]).ok());
    EXPECT_FALSE(QFileInfo::exists(job.filePath(QStringLiteral("optimized/web_app"))));
    EXPECT_TRUE(QFileInfo::exists(job.filePath(QStringLiteral("optimized/edit_1/model.usdz"))));
    EXPECT_EQ(titles(ModelVersions::list(st::jobIn(job.path()))), std::vector<QString>{QStringLiteral("Edit (cropped)")});
}

TEST(ModelVersions, NumberedNamesFollowTheLargestNumberOfTheirPrefix)
{
    st::TempDir job;
    // Without an `optimized` folder there is nothing to count, and numbering starts at 1.
    EXPECT_EQ(ModelVersions::nextNumberedName(job.path(), QStringLiteral("simplified_")), QStringLiteral("simplified_1"));
    // simplified_x and simplified_ carry no number and are passed over. The next name is the
    // largest number plus one, 7 + 1 = 8, so the gap from 2 to 6 stays open. Each prefix is
    // counted by itself.
    for (const char* name : {"simplified_1", "simplified_7", "simplified_x", "simplified_", "web_app", "edit_9"})
        job.makeDir(QStringLiteral("optimized/") + QLatin1String(name));
    EXPECT_EQ(ModelVersions::nextNumberedName(job.path(), QStringLiteral("simplified_")), QStringLiteral("simplified_8"));
    EXPECT_EQ(ModelVersions::nextNumberedName(job.path(), QStringLiteral("edit_")), QStringLiteral("edit_10"));
    EXPECT_EQ(ModelVersions::nextNumberedName(job.path(), QStringLiteral("retopo_")), QStringLiteral("retopo_1"));
}

TEST(ModelVersions, RunsCreatingNumberedFoldersAtOnceNeverShareOne)
{
    st::TempDir job;
    job.makeDir(QStringLiteral("optimized/simplified_3"));
    constexpr int kRuns = 8;
    // Declared after `job`, so it is destroyed first. Futures from std::async wait for their
    // thread on destruction, which keeps the captured `job` alive for the threads even when an
    // assertion leaves the test early.
    std::vector<std::future<std::optional<QString>>> runs;
    // launch::async forces a thread for each run; the default policy may defer the calls and run
    // them one by one in get(), and nothing would compete.
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(std::async(std::launch::async, [&job] {
            return ModelVersions::createNumberedFolder(job.path(), QStringLiteral("simplified_"));
        }));
    std::set<QString> names;
    for (auto& run : runs) {
        const auto name = run.get();
        ASSERT_TRUE(name);
        names.insert(*name);
    }
    EXPECT_EQ(names.size(), std::size_t(kRuns));
    // simplified_3 exists, so the eight runs must end up with 4 to 11. A run that loses a number
    // to another has to move on to the next one, without sharing a folder or leaving a gap.
    for (int n = 4; n < 4 + kRuns; ++n)
        EXPECT_TRUE(names.count(QStringLiteral("simplified_%1").arg(n))) << n;
}

TEST(ModelVersions, ANumberedFolderThatCannotBeMadeSaysWhy)
{
    st::TempDir job;
    // A plain file holding the name makes creating the folder fail whatever rights the user
    // running the test has.
    job.writeFile(QStringLiteral("optimized"), "a file where the versions area belongs");
    QString reason;
    // The reason is an optional third argument; the runs above leave it out and look at the
    // returned name alone.
    EXPECT_FALSE(ModelVersions::createNumberedFolder(job.path(), QStringLiteral("edit_"), &reason));
    EXPECT_FALSE(reason.isEmpty());
}
