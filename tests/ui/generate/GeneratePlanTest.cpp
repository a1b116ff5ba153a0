// The generate card's wording: changes from the defaults, the summary, the estimate, the
// picker's search and groups.

#include "ui/generate/GeneratePlan.h"
#include "ui/generate/RunWording.h"

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::ui;
using storage::ModelOption;

namespace {

// The label and choices are the same for any id. The choice labels matter to the tests: "Shape
// only" comes back in lower case as a change.
ModelOption toggle(const QString& id, const QString& defaultValue)
{
    ModelOption option;
    option.id = id;
    option.label = "Texture";
    option.choices = {{"on", "Textured", std::nullopt, {}, std::nullopt}, {"off", "Shape only", std::nullopt, {}, std::nullopt}};
    option.defaultValue = defaultValue;
    return option;
}

// A quality option whose "high" default applies from 32 GB, where "high" is offered.
ModelOption quality(std::optional<int> highNeeds = 32)
{
    // `highNeeds` is the memory the "high" choice itself asks for, apart from the 32 GB threshold
    // of the default. Raising it to 128 gives a default that applies at 64 GB but is not offered
    // there.
    ModelOption option;
    option.id = "resolution";
    option.label = "Resolution";
    option.choices = {{"512", "Standard", "Quicker", {}, std::nullopt}, {"1024", "High", std::nullopt, {}, highNeeds}};
    option.defaultValue = "512";
    option.highMemoryDefaultValue = "1024";
    option.highMemoryThresholdGB = 32;
    return option;
}

} // namespace

TEST(GeneratePlan, IsToggleNeedsExactlyOnAndOff)
{
    // Only the set of choice ids counts. On, off, on is still a toggle; a third id "auto" ends
    // that, and so does "on" alone.
    ModelOption option = toggle("t", "on");
    EXPECT_TRUE(GeneratePlan::isToggle(option));
    option.choices.append(option.choices.first()); // repeats do not matter
    EXPECT_TRUE(GeneratePlan::isToggle(option));
    option.choices.append({"auto", "Auto", std::nullopt, {}, std::nullopt});
    EXPECT_FALSE(GeneratePlan::isToggle(option));
    option.choices = {{"on", "On", std::nullopt, {}, std::nullopt}};
    EXPECT_FALSE(GeneratePlan::isToggle(option));
}

