/*
 * Pins the values that other code and stored settings depend on: the raw strings of the look
 * enums, the background colours, the sky and light figures per environment, and the JSON form of
 * the lighting settings. The enum and colour tests call plain functions, while the lighting tests
 * go through toJson and fromJson. The saved look builds on both: its lighting is decoded by the
 * same rules and its material string is turned into a preview mode. Those last tests run against a
 * UserDefaults file in a temporary folder, which the fixture sets up.
 */
#include "render/PreviewMode.h"
#include "render/SavedLook.h"
#include "render/ViewerBackground.h"
#include "render/ViewerEnvironment.h"
#include "render/ViewerLighting.h"

#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

using namespace sculptory::render;
using sculptory::core::UserDefaults;
using sculptory::testing::TempDir;

namespace {

TEST(RenderLookTypes, RawValuesAreExactAndCaseSensitive)
{
    // Not every raw string follows from its enumerator: wireframe is "Wire" and xray is "X-Ray".
    // Saved looks hold these strings as their material, so a changed spelling would stop an
    // already stored look from finding its mode.
    const std::pair<PreviewMode, const char*> modes[] = {
        {PreviewMode::textured, "Textured"}, {PreviewMode::wireframe, "Wire"}, {PreviewMode::clay, "Clay"},
        {PreviewMode::glass, "Glass"},       {PreviewMode::mirror, "Mirror"},  {PreviewMode::gold, "Gold"},
        {PreviewMode::normals, "Normals"},   {PreviewMode::xray, "X-Ray"},     {PreviewMode::toon, "Toon"},
    };
    for (const auto& [mode, raw] : modes) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(toRaw(mode), QString::fromLatin1(raw));
        EXPECT_EQ(previewModeFromRaw(QString::fromLatin1(raw)), mode);
    }
    // The enumerator's own name is no raw value; the lookup must be given "Wire".
    EXPECT_EQ(previewModeFromRaw(u"Wireframe"), std::nullopt);
    EXPECT_EQ(previewModeFromRaw(u"textured"), std::nullopt);
    EXPECT_EQ(viewerEnvironmentFromRaw(u"Sunset"), ViewerEnvironment::sunset);
    EXPECT_EQ(viewerEnvironmentFromRaw(u"sunset"), std::nullopt);
    EXPECT_EQ(viewerBackgroundFromRaw(u"auto"), ViewerBackground::automatic);
    EXPECT_EQ(viewerBackgroundFromRaw(u"gray"), std::nullopt);
}

TEST(RenderLookTypes, BackgroundColoursAreOpaqueGreys)
{
    // Automatic has no colour of its own, so callers get an empty optional and must handle it
    // before dereferencing.
    EXPECT_EQ(color(ViewerBackground::automatic), std::nullopt);
    const std::pair<ViewerBackground, float> greys[] = {{ViewerBackground::white, 1.0f},
                                                        {ViewerBackground::light, 0.9f},
                                                        {ViewerBackground::grey, 0.5f},
                                                        {ViewerBackground::dark, 0.16f},
                                                        {ViewerBackground::black, 0.0f}};
    for (const auto& [background, white] : greys) {
        SCOPED_TRACE(toRaw(background).toStdString());
        const auto c = color(background);
        ASSERT_TRUE(c);
        // QColor keeps its channels as 16-bit integers, so 0.16 comes back as 10486/65535, about
        // 0.160006. Hence the tolerance here, while full alpha can be compared exactly.
        EXPECT_NEAR(c->redF(), white, 1e-4);
        EXPECT_NEAR(c->greenF(), white, 1e-4);
        EXPECT_NEAR(c->blueF(), white, 1e-4);
        EXPECT_EQ(c->alphaF(), 1.0f);
    }
}

TEST(RenderLookTypes, NightDimsTheEnvironmentAndTheFill)
{
    // Going through the whole list makes a newly added environment fall under the daytime figures
    // unless this test is changed too.
    for (auto environment : kAllViewerEnvironments) {
        const bool night = environment == ViewerEnvironment::night;
        EXPECT_EQ(environmentLightFactor(environment), night ? 0.5 : 1.0);
        EXPECT_EQ(fillBaseIntensity(environment), night ? 60.0 : 150.0);
    }
    EXPECT_EQ(skyParameters(ViewerEnvironment::studio), (SkyParameters{0.1, 0.9, 0.1, 4.0}));
    EXPECT_EQ(skyParameters(ViewerEnvironment::night), (SkyParameters{0.9, -0.3, 0.1, 0.1}));
}

TEST(ViewerLightingJson, EncodesAllNineteenKeysInFieldOrder)
{
    const auto json = ViewerLighting().toJson();
    ASSERT_TRUE(json);
    // A plain nlohmann::json object iterates alphabetically and would put azimuthDegrees first.
    // The expected list starts with environment, so toJson has to return a type that keeps
    // insertion order.
    std::vector<std::string> keys;
    for (const auto& item : json->items())
        keys.push_back(item.key());
    const std::vector<std::string> expected{
        "environment", "azimuthDegrees", "elevationDegrees", "intensity", "exposure", "warmth", "fill",
        "shadowSoftness", "shadowDarkness", "background", "lens", "orthographic", "environmentStrength",
        "environmentAsBackground", "blurBackground", "textureBrightness", "wireframeOnTop", "groundGrid",
        "spinSeconds"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ((*json)["environment"], "Studio");
    EXPECT_EQ((*json)["background"], "auto");
}

TEST(ViewerLightingJson, MissingKeysTakeDefaultsAndWrongKindsFail)
{
    EXPECT_EQ(ViewerLighting::fromJson(nlohmann::json::object()), ViewerLighting());
    // An integer is accepted for a floating-point field, null counts as a missing key, and an
    // unknown key is ignored.
    auto partial = ViewerLighting::fromJson({{"lens", 85}, {"environment", "Night"}, {"fill", nullptr}, {"extra", 1}});
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->lens, 85.0);
    EXPECT_EQ(partial->environment, ViewerEnvironment::night);
    EXPECT_EQ(partial->fill, 1.0);

    // One bad value fails the whole decode instead of falling back to that field's default. The
    // cases are text for a number, a number for a bool, an unknown raw string, a number for a
    // string, and a root that is no object.
    const nlohmann::json broken[] = {
        {{"lens", "85"}},
        {{"orthographic", 1}},
        {{"environment", "Moon"}},
        {{"background", 3}},
        nlohmann::json::array(),
    };
    for (const auto& json : broken) {
        SCOPED_TRACE(json.dump());
        EXPECT_EQ(ViewerLighting::fromJson(json), std::nullopt);
    }
}

