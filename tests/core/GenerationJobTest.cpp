/*
 * Pins down how a job turns into JSON and back, how its id is made, which model file it offers for
 * display and how enums and mesh figures are spelled. Several tests start from minimalJob, a job
 * with the required fields alone, and change one thing, such as a JSON key, a date or a path.
 * Decoding is all or nothing: fromJson gives a whole job or an empty optional, and a null under an
 * optional key does not make it fail.
 */
#include "core/GenerationJob.h"

#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

using namespace sculptory::core;
using nlohmann::json;

namespace {

GenerationJob minimalJob()
{
    GenerationJob job;
    job.id = "job-20260304-050607-abcd";
    job.name = "Teapot";
    job.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    job.preset = GenerationPreset::balanced;
    job.seed = 4294967295u;
    job.status = JobStatus::completed;
    job.backendID = "trellis2";
    job.jobFolderPath = "/work/Jobs/job-1";
    return job;
}

json minimalJson() { return minimalJob().toJson(); }

TEST(GenerationJob, MakeIDFollowsThePatternInLocalTime)
{
    // Without a time zone this is local time, and the id must show the same clock time, 14:05:09
    // as 140509. The last four hex digits are not fixed, so they are matched by pattern.
    const QDateTime date(QDate(2026, 3, 9), QTime(14, 5, 9));
    const QString id = GenerationJob::makeID(date);
    EXPECT_TRUE(QRegularExpression("^job-20260309-140509-[0-9a-f]{4}$").match(id).hasMatch()) << id.toStdString();
}

TEST(GenerationJob, MakeIDDrawsAgainWhileTheIdIsTaken)
{
    QStringList refused;
    // Answering true means that the id is taken. Three candidates are refused and the fourth
    // accepted, so makeID must ask again after a refusal and return the accepted one.
    const QString id = GenerationJob::makeID(QDateTime::currentDateTime(), [&](const QString& candidate) {
        if (refused.size() < 3) {
            refused.append(candidate);
            return true;
        }
        return false;
    });
    EXPECT_EQ(refused.size(), 3);
    EXPECT_FALSE(refused.contains(id));
}

TEST(GenerationJob, MinimalJobWritesExactlyTheRequiredKeysAndReadsBackEqual)
{
    const json encoded = minimalJson();
    std::vector<std::string> keys;
    // nlohmann keeps object keys sorted, so the expected list is alphabetical. Optional fields
    // without a value must be left out, not written as null.
    for (const auto& item : encoded.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"backendID", "createdAt", "id", "jobFolderPath", "name", "preset", "seed",
                                              "status"}));
    EXPECT_EQ(encoded["createdAt"], "2026-03-04T05:06:07Z");
    EXPECT_EQ(GenerationJob::fromJson(encoded), minimalJob());
}

TEST(GenerationJob, FullJobRoundTripsAndAFractionOfASecondIsLost)
{
    GenerationJob job = minimalJob();
    job.createdAt = job.createdAt.addMSecs(250);
    job.runtimeSeconds = 84.3;
    job.inputImagePath = "/w/input.png";
    job.preparedImagePath = "/w/prepared.png";
    job.glbPath = "/w/model.glb";
    job.usdzPath = "/w/model.usdz";
    job.previewImagePath = "/w/preview.png";
    job.errorMessage = "nothing";
    job.meshStats = MeshStats{123456, 2048, 4400000};
    job.outputMode = OutputMode::arWeb;
    job.optimizedModelPath = "/w/optimized.glb";
    job.generatorID = "microsoft-trellis2-4b";
    job.imported = true;

    const auto decoded = GenerationJob::fromJson(job.toJson());
    ASSERT_TRUE(decoded);
    // Writing stops at whole seconds, so the 250 ms are lost. Unequal first, then equal once they
    // are taken away: the fraction is the sole difference after the round trip.
    EXPECT_NE(*decoded, job);
    job.createdAt = job.createdAt.addMSecs(-250);
    EXPECT_EQ(*decoded, job);
}

