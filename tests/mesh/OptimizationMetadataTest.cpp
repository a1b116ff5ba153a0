/*
 * Checks how a preset and a strength become an optimization plan, and how the record of a finished
 * optimization is kept as JSON. The preset tests pin the plan table, the raw spellings and the
 * copy that an output mode asks for by itself. The metadata tests share one sample record, take it
 * through encoding, decoding and a real file, and expect an equal record back. Decoding reports
 * bad input by returning nothing, so the rejection tests look for an empty result.
 */
#include "mesh/OptimizationMetadata.h"
#include "mesh/OptimizePreset.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::mesh;
namespace st = sculptory::testing;

namespace {

// Tests call this again when they need the expected value, so two calls must give equal records.
// That is why the date is fixed and not the current time.
OptimizationMetadata sampleRecord()
{
    OptimizationMetadata record;
    record.source_model = QStringLiteral("output.glb");
    // The 750 ms are there to be dropped: 14:05:09.750 UTC has to come out as
    // 2026-03-01T14:05:09Z.
    record.created_at = OptimizationMetadata::timestamp(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 750), QTimeZone::utc()));
    record.preset = QStringLiteral("web_app");
    record.quality = QStringLiteral("balanced");
    record.texture_size = 2048;
    record.preserve_silhouette = true;
    record.original_file_size_bytes = 4'400'000;
    record.optimized_file_size_bytes = 1'200'000;
    record.original_polygon_count = 200'000;
    record.optimized_polygon_count = 100'000;
    record.tools_used = {QStringLiteral("scenekit"), QStringLiteral("meshoptimizer")};
    record.warnings = {QStringLiteral("Optimized copy created. Original preserved.")};
    return record;
}

} // namespace

TEST(OptimizePreset, PlansByPresetAndStrength)
{
    struct Case {
        OptimizePreset preset;
        OptimizeStrength strength;
        OptimizePlan plan;
    };
    using P = OptimizePreset;
    using S = OptimizeStrength;
    // High quality gives 0.95 and no second value at every strength. The other two presets go from
    // 0.8 through 0.5 to 0.25 and halve their second value at aggressive, for example from 2048 to
    // 1024 for webApp.
    for (const Case& c : {Case{P::webApp, S::safe, {0.8f, 2048}}, Case{P::webApp, S::balanced, {0.5f, 2048}},
                          Case{P::webApp, S::aggressive, {0.25f, 1024}}, Case{P::arUSDZ, S::safe, {0.8f, 1024}},
                          Case{P::arUSDZ, S::balanced, {0.5f, 1024}}, Case{P::arUSDZ, S::aggressive, {0.25f, 512}},
                          Case{P::highQuality, S::safe, {0.95f, std::nullopt}},
                          Case{P::highQuality, S::balanced, {0.95f, std::nullopt}},
                          Case{P::highQuality, S::aggressive, {0.95f, std::nullopt}}}) {
        SCOPED_TRACE(toRaw(c.preset).toStdString() + " " + toRaw(c.strength).toStdString());
        EXPECT_EQ(plan(c.preset, c.strength), c.plan);
    }
}

TEST(OptimizePreset, RawValuesAndMetadataNamesMatchExactly)
{
    for (const OptimizePreset preset : kAllOptimizePresets)
        EXPECT_EQ(optimizePresetFromRaw(toRaw(preset)), preset);
    for (const OptimizeStrength strength : kAllOptimizeStrengths)
        EXPECT_EQ(optimizeStrengthFromRaw(toRaw(strength)), strength);
    EXPECT_EQ(toRaw(OptimizePreset::arUSDZ), QStringLiteral("arUSDZ"));
    EXPECT_EQ(metadataName(OptimizePreset::webApp), QStringLiteral("web_app"));
    EXPECT_EQ(metadataName(OptimizePreset::arUSDZ), QStringLiteral("ar_usdz"));
    EXPECT_EQ(metadataName(OptimizePreset::highQuality), QStringLiteral("high_quality"));
    EXPECT_FALSE(optimizePresetFromRaw(u"WebApp"));
    // The metadata name is a separate spelling and does not parse back: webApp is stored as
    // web_app in a record, yet that text is no raw value.
    EXPECT_FALSE(optimizePresetFromRaw(u"web_app"));
    EXPECT_FALSE(optimizeStrengthFromRaw(u"Safe"));
    EXPECT_FALSE(optimizeStrengthFromRaw(u""));
}