TEST(ViewerLightingJson, ValuesAreNotClampedAndNaNIsUnequal)
{
    ViewerLighting lighting;
    lighting.shadowSoftness = 7.5;
    lighting.exposure = -12;
    const auto back = ViewerLighting::fromJson(*lighting.toJson());
    EXPECT_EQ(back, lighting);

    ViewerLighting other;
    // spinSeconds is the last key in the encoded order; a difference in it alone must still break
    // equality.
    other.spinSeconds = 9;
    EXPECT_NE(other, ViewerLighting());
    ViewerLighting nan;
    nan.fill = std::nan("");
    EXPECT_NE(nan, nan);
    // JSON cannot express NaN, and nlohmann writes it as null. Read back, that null would pass for
    // a missing key and turn into the default, so encoding has to fail instead.
    EXPECT_EQ(nan.toJson(), std::nullopt);
}

// Gives each test its own defaults file. The folder is declared before the defaults because their
// initializer asks it for a path, and members are built in declaration order.
class SavedLookTest : public ::testing::Test {
protected:
    // Writes raw bytes under the key that SavedLook::current reads, going around SavedLook::save
    // so that malformed data can be planted.
    void store(const QByteArray& bytes) { defaults.setValue(QString::fromLatin1(SavedLook::kDefaultsKey), bytes); }

    TempDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};
};

TEST_F(SavedLookTest, NothingStoredGivesTheDefaultLook)
{
    const SavedLook look = SavedLook::current(defaults);
    EXPECT_EQ(look, SavedLook());
    // The comparison above would still pass if a default changed, so the values are also spelled
    // out.
    EXPECT_EQ(look.mode(), PreviewMode::textured);
    EXPECT_EQ(look.lighting.environment, ViewerEnvironment::studio);
    EXPECT_EQ(look.lighting.azimuthDegrees, 315);
    EXPECT_EQ(look.lighting.elevationDegrees, 40);
    EXPECT_EQ(look.lighting.intensity, 800);
    EXPECT_EQ(look.lighting.warmth, 6500);
    EXPECT_EQ(look.lighting.shadowDarkness, 0.32);
    EXPECT_EQ(look.lighting.lens, 50);
    EXPECT_EQ(look.lighting.spinSeconds, 8.0);
    EXPECT_FALSE(look.groundShadow);
}

TEST_F(SavedLookTest, SaveThenCurrentGivesTheSameLook)
{
    SavedLook look;
    look.lighting.environment = ViewerEnvironment::sunset;
    look.lighting.orthographic = true;
    look.lighting.textureBrightness = 1.4;
    look.material = QStringLiteral("Gold");
    look.groundShadow = true;
    look.save(defaults);
    EXPECT_EQ(SavedLook::current(defaults), look);
    EXPECT_EQ(SavedLook::current(defaults).mode(), PreviewMode::gold);

    // A look that cannot be encoded leaves the stored one alone.
    SavedLook broken = look;
    // NaN makes the lighting's toJson return nothing, which is how this look becomes impossible to
    // encode.
    broken.lighting.lens = std::nan("");
    broken.save(defaults);
    EXPECT_EQ(SavedLook::current(defaults), look);
}

TEST_F(SavedLookTest, StoredLooksDecodeAsAWholeOrNotAtAll)
{
    // An empty lighting object is enough, since its missing keys take defaults. The top-level keys
    // are not so lenient: without groundShadow the look is rejected below.
    store(R"({"lighting":{},"material":"Clay","groundShadow":true})");
    SavedLook emptyLighting = SavedLook::current(defaults);
    EXPECT_EQ(emptyLighting.lighting, ViewerLighting());
    EXPECT_EQ(emptyLighting.material, "Clay");
    EXPECT_TRUE(emptyLighting.groundShadow);

    store(R"({"lighting":{},"material":"Wireframe","groundShadow":false})");
    // An unknown material does not spoil the look. The text is kept as stored, and only mode()
    // falls back to textured.
    EXPECT_EQ(SavedLook::current(defaults).material, "Wireframe");
    EXPECT_EQ(SavedLook::current(defaults).mode(), PreviewMode::textured);

    const char* broken[] = {
        R"({"lighting":{},"material":"Clay"})",
        R"({"lighting":{"environment":"Mars"},"material":"Clay","groundShadow":true})",
        R"({"lighting":{"lens":"50"},"material":"Clay","groundShadow":true})",
        "not json",
    };
    for (const char* bytes : broken) {
        SCOPED_TRACE(bytes);
        store(bytes);
        // The valid "Clay" in the first three cases must not survive either: one fault brings back
        // the complete default look.
        EXPECT_EQ(SavedLook::current(defaults), SavedLook());
    }
}

} // namespace