TEST(GeneratePlan, CustomChanges)
{
    struct Case {
        const char* what;
        QList<ModelOption> options;
        QMap<QString, QString> selected;
        int memoryGB;
        core::OutputMode mode;
        bool fixedSeed;
        QStringList expected;
    };
    // A choice is a change only when it differs from the default in force at that memory. At 16 GB
    // this is "512", so "1024" gives its label and the option's in lower case, "high resolution".
    // At 64 GB it is "1024", and now "512" is the change. With quality(128) at 64 GB the threshold
    // of 32 is met, but the choice needs 128, so "512" remains the default. The full output mode
    // adds no words.
    const Case cases[] = {
        {"nothing chosen", {quality(), toggle("tex", "on")}, {}, 16, core::OutputMode::full, false, {}},
        {"an explicit choice equal to the default adds nothing", {quality()}, {{"resolution", "512"}}, 16,
         core::OutputMode::full, false, {}},
        {"below the threshold the plain default counts", {quality()}, {{"resolution", "1024"}}, 16,
         core::OutputMode::full, false, {"high resolution"}},
        {"above it the high-memory default counts", {quality()}, {{"resolution", "1024"}}, 64, core::OutputMode::full,
         false, {}},
        {"above it the plain value differs", {quality()}, {{"resolution", "512"}}, 64, core::OutputMode::full, false,
         {"standard resolution"}},
        {"a high default not offered at this memory does not count", {quality(128)}, {{"resolution", "512"}}, 64,
         core::OutputMode::full, false, {}},
        {"a toggle adds only its label", {toggle("tex", "on")}, {{"tex", "off"}}, 16, core::OutputMode::full, false,
         {"shape only"}},
        {"mesh and seed come last, mesh first", {toggle("tex", "on")}, {{"tex", "off"}}, 16, core::OutputMode::game,
         true, {"shape only", "low poly mesh", "a fixed seed"}},
        {"optimized mesh", {}, {}, 16, core::OutputMode::arWeb, false, {"optimized mesh"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeneratePlan::customChanges(c.options, c.selected, c.memoryGB, c.mode, c.fixedSeed), c.expected)
            << c.what;
}

TEST(GeneratePlan, CustomSummaryJoinsAsTheLocaleWritesLists)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Without changes there is no summary, even when a name is given.
    EXPECT_EQ(GeneratePlan::customSummary(QString("Balanced"), {}, english), std::nullopt);
    EXPECT_EQ(GeneratePlan::customSummary(std::nullopt, {"low poly mesh"}, english),
              std::optional<QString>("Custom: Low poly mesh."));
    // After a leading name the changes follow "with" and keep their lower case. Without a name the
    // first change opens the sentence, so only its first letter is raised.
    EXPECT_EQ(GeneratePlan::customSummary(QString("Balanced"), {"shape only", "a fixed seed"}, english),
              std::optional<QString>("Custom: Balanced with shape only and a fixed seed."));
    EXPECT_EQ(GeneratePlan::customSummary(std::nullopt, {"shape only", "low poly mesh", "a fixed seed"}, english),
              std::optional<QString>("Custom: Shape only, low poly mesh, and a fixed seed."));
    // Another locale's own pattern.
    const QLocale german(QLocale::German, QLocale::Germany);
    // The locale passed in decides the joining: German writes "b und c" with no comma before the
    // last item, where US English puts one.
    EXPECT_EQ(GeneratePlan::customSummary(std::nullopt, {"a", "b", "c"}, german),
              std::optional<QString>("Custom: A, b und c."));
}

TEST(GeneratePlan, Estimate)
{
    // The switch to minutes looks at the unrounded seconds: 89.6 is below 90 and only then rounds
    // to "90 s", while 90.0 is 1.5 minutes and shows as 2. Likewise 149 s is 2.48 minutes, shown
    // as 2, and 150 s is 2.5, shown as 3. A time of 0.2 s shows as 1 s, not 0. Without a time the
    // separator goes too.
    const std::pair<std::optional<double>, const char*> cases[] = {
        {89.6, "\u2248 90 s \u00B7 about 16 GB memory"},  {90.0, "\u2248 2 min \u00B7 about 16 GB memory"},
        {149.0, "\u2248 2 min \u00B7 about 16 GB memory"}, {150.0, "\u2248 3 min \u00B7 about 16 GB memory"},
        {0.2, "\u2248 1 s \u00B7 about 16 GB memory"},     {std::nullopt, "about 16 GB memory"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(GeneratePlan::estimate(seconds, 16), QString(expected));
    EXPECT_EQ(GeneratePlan::estimate(std::nullopt, 0), "about 0 GB memory");
}

TEST(GeneratePlan, PickerTime)
{
    // Seconds are cut here, not rounded: 89.9 gives "89 s", where the estimate turns 89.6 into "90
    // s". Both change to minutes at 90 and round those the same way.
    EXPECT_EQ(GeneratePlan::pickerTime(89.9), "89 s");
    EXPECT_EQ(GeneratePlan::pickerTime(90), "2 min");
    EXPECT_EQ(GeneratePlan::pickerTime(149), "2 min");
    EXPECT_EQ(GeneratePlan::pickerTime(150), "3 min");
}

TEST(GeneratePlan, Match)
{
    using M = GeneratePlan::Match;
    const QString tagline = "Sharpest geometry";
    // The second field is the reason shown beside a result. It stays empty when the search is
    // blank or the name itself matches, since the user can see why the row is there.
    EXPECT_EQ(GeneratePlan::match("", "TripoSG", tagline), (M{true, std::nullopt}));
    EXPECT_EQ(GeneratePlan::match(" \t ", "TripoSG", tagline), (M{true, std::nullopt})) << "trimmed to nothing";
    EXPECT_EQ(GeneratePlan::match("tripo", "TripoSG", tagline), (M{true, std::nullopt}));
    // The query is trimmed and compared without regard to case, but the reason quotes it as typed,
    // here in capitals.
    EXPECT_EQ(GeneratePlan::match(" SHARP ", "TripoSG", tagline), (M{true, QString("matched \u201CSHARP\u201D")}));
    EXPECT_EQ(GeneratePlan::match("xyz", "TripoSG", tagline), (M{false, std::nullopt}));
    // A longer word can match by its beginning: "geome" from "geometric" is found in "geometry".
    // "geox" has only four letters and is not in the tagline whole, so it finds nothing.
    EXPECT_EQ(GeneratePlan::match("geometric", "TripoSG", tagline), (M{true, QString("matched \u201Cgeometric\u201D")}))
        << "the first five letters occur in the tagline";
    EXPECT_EQ(GeneratePlan::match("geox", "TripoSG", tagline), (M{false, std::nullopt}));
    EXPECT_EQ(GeneratePlan::match("Géometry", "TripoSG", tagline), (M{false, std::nullopt})) << "accents count";
}

TEST(GeneratePlan, EngineGroupsFromRawValues)
{
    // The raw numbers double as the order of the groups, which the last comparison relies on. A
    // number outside 0 to 2 gives no group instead of a wrong one.
    EXPECT_EQ(GeneratePlan::engineGroupFromRaw(0), GeneratePlan::EngineGroup::installed);
    EXPECT_EQ(GeneratePlan::engineGroupFromRaw(1), GeneratePlan::EngineGroup::getMore);
    EXPECT_EQ(GeneratePlan::engineGroupFromRaw(2), GeneratePlan::EngineGroup::cantUse);
    EXPECT_EQ(GeneratePlan::engineGroupFromRaw(3), std::nullopt);
    EXPECT_LT(GeneratePlan::EngineGroup::installed, GeneratePlan::EngineGroup::cantUse);
}

TEST(RunWording, NamesAndTimes)
{
    // The name is cut at the bracket and trimmed, which removes the space before the bracket and
    // leading blanks or tabs. Without a bracket nothing is trimmed either.
    EXPECT_EQ(RunWording::shortEngineName("TripoSG (Sharp geometry + texture)"), "TripoSG");
    EXPECT_EQ(RunWording::shortEngineName(" \tStep1X-3D (Sharp geometry)"), "Step1X-3D");
    EXPECT_EQ(RunWording::shortEngineName("  Plain  "), "  Plain  ") << "no bracket: used whole";
    EXPECT_EQ(RunWording::minutesAndSeconds(7), "0:07");
    // Minutes do not roll over into hours: 4503 is 75 × 60 + 3. Fractions are dropped, so 3725.9
    // counts as 3725, which is 62 × 60 + 5, and seconds below ten get a leading zero.
    EXPECT_EQ(RunWording::minutesAndSeconds(4503), "75:03");
    EXPECT_EQ(RunWording::minutesAndSeconds(3725.9), "62:05");
    EXPECT_EQ(RunWording::stageTitle(core::GenerationStage::bakingTextures), "Painting texture");

    // What reaches the surface: Photo Scan colours its mesh's points and paints no texture image.
    struct Surface {
        core::EngineKind kind;
        bool textureOff;
        const char* sentence;
    };
    // Both inputs matter: turning texture off changes the sentence for objectCapture, while step1X
    // is described as shape only even with `textureOff` false.
    for (const Surface& c : {Surface{core::EngineKind::objectCapture, false, "Colours the model from your photos."},
                             Surface{core::EngineKind::objectCapture, true, "Shape only, no texture."},
                             Surface{core::EngineKind::step1X, false, "Shape only, no texture."},
                             Surface{core::EngineKind::trellis2MLX, false, "Paints texture from your photo."}})
        EXPECT_EQ(RunWording::surfaceSentence(c.kind, c.textureOff), c.sentence) << int(c.kind);
    EXPECT_EQ(RunWording::stageTitle(core::GenerationStage::exportingUSDZ), "Finishing");
}