TEST(OptimizePreset, OutputModesAskForTheirAutomaticCopy)
{
    EXPECT_FALSE(automaticOptimization(std::nullopt));
    EXPECT_FALSE(automaticOptimization(core::OutputMode::full));
    const auto game = automaticOptimization(core::OutputMode::game);
    // Stops the test here if there is no request, because the next lines dereference the optional.
    ASSERT_TRUE(game);
    EXPECT_EQ(game->preset, OptimizePreset::webApp);
    EXPECT_EQ(game->strength, OptimizeStrength::aggressive);
    const auto arWeb = automaticOptimization(core::OutputMode::arWeb);
    ASSERT_TRUE(arWeb);
    EXPECT_EQ(arWeb->preset, OptimizePreset::arUSDZ);
    EXPECT_EQ(arWeb->strength, OptimizeStrength::balanced);
}

TEST(OptimizationMetadata, EncodesEveryKeyInSortedOrderTheSameEveryTime)
{
    OptimizationMetadata record = sampleRecord();
    // An empty list is the case worth encoding: it must appear as an empty array and not be left
    // out, since decoding rejects a record without the key.
    record.warnings.clear();
    const QByteArray text = record.encoded();
    EXPECT_EQ(text, record.encoded());

    const nlohmann::json json = nlohmann::json::parse(text.toStdString());
    std::vector<std::string> keys;
    // A parsed object iterates its keys in sorted order whatever the text looked like, so this
    // loop proves which keys exist. Their order in the text needs the indexOf checks below.
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "optimized_file_size_bytes", "optimized_polygon_count",
                                              "original_file_size_bytes", "original_polygon_count",
                                              "preserve_silhouette", "preset", "quality", "source_model",
                                              "texture_size", "tools_used", "warnings"}));
    // Keys appear in that order in the text itself, one per line.
    EXPECT_LT(text.indexOf("\"created_at\""), text.indexOf("\"optimized_file_size_bytes\""));
    // indexOf gives -1 for an absent key, which would also compare as smaller. The key list
    // checked above rules that out.
    EXPECT_LT(text.indexOf("\"tools_used\""), text.indexOf("\"warnings\""));
    EXPECT_TRUE(text.contains('\n'));
    EXPECT_EQ(json["created_at"], "2026-03-01T14:05:09Z");
    EXPECT_TRUE(json["warnings"].is_array());
    EXPECT_TRUE(json["warnings"].empty());
    EXPECT_TRUE(json["texture_size"].is_number_integer());
    EXPECT_TRUE(json["preserve_silhouette"].is_boolean());

    EXPECT_EQ(OptimizationMetadata::decode(text), record);
}

TEST(OptimizationMetadata, DecodingRequiresEveryKeyWithItsKindAndIgnoresOthers)
{
    const nlohmann::json full = sampleRecord().toJson();
    nlohmann::json extra = full;
    // A key the record does not know must not stop it from being read.
    extra["engine"] = "triposg";
    EXPECT_EQ(OptimizationMetadata::fromJson(extra), sampleRecord());

    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> spoil;
    };
    // Each entry does one kind of damage to a complete record. Kinds are strict: 20.5 is a number
    // but no integer, and 1 does not count as true.
    const std::vector<Case> cases = {
        {"without warnings", [](nlohmann::json& j) { j.erase("warnings"); }},
        {"without created_at", [](nlohmann::json& j) { j.erase("created_at"); }},
        {"texture_size as text", [](nlohmann::json& j) { j["texture_size"] = "2048"; }},
        {"texture_size with a fraction", [](nlohmann::json& j) { j["texture_size"] = 20.5; }},
        {"preserve_silhouette as a number", [](nlohmann::json& j) { j["preserve_silhouette"] = 1; }},
        {"a null quality", [](nlohmann::json& j) { j["quality"] = nullptr; }},
        {"a number among the tools", [](nlohmann::json& j) { j["tools_used"].push_back(3); }},
        {"warnings as text", [](nlohmann::json& j) { j["warnings"] = "none"; }},
        {"an array", [](nlohmann::json& j) { j = nlohmann::json::array(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case spoils its own copy, so the damage of one cannot make the next one fail for
        // the wrong reason.
        nlohmann::json spoiled = full;
        c.spoil(spoiled);
        EXPECT_FALSE(OptimizationMetadata::fromJson(spoiled));
    }
    // Text that is cut off or empty must end in an empty result too, not in a parser exception.
    EXPECT_FALSE(OptimizationMetadata::decode("{\"source_model\": "));
    EXPECT_FALSE(OptimizationMetadata::decode(""));
}

TEST(OptimizationMetadata, WritesReplacingAnOlderFileAndReadsBack)
{
    st::TempDir dir;
    // The path is already taken, so write has to replace the content; old text left behind would
    // keep the file from parsing.
    const QString path = dir.writeFile(QStringLiteral("v/optimization.json"), "old and much longer text than the new record");
    OptimizationMetadata record = sampleRecord();
    ASSERT_TRUE(record.write(path));
    EXPECT_EQ(OptimizationMetadata::read(path), record);
    EXPECT_FALSE(OptimizationMetadata::read(dir.filePath(QStringLiteral("missing.json"))));
}
