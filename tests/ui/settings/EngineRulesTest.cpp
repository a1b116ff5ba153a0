/*
 * Checks the rules behind an engine's row, its licence badge and its prompts by calling them
 * directly, with no window and no application model. Two builders supply the input: one wraps an
 * availability in fixed memory and size figures, the other makes a bare catalogue row, and a case
 * then changes just the fields it is about. The results are plain values, so the tests share no
 * state and can run in any order. Sentences are largely compared in full, so rewording one in the
 * interface means changing it here too.
 */
#include "storage/ModelManifest.h"
#include "ui/settings/engines/EngineRowStatus.h"
#include "ui/settings/engines/EngineTexts.h"
#include "ui/settings/engines/ModelAvailability.h"

#include <gtest/gtest.h>

namespace sculptory::ui::settings {
namespace {

using Kind = ModelAvailability::Kind;
using Tone = EngineRowStatus::Tone;
using Action = EngineRowStatus::Action;
using storage::ModelInstallState;
using storage::ModelManifest;

// The figures differ on purpose: a text with 12 GB can only come from neededGB, one with 8 GB from
// minMemoryGB, and one with 16 GB from physicalGB. With 16 GB present the computer meets both
// limits, so a memory warning appears only where a case lowers physicalGB or the availability
// itself asks for it.
EngineRowStatus::Inputs inputs(ModelAvailability availability)
{
    EngineRowStatus::Inputs in;
    in.availability = std::move(availability);
    in.tagline = "Fast draft";
    in.approxSizeGB = 4;
    in.neededGB = 12;
    in.minMemoryGB = 8;
    in.physicalGB = 16;
    return in;
}

// The unrounded number picks the format: from 10 up it is whole gigabytes, below that it has one
// decimal. 9.96 is still below 10, so it keeps its decimal and rounds to "10.0 GB", while 10
// itself gives "10 GB".
TEST(EngineRowStatus, SizeText)
{
    const struct {
        double gb;
        const char* text;
    } cases[] = {{12.4, "12 GB"}, {10, "10 GB"}, {9.96, "10.0 GB"}, {2.5, "2.5 GB"}, {0, "0.0 GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(EngineRowStatus::sizeText(c.gb), c.text) << c.gb;
}

// The expected values are positional: subtitle, tone, progress, size, action, dimmed. Reordering
// the fields of EngineRowStatus would shift their meaning here. Cases that need more than an
// availability use a lambda called on the spot, which changes its own copy of the inputs.
TEST(EngineRowStatus, RowsByAvailability)
{
    // Shared start of the rows that describe the engine. Rows for an engine that is unsupported,
    // withheld or short of memory show their reason alone, and a coming soon row leaves out the
    // texture part, so those cases spell out the whole subtitle.
    const QString lead = QStringLiteral("Fast draft \u00B7 textured \u00B7 ");
    const struct {
        const char* name;
        EngineRowStatus::Inputs in;
        EngineRowStatus expected;
    } cases[] = {
        {"ready, catalogue size when nothing measured", inputs(ModelAvailability::ready()),
         {lead + "needs 12 GB", Tone::normal, std::nullopt, "4.0 GB", Action::remove, false}},
        {"ready with measured bytes",
         [] { auto in = inputs(ModelAvailability::ready()); in.installedBytes = 4'400'000'000; return in; }(),
         {lead + "needs 12 GB", Tone::normal, std::nullopt, "4.4 GB", Action::remove, false}},
        {"ready, too little memory only warns",
         [] { auto in = inputs(ModelAvailability::ready()); in.physicalGB = 11; return in; }(),
         {lead + "needs 12 GB", Tone::warning, std::nullopt, "4.0 GB", Action::remove, false}},
        {"ready, memory equal is normal",
         [] { auto in = inputs(ModelAvailability::ready()); in.physicalGB = 12; return in; }(),
         {lead + "needs 12 GB", Tone::normal, std::nullopt, "4.0 GB", Action::remove, false}},
        {"engine pack installing",
         [] { auto in = inputs(ModelAvailability::settingUpEngine()); in.runtimeInstallFraction = 0.29; return in; }(),
         {lead + "installing engine 28%", Tone::normal, 0.29, "4.0 GB", Action::stop, false}},
        {"setting up without a fraction", inputs(ModelAvailability::settingUpEngine()),
         {lead + "setting up the engine", Tone::normal, std::nullopt, "4.0 GB", Action::none, false}},
        {"needs its engine", inputs(ModelAvailability::needsEngine()),
         {lead + "downloaded, its engine still needs installing", Tone::warning, std::nullopt, "4.0 GB",
          Action::installRuntime, false}},
        {"not downloaded", inputs(ModelAvailability::notDownloaded()),
         {lead + "needs 12 GB", Tone::normal, std::nullopt, "4.0 GB", Action::get, false}},
        {"coming soon is dimmed", inputs(ModelAvailability::comingSoon()),
         {"Fast draft \u00B7 coming soon", Tone::normal, std::nullopt, "4.0 GB", Action::none, true}},
        {"downloading past the end", inputs(ModelAvailability::downloading(1.5, "1 min left")),
         {lead + "downloading 150%", Tone::normal, 1.5, "4.0 / 4.0 GB", Action::stop, false}},
        {"downloading half", inputs(ModelAvailability::downloading(0.5)),
         {lead + "downloading 50%", Tone::normal, 0.5, "2.0 / 4.0 GB", Action::stop, false}},
        {"failed without a message", inputs(ModelAvailability::failed({})),
         {lead + "download needs attention", Tone::danger, std::nullopt, "4.0 GB", Action::retry, false}},
        {"failed with a message", inputs(ModelAvailability::failed("The hub refused")),
         {lead + "The hub refused", Tone::danger, std::nullopt, "4.0 GB", Action::retry, false}},
        {"not enough memory uses its own figures", inputs(ModelAvailability::insufficientMemory("ignored")),
         {"Needs 8 GB memory; this computer has 16 GB", Tone::warning, std::nullopt, "4.0 GB", Action::none, true}},
        {"unsupported", inputs(ModelAvailability::unsupported("No GPU")),
         {"No GPU", Tone::warning, std::nullopt, "4.0 GB", Action::none, true}},
        {"withheld by territory", inputs(ModelAvailability::restrictedHere("Not here.")),
         {"Not here.", Tone::warning, std::nullopt, "4.0 GB", Action::changeTerritory, false}},
        {"built in, withheld still ready",
         [] { auto in = inputs(ModelAvailability::restrictedHere("x")); in.isBuiltIn = true; return in; }(),
         {"Fast draft \u00B7 uses COLMAP, installed on this computer", Tone::normal, std::nullopt, "", Action::ready, false}},
        {"built in, unsupported",
         [] { auto in = inputs(ModelAvailability::unsupported("No COLMAP")); in.isBuiltIn = true; return in; }(),
         {"No COLMAP", Tone::warning, std::nullopt, "", Action::none, true}},
        {"built in, coming soon is not dimmed",
         [] { auto in = inputs(ModelAvailability::comingSoon()); in.isBuiltIn = true; return in; }(),
         {"Fast draft \u00B7 coming soon", Tone::normal, std::nullopt, "", Action::none, false}},
        {"shape-only engines say so",
         [] { auto in = inputs(ModelAvailability::notDownloaded()); in.isGeometryOnly = true; in.tagline = ""; return in; }(),
         {" \u00B7 shape only \u00B7 needs 12 GB", Tone::normal, std::nullopt, "4.0 GB", Action::get, false}},
    };
    // Some results are easy to break. The percentage is cut, not rounded: 0.29 * 100 is 28.999...
    // in a double, hence "28%". A download fraction of 1.5 still reads "150%", but the size stops
    // at the total, "4.0 / 4.0 GB". Half of 4 GB reads "2.0 / 4.0 GB".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Availability is not the only input that decides. A built-in engine shows no size, stays
        // ready even when restrictedHere is passed, and is not dimmed by coming soon, though
        // unsupported still dims it and takes its action away.
        const EngineRowStatus status = EngineRowStatus::make(c.in);
        EXPECT_EQ(status.subtitle, c.expected.subtitle);
        EXPECT_EQ(status.tone, c.expected.tone);
        // An exact comparison of optional doubles: the fraction has to reach the bar untouched,
        // even though the text beside it is cut to a whole percent. No value means the row has no
        // bar, as when the engine is being set up without a known fraction.
        EXPECT_EQ(status.progress, c.expected.progress);
        EXPECT_EQ(status.size, c.expected.size);
        EXPECT_EQ(status.action, c.expected.action);
        EXPECT_EQ(status.dimmed, c.expected.dimmed);
    }
}

// The id doubles as the name, so texts that quote the name can be predicted from the first
// argument. Fields not set here keep their defaults, and tests that depend on an engine kind, a
// licence family or memory figures set them afterwards.
ModelManifest manifest(const QString& id, QStringList dependencies = {}, QString note = {})
{
    ModelManifest row;
    row.id = id;
    row.name = id;
    row.dependencyIDs = std::move(dependencies);
    row.licenseNote = std::move(note);
    return row;
}

// A dependency is removed only if no other engine passed in lists it. The third argument holds
// those other engines, and the order of the dependencies is kept in the result.
TEST(EngineRowStatus, DependenciesToRemoveKeepWhatOthersNeed)
{
    const ModelManifest engine = manifest("sf3d", {"dino", "clip"});
    const QList<ModelManifest> dependencies{manifest("dino"), manifest("clip")};
    auto ids = [](const QList<ModelManifest>& rows) {
        QStringList list;
        for (const auto& row : rows)
            list << row.id;
        return list;
    };
    EXPECT_EQ(ids(EngineRowStatus::dependenciesToRemove(engine, dependencies, {})), QStringList({"dino", "clip"}));
    // spar3d still needs dino, so only clip goes. Its second dependency, "other", does not belong
    // to the engine being removed and has no effect.
    EXPECT_EQ(ids(EngineRowStatus::dependenciesToRemove(engine, dependencies, {manifest("spar3d", {"dino", "other"})})),
              QStringList({"clip"}));
    // Without skipping the engine's own row, its own list would count as a need for both dino and
    // clip, and nothing would be removed.
    EXPECT_EQ(ids(EngineRowStatus::dependenciesToRemove(engine, dependencies, {engine})), QStringList({"dino", "clip"}))
        << "the engine itself among the others changes nothing";
}

// The class depends on the engine kind first and then on licence notes, which may come from the
// row or from its dependencies. The family only chooses the wording of a restriction that a note
// has already established.
TEST(EngineLicenceBadge, ClassesLinesAndTerms)
{
    ModelManifest photoScan = manifest("scan", {}, "A note");
    photoScan.engineKind = core::EngineKind::objectCapture;
    // Being part of the system wins over the note "A note": there is neither a restricted badge
    // nor a restriction line.
    EXPECT_EQ(classifyLicence(photoScan, {}), EngineLicenceBadge::partOfSystem);
    EXPECT_EQ(licenceRestrictionLine(photoScan, {}), std::nullopt);

    ModelManifest plain = manifest("plain");
    plain.engineKind = core::EngineKind::sf3d;
    EXPECT_EQ(classifyLicence(plain, {}), EngineLicenceBadge::commercialUseAllowed);
    EXPECT_EQ(licenceTerms(plain, {}), "");

    plain.licenseFamily = core::LicenseTerritory::Family::hunyuanFlashVDM;
    EXPECT_EQ(licenceRestrictionLine(plain, {}), std::nullopt) << "a family alone does not restrict";

    // The engine's own note is still empty here, so both the restricted class and the terms come
    // from the dependencies. Their notes are joined in order with a blank line between them.
    const QList<ModelManifest> noted{manifest("a", {}, "First."), manifest("b", {}, "Second.")};
    EXPECT_EQ(classifyLicence(plain, noted), EngineLicenceBadge::restricted);
    EXPECT_EQ(licenceTerms(plain, noted), "First.\n\nSecond.");
    EXPECT_EQ(licenceRestrictionLine(plain, noted), "Its licence does not permit use in EU, UK, South Korea");
    plain.licenseFamily = core::LicenseTerritory::Family::hunyuanCommunity2024;
    EXPECT_EQ(licenceRestrictionLine(plain, noted), "Its licence does not permit use in European Union");
    // Without a family no territory can be named, so the line falls back to a general sentence;
    // the notes still keep the engine restricted.
    plain.licenseFamily.reset();
    EXPECT_EQ(licenceRestrictionLine(plain, noted), "Its licence limits how you may use what it makes");
    EXPECT_EQ(badgeText(EngineLicenceBadge::restricted), QStringLiteral("Restricted \u00B7 read terms"));
}

// Either flag being false hides the summary, whatever the sizes are. Units are decimal, so
// 48'000'000'000 bytes read "48 GB". A missing volume name becomes "Internal disk", and a missing
// free size drops the part after the dot.
TEST(EngineTexts, StorageSummary)
{
    using EngineTexts::storageSummary;
    EXPECT_EQ(storageSummary(false, true, 1, std::nullopt, 1), std::nullopt);
    EXPECT_EQ(storageSummary(true, false, 1, "Archive", 1), std::nullopt);
    EXPECT_EQ(storageSummary(true, true, 48'000'000'000, QString("Archive"), 612'000'000'000),
              QStringLiteral("48 GB on Archive \u00B7 612 GB free"));
    EXPECT_EQ(storageSummary(true, true, 0, std::nullopt, 5'000'000'000),
              QStringLiteral("Zero KB on Internal disk \u00B7 5 GB free"));
    EXPECT_EQ(storageSummary(true, true, 1'500'000, std::nullopt, std::nullopt), "1.5 MB on Internal disk");
}

TEST(EngineTexts, SmallSentences)
{
    EXPECT_EQ(EngineTexts::updateAdds({}), "");
    // Known feature keys become phrases joined by commas; an unknown one such as "x_y" is shown as
    // it is instead of being dropped. The leading space lets the sentence follow another one, and
    // an empty list adds nothing.
    EXPECT_EQ(EngineTexts::updateAdds({"geometry_only"}), " Adds fast geometry-only export.");
    EXPECT_EQ(EngineTexts::updateAdds({"geometry_only", "geometry_high", "x_y"}),
              " Adds fast geometry-only export, high-detail geometry, x_y.");
    EXPECT_EQ(EngineTexts::verifyingText(75), QStringLiteral("Verifying and installing\u2026 1:15"));
    // Minutes are not carried into hours: 3725 seconds are 62 * 60 + 5, hence "62:05". A negative
    // time counts as zero.
    EXPECT_EQ(EngineTexts::verifyingText(3725), QStringLiteral("Verifying and installing\u2026 62:05"));
    EXPECT_EQ(EngineTexts::verifyingText(-4), QStringLiteral("Verifying and installing\u2026 0:00"));
    EXPECT_EQ(EngineTexts::displayName(core::EngineKind::lato2), "ZOVI.2");
    EXPECT_EQ(EngineTexts::failureReport("Broken pack.", QString("2026.11.12"), "Sculptory dev (0)\nline"),
              "Sculptory engine install/update failed\n\nError: Broken pack.\nTarget pack: 2026.11.12\n\nSculptory dev (0)\nline");
    // An empty target pack leaves out its whole line, and the error is then followed directly by
    // the blank line and the system details.
    EXPECT_EQ(EngineTexts::failureReport("x", QString(), "s"), "Sculptory engine install/update failed\n\nError: x\n\ns");

    ModelManifest row = manifest("Hunyuan3D-2 (High detail)", {}, "Terms apply.");
    row.license = "Tencent Hunyuan";
    row.approxSizeGB = 12.4;
    row.recommendedUnifiedMemoryGB = 32;
    row.licenseFamily = core::LicenseTerritory::Family::hunyuanCommunity2024;
    // The licence name in this prompt comes from the family, not from the license field: once the
    // family is reset below, the text says only "publisher's licence" although license is still
    // set.
    EXPECT_EQ(EngineTexts::regionPromptMessage(row),
              "Hunyuan3D-2 (High detail) is covered by the Tencent Hunyuan Community License licence, which does not "
              "permit use in the European Union, and that limit covers the models you generate with it. You can change "
              "your answer any time in Settings.");
    // This prompt does use the license field, puts the note in as its own sentence, and rounds
    // 12.4 GB to 12.
    EXPECT_EQ(EngineTexts::licencePromptMessage(row),
              QStringLiteral("Hunyuan3D-2 (High detail) is distributed under the Tencent Hunyuan license by its publisher. "
                             "Terms apply. Once installed it uses \u224812 GB on your drive (engine, weights, and everything "
                             "it needs to run). Recommended memory: 32 GB."));
    EXPECT_EQ(EngineTexts::licenceAgreeTitle(row), "I agree and download");
    row.licenseFamily.reset();
    row.licenseNote.clear();
    EXPECT_TRUE(EngineTexts::regionPromptMessage(row).contains("publisher's licence, which does not permit use in certain places"));
    EXPECT_EQ(EngineTexts::licenceAgreeTitle(row), "Accept & Download");
}

// The limits are inclusive: 24 GB meets a recommendation of 24, so there is no note, and 16 GB
// meets a minimum of 16, so it is merely tight. A minimum of 17 turns the same computer into a
// danger.
TEST(EngineTexts, MemoryNote)
{
    using Level = EngineTexts::MemoryNote::Level;
    ModelManifest row;
    row.minUnifiedMemoryGB = 16;
    row.recommendedUnifiedMemoryGB = 24;
    EXPECT_EQ(EngineTexts::memoryNote(row, 24), std::nullopt);
    EXPECT_EQ(EngineTexts::memoryNote(row, 16)->level, Level::info);
    EXPECT_EQ(EngineTexts::memoryNote(row, 16)->text, "Tight on this computer's 16 GB. 24 GB is recommended for smooth runs.");
    row.minUnifiedMemoryGB = 17;
    EXPECT_EQ(EngineTexts::memoryNote(row, 16)->level, Level::danger);
    EXPECT_EQ(EngineTexts::memoryNote(row, 16)->text,
              "This computer has 16 GB. This model needs 17 GB or more, so it is not available here.");
    row.minUnifiedMemoryGB = 8;
    row.fullFeatureMemoryGB = 32;
    row.reducedFeatureNote = "Textures are smaller here.";
    // 16 GB is also below the recommended 24 here, but the shortfall against the 32 GB for full
    // features takes precedence, so the reduced-feature note replaces the "Tight on" text.
    EXPECT_EQ(EngineTexts::memoryNote(row, 16),
              (EngineTexts::MemoryNote{Level::warning, "Textures are smaller here. This computer has 16 GB."}));
}

} // namespace
} // namespace sculptory::ui::settings