TEST(GenerationJob, OlderEntriesLoadAndBrokenOnesFail)
{
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        bool decodes;
    };
    // Type and spelling both count: 5.0 passes as a whole seed, but 1.5, -1 and the text 7 do not,
    // and Fast is not fast. A date needs a zone, and fromJson without a second argument refuses a
    // fraction of a second.
    const Case cases[] = {
        {"as written", [](json&) {}, true},
        {"null optionals", [](json& j) { j["generatorID"] = nullptr; j["meshStats"] = nullptr; j["imported"] = nullptr; }, true},
        {"escaped slashes are plain text", [](json& j) { j["glbPath"] = "/a/b.glb"; }, true},
        {"offset date", [](json& j) { j["createdAt"] = "2026-03-04T07:06:07+02:00"; }, true},
        {"whole float seed", [](json& j) { j["seed"] = 5.0; }, true},
        {"missing id", [](json& j) { j.erase("id"); }, false},
        {"missing jobFolderPath", [](json& j) { j.erase("jobFolderPath"); }, false},
        {"negative seed", [](json& j) { j["seed"] = -1; }, false},
        {"fractional seed", [](json& j) { j["seed"] = 1.5; }, false},
        {"seed above 32 bits", [](json& j) { j["seed"] = 4294967296LL; }, false},
        {"seed as text", [](json& j) { j["seed"] = "7"; }, false},
        {"unknown preset", [](json& j) { j["preset"] = "Fast"; }, false},
        {"unknown status", [](json& j) { j["status"] = "done"; }, false},
        {"unknown output mode", [](json& j) { j["outputMode"] = "web"; }, false},
        {"date without zone", [](json& j) { j["createdAt"] = "2026-03-04T05:06:07"; }, false},
        {"date with fraction", [](json& j) { j["createdAt"] = "2026-03-04T05:06:07.5Z"; }, false},
        {"number for a path", [](json& j) { j["glbPath"] = 3; }, false},
        {"text for imported", [](json& j) { j["imported"] = "true"; }, false},
        {"meshStats missing a key", [](json& j) { j["meshStats"] = {{"triangles", 1}, {"textureSize", 0}}; }, false},
        {"not an object", [](json& j) { j = json::array(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that one edit does not reach the next.
        json entry = minimalJson();
        c.edit(entry);
        EXPECT_EQ(GenerationJob::fromJson(entry).has_value(), c.decodes);
    }
}

TEST(GenerationJob, TheSerialisedHistoryLineMayEscapeSlashes)
{
    // The raw string keeps the backslashes, so the parser sees \/ and has to turn it into a plain
    // slash. With no imported key the field must read as false.
    const auto job = GenerationJob::fromJson(json::parse(
        R"({"id":"a","name":"n","createdAt":"2026-01-01T00:00:00Z","preset":"fast","seed":1,)"
        R"("status":"failed","backendID":"b","jobFolderPath":"\/w\/Jobs\/a"})"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->jobFolderPath, "/w/Jobs/a");
    EXPECT_FALSE(job->imported);
}

TEST(GenerationJob, JobsThatDifferOnlyInTheirErrorAreNotEqual)
{
    GenerationJob a = minimalJob();
    GenerationJob b = minimalJob();
    b.errorMessage = "failed";
    EXPECT_NE(a, b);
}

TEST(GenerationJob, DisplayModelPrefersTheOptimisedThenUsdzThenGlbThatExists)
{
    sculptory::testing::TempDir dir;
    GenerationJob job = minimalJob();
    job.optimizedModelPath = dir.filePath("optimized.glb"); // recorded, but deleted
    job.usdzPath = dir.writeFile("model.usdz", "usdz");
    job.glbPath = dir.writeFile("model.glb", "glb");
    EXPECT_EQ(job.displayModelURL(), job.usdzPath);

    // Creating the file now changes the answer of the same job: existence is looked up at the time
    // of the call, not remembered.
    dir.writeFile("optimized.glb", "glb");
    EXPECT_EQ(job.displayModelURL(), job.optimizedModelPath);

    QFile::remove(*job.optimizedModelPath);
    QFile::remove(*job.usdzPath);
    QFile::remove(*job.glbPath);
    // The job still holds all three paths, but no file stands behind them.
    EXPECT_EQ(job.displayModelURL(), std::nullopt);
}

TEST(MeshStats, SummaryLine)
{
    // Counts from 1000 up are shown in thousands with one decimal, 123456 as 123.5k. Texture sizes
    // are divided by 1024 without a fraction, 2048 to 2K and 512 to 0K, and zero or a negative
    // size drops that part. File sizes use decimal units, 4400000 bytes being 4.4 MB.
    const std::pair<MeshStats, const char*> cases[] = {
        {{123456, 2048, 4400000}, "123.5k tris \u00B7 2K textures \u00B7 4.4 MB"},
        {{950, 0, 180000}, "950 tris \u00B7 180 KB"},
        {{999, 512, 1000}, "999 tris \u00B7 0K textures \u00B7 1 KB"},
        {{1000, -1, 0}, "1.0k tris \u00B7 Zero KB"},
    };
    for (const auto& [stats, text] : cases)
        EXPECT_EQ(stats.summary(), QString::fromUtf8(text));
}

TEST(RawValues, AreExactAndCaseSensitive)
{
    EXPECT_EQ(generationPresetFromRaw(u"fast"), GenerationPreset::fast);
    EXPECT_EQ(generationPresetFromRaw(u"Fast"), std::nullopt);
    EXPECT_EQ(generationPresetFromRaw(u" fast"), std::nullopt);
    // The raw text is a spelling of its own, apart from the enumerator name: step_points is valid
    // and stepPoints is not, while arWeb really is written in camel case.
    EXPECT_EQ(artifactKindFromRaw(u"step_points"), ArtifactKind::stepPoints);
    EXPECT_EQ(artifactKindFromRaw(u"stepPoints"), std::nullopt);
    EXPECT_EQ(outputModeFromRaw(u"arWeb"), OutputMode::arWeb);
    EXPECT_EQ(outputModeFromRaw(u"arweb"), std::nullopt);
    // Runs through the whole list of stages, so one without a matching reverse mapping fails here.
    for (const GenerationStage stage : kAllGenerationStages)
        EXPECT_EQ(generationStageFromRaw(toRaw(stage)), stage);
    EXPECT_EQ(title(GenerationStage::exportingGLB), "Exporting model");
}

} // namespace
