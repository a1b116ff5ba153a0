/*
 * Checks what the app says about an engine's availability and which engine it picks by itself.
 * decideAvailability takes a set of plain facts and answers with the first step that applies, so
 * the table of cases holds the order of the steps as much as the answers. Further tests cover the
 * status text made from such an answer and the equality that the table's comparisons rest on. The
 * automatic pick is separate: it works from a list of candidates, a photo count and the computer's
 * memory.
 */
#include "app/AutoEnginePick.h"
#include "app/ModelAvailability.h"

#include <gtest/gtest.h>

#include <functional>

namespace sculptory::app {
namespace {

using storage::ModelInstallState;
using Facts = AvailabilityFacts;

// A released generator with one dependency, nothing downloaded, an engine pack with a known
// release, on a computer with plenty of memory.
Facts base()
{
    // Facts not set here keep their defaults, and the cases lean on those: runnerPresent has to
    // start out true, for instance, or the unchanged facts would give notOnLinux instead of
    // notDownloaded.
    Facts f;
    // Twice the minimum, so memory plays no part unless a case changes one of the two figures.
    f.physicalGB = 32;
    f.minimumGB = 16;
    Facts::Item missing;
    missing.state = ModelInstallState::notInstalled();
    // The order matters to the cases: item 0 is the generator itself and item 1 its dependency.
    f.items = {missing, missing};
    f.hasInstaller = true;
    f.releaseKnown = true;
    return f;
}

// Marks the items as installed but leaves fullyInstalled alone. The decision then gets past the
// missing weights and has to look at the engine pack, instead of ending at ready.
void weightsInstalled(Facts& f)
{
    for (Facts::Item& item : f.items)
        item.state = ModelInstallState::installed(10);
}

// Rows that set facts for two steps at once prove which step wins, and they are the ones to fail
// when steps change places. With physicalGB 4 against a minimum of 16, memory alone would refuse,
// but an unconfirmed licence family is set as well and the territory answer comes first. A new
// step needs such a row against each neighbour it could be confused with.
TEST(ModelAvailability, FirstStepThatApplies)
{
    using Family = core::LicenseTerritory::Family;
    // The developer facts open different gates. debugMode lifts developerOnly but not comingSoon,
    // so all three together still give comingSoon. A developer setup does lift comingSoon, yet it
    // covers only the generator's own weights: the dependency is still missing, and the answer is
    // notDownloaded.
    const struct {
        const char* name;
        // unofferedReason is set in several rows because its effect depends on the step reached.
        // It replaces notDownloaded when weights are missing and needsEngine when only the pack
        // is, but a download under way or a missing GPU is reported ahead of it.
        std::function<void(Facts&)> change;
        // Compared together with its payload, so the sentences and their figures are part of the
        // rule. 15 GB against a minimum of 16 must name both numbers, while exactly 16 is enough.
        ModelAvailability expected;
    } cases[] = {
        {"nothing downloaded", [](Facts&) {}, ModelAvailability::notDownloaded()},
        // 1. hidden
        {"developer only", [](Facts& f) { f.developerOnly = true; f.fullyInstalled = true; }, ModelAvailability::comingSoon()},
        {"developer only in debug mode", [](Facts& f) { f.developerOnly = true; f.debugMode = true; },
         ModelAvailability::notDownloaded()},
        {"developer only and announced, debug mode, no developer setup",
         [](Facts& f) { f.developerOnly = f.comingSoon = f.debugMode = true; }, ModelAvailability::comingSoon()},
        {"announced", [](Facts& f) { f.comingSoon = true; }, ModelAvailability::comingSoon()},
        {"announced with a developer setup",
         [](Facts& f) { f.comingSoon = true; f.developerSetup = true; f.items[0].developerSetup = true; },
         ModelAvailability::notDownloaded()},
        {"hidden wins over the territory",
         [](Facts& f) { f.comingSoon = true; f.licenseFamily = Family::hunyuanFlashVDM; }, ModelAvailability::comingSoon()},
        // 1b. no runner script: nothing else matters, not even a complete install
        {"no runner script", [](Facts& f) { f.runnerPresent = false; f.fullyInstalled = true; },
         ModelAvailability::notOnLinux()},
        {"no runner script before the territory",
         [](Facts& f) { f.runnerPresent = false; f.licenseFamily = Family::hunyuanFlashVDM; }, ModelAvailability::notOnLinux()},
        // 1c. a CUDA-only engine without an NVIDIA GPU: said instead of its weights or pack,
        // also for a developer's setup, which stands in for both
        {"no GPU, nothing downloaded, no pack to be had",
         [](Facts& f) { f.lacksNeededGpu = true; f.unofferedReason = "No CPU engine pack is published."; },
         ModelAvailability::unsupported("Needs an NVIDIA GPU, which this computer does not have.")},
        {"no GPU, a developer's setup",
         [](Facts& f) { f.lacksNeededGpu = f.developerSetup = f.items[0].developerSetup = true; },
         ModelAvailability::unsupported("Needs an NVIDIA GPU, which this computer does not have.")},
        {"no GPU before the territory",
         [](Facts& f) { f.lacksNeededGpu = true; f.licenseFamily = Family::hunyuanFlashVDM; },
         ModelAvailability::unsupported("Needs an NVIDIA GPU, which this computer does not have.")},
        {"announced and without a runner stays announced",
         [](Facts& f) { f.comingSoon = true; f.runnerPresent = false; }, ModelAvailability::comingSoon()},
        {"Photo Scan needs no runner script",
         [](Facts& f) { f.isPhotoScan = true; f.photoScanSupported = true; f.runnerPresent = false; },
         ModelAvailability::ready()},
        // 2. territory
        {"community licence", [](Facts& f) { f.licenseFamily = Family::hunyuanCommunity2024; },
         ModelAvailability::restrictedHere("Not available where you are. Its licence excludes European Union.")},
        {"flash licence", [](Facts& f) { f.licenseFamily = Family::hunyuanFlashVDM; },
         ModelAvailability::restrictedHere("Not available where you are. Its licence excludes EU, UK, South Korea.")},
        {"territory confirmed",
         [](Facts& f) { f.licenseFamily = Family::hunyuanFlashVDM; f.familyConfirmed = true; f.fullyInstalled = true; },
         ModelAvailability::ready()},
        {"territory before memory", [](Facts& f) { f.licenseFamily = Family::hunyuanFlashVDM; f.physicalGB = 4; },
         ModelAvailability::restrictedHere("Not available where you are. Its licence excludes EU, UK, South Korea.")},
        // 3. Photo Scan
        {"Photo Scan without its tools", [](Facts& f) { f.isPhotoScan = true; f.minimumGB = 0; },
         ModelAvailability::unsupported("This computer can't run Photo Scan: COLMAP is not installed. The AI models still work.")},
        {"Photo Scan without its tools, memory met", [](Facts& f) { f.isPhotoScan = true; f.physicalGB = 64; },
         ModelAvailability::unsupported("This computer can't run Photo Scan: COLMAP is not installed. The AI models still work.")},
        {"Photo Scan with its tools needs no download",
         [](Facts& f) { f.isPhotoScan = true; f.photoScanSupported = true; f.physicalGB = 1; }, ModelAvailability::ready()},
        // 4. memory
        {"one GB short", [](Facts& f) { f.physicalGB = 15; },
         ModelAvailability::insufficientMemory("Needs 16 GB of memory. This computer has 15 GB.")},
        {"exactly the minimum", [](Facts& f) { f.physicalGB = 16; f.fullyInstalled = true; }, ModelAvailability::ready()},
        // 5. installed
        {"fully installed", [](Facts& f) { f.fullyInstalled = true; f.items[0].state = ModelInstallState::failed("x"); },
         ModelAvailability::ready()},
        // 6. downloads
        {"dependency downloading while the generator failed",
         [](Facts& f) {
             // The failure stands first in the list, but a download in either item outranks it. A
             // failure is reported only when nothing is downloading.
             f.items[0].state = ModelInstallState::failed("Broken");
             // The text passed here is dropped; what is shown beside the 0.4 comes from the item's
             // timeLeft.
             f.items[1].state = ModelInstallState::downloading(0.4, "detail is not shown");
             f.items[1].timeLeft = QStringLiteral("5 min left");
         },
         ModelAvailability::downloading(0.4, QStringLiteral("5 min left"))},
        {"first download wins",
         [](Facts& f) {
             // Progress is not added up or averaged: the first downloading item in list order
             // supplies it, 0.1 here, even though the second is further on.
             f.items[0].state = ModelInstallState::downloading(0.1, {});
             f.items[1].state = ModelInstallState::downloading(0.9, {});
         },
         ModelAvailability::downloading(0.1)},
        {"dependency failed", [](Facts& f) { f.items[1].state = ModelInstallState::failed(""); }, ModelAvailability::failed("")},
        // 7. pack installing, being checked, failed its check
        {"weights missing while the pack installs", [](Facts& f) { f.packInstalling = true; }, ModelAvailability::settingUpEngine()},
        {"pack being checked", [](Facts& f) { weightsInstalled(f); f.packInstalled = f.packChecking = true; },
         ModelAvailability::settingUpEngine()},
        {"pack failed its check",
         [](Facts& f) { weightsInstalled(f); f.packInstalled = true; f.packCheckFailure = QStringLiteral("exit 4: boom"); },
         ModelAvailability::engineCheckFailed("exit 4: boom")},
        {"a failed check is shown before missing weights",
         [](Facts& f) { f.packInstalled = true; f.packCheckFailure = QStringLiteral("exit 5"); },
         ModelAvailability::engineCheckFailed("exit 5")},
        // 8. missing weights
        {"dependency missing", [](Facts& f) { f.items[0].state = ModelInstallState::installed(1); }, ModelAvailability::notDownloaded()},
        {"developer setup of each item counts as present",
         [](Facts& f) { f.items[0].developerSetup = true; f.items[1].state = ModelInstallState::installed(1); },
         ModelAvailability::needsEngine()},
        {"developer setup of the generator does not cover a dependency",
         [](Facts& f) { f.developerSetup = f.items[0].developerSetup = true; }, ModelAvailability::notDownloaded()},
        {"a Photo Scan item without its tools is missing",
         [](Facts& f) { weightsInstalled(f); f.items[1].isPhotoScan = true; }, ModelAvailability::notDownloaded()},
        {"missing weights that cannot be fetched are not offered",
         [](Facts& f) { f.unofferedReason = QStringLiteral("DINOv3 has no source."); },
         ModelAvailability::notOffered("DINOv3 has no source.")},
        {"a download under way is shown even when something else has no source",
         [](Facts& f) { f.items[0].state = ModelInstallState::downloading(0.2, {}); f.unofferedReason = QStringLiteral("x"); },
         ModelAvailability::downloading(0.2)},
        // 9. engine pack
        {"weights in place, pack with a release", [](Facts& f) { weightsInstalled(f); }, ModelAvailability::needsEngine()},
        {"weights in place, no release known", [](Facts& f) { weightsInstalled(f); f.releaseKnown = false; },
         ModelAvailability::settingUpEngine()},
        {"weights in place, pack present but not ready", [](Facts& f) { weightsInstalled(f); f.packInstalled = true; },
         ModelAvailability::settingUpEngine()},
        {"weights in place, no pack for this engine", [](Facts& f) { weightsInstalled(f); f.hasInstaller = false; },
         ModelAvailability::settingUpEngine()},
        {"weights in place, the pack can be had neither way",
         [](Facts& f) { weightsInstalled(f); f.unofferedReason = QStringLiteral("No CPU engine pack."); },
         ModelAvailability::notOffered("No CPU engine pack.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since the change edits the facts in place and would otherwise
        // carry over into the next row.
        Facts facts = base();
        c.change(facts);
        // For rows with the weights in place and nothing else decided, needsEngine takes an
        // installer, a known release and no pack installed yet. Without any one of these the
        // answer is settingUpEngine, and an unofferedReason turns it into notOffered.
        EXPECT_EQ(decideAvailability(facts), c.expected);
    }
}

TEST(ModelAvailability, StatusText)
{
    const struct {
        ModelAvailability availability;
        // Ready has no text at all, which is not the same as an empty one. Progress is cut off
        // rather than rounded, so 0.999 reads 99% and an unfinished download doesn't claim 100%.
        // NaN has to be caught before it becomes a whole number, as C++ leaves that conversion
        // undefined; it reads 0%. A failure without a message gets a general sentence, while one
        // with a message is shown word for word.
        std::optional<QString> text;
    } cases[] = {
        {ModelAvailability::ready(), std::nullopt},
        {ModelAvailability::downloading(0.5), "Downloading 50%"},
        {ModelAvailability::downloading(0.999, "3 min left"), "Downloading 99%, 3 min left"},
        {ModelAvailability::downloading(std::nan("")), "Downloading 0%"},
        {ModelAvailability::failed(""), "Download needs attention"},
        {ModelAvailability::failed("The hub refused"), "The hub refused"},
        {ModelAvailability::settingUpEngine(), "Setting up the engine\u2026"},
        {ModelAvailability::needsEngine(), "Downloaded. Its engine still needs installing."},
        {ModelAvailability::notDownloaded(), "Not downloaded"},
        {ModelAvailability::comingSoon(), "Coming soon"},
        {ModelAvailability::insufficientMemory("Needs 16 GB."), "Needs 16 GB."},
        {ModelAvailability::unsupported("No."), "No."},
        {ModelAvailability::restrictedHere("Not here."), "Not here."},
        {ModelAvailability::notOnLinux(), "Not available on Linux yet"},
        {ModelAvailability::notOffered("No source."), "No source."},
        {ModelAvailability::engineCheckFailed("exit 4"), "Its engine failed its check: exit 4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.availability.statusText(), c.text);
}

// The decision table is only as strict as this comparison: if equality looked at the kind alone, a
// row expecting one sentence would pass with another.
TEST(ModelAvailability, EqualityComparesPayloads)
{
    EXPECT_EQ(ModelAvailability::downloading(0.5), ModelAvailability::downloading(0.5));
    // The progress is the same on both sides, so the time left alone has to make them differ.
    EXPECT_NE(ModelAvailability::downloading(0.5), ModelAvailability::downloading(0.5, "1 min left"));
    EXPECT_NE(ModelAvailability::downloading(0.5), ModelAvailability::downloading(0.25));
    EXPECT_NE(ModelAvailability::failed("a"), ModelAvailability::failed("b"));
    // Both carry the same text, so here only the kind can tell them apart.
    EXPECT_NE(ModelAvailability::unsupported("a"), ModelAvailability::restrictedHere("a"));
}

TEST(AutoEnginePick, ReadyEnginesThatFit)
{
    using AutoEnginePick::Candidate;
    // The last two values are whether the engine is ready and how many GB of memory it needs.
    const Candidate scan{"scan", "Photo Scan", core::EngineKind::objectCapture, true, 8};
    const Candidate trellis{"trellis", "TRELLIS.2", core::EngineKind::trellis2MLX, true, 24};
    const Candidate triposr{"triposr", "TripoSR", core::EngineKind::tripoSR, true, 8};
    const Candidate sf3d{"sf3d", "SF3D", core::EngineKind::sf3d, false, 8};
    const QList<Candidate> all{scan, trellis, triposr, sf3d};
    // The arguments are the number of photos, the candidates and the computer's memory in GB.
    // Photo Scan is listed first and is ready, but one photo is too few for it.
    EXPECT_EQ(AutoEnginePick::pick(1, all, 32), trellis);
    // 24 GB doesn't fit into 16, so the choice moves on to TripoSR, which needs 8.
    EXPECT_EQ(AutoEnginePick::pick(1, all, 16), triposr) << "TRELLIS.2 needs more than this computer has";
    EXPECT_EQ(AutoEnginePick::pick(8, all, 32), scan);
    // One photo below the limit: 8 photos choose Photo Scan above, 7 still go to TRELLIS.2.
    EXPECT_EQ(AutoEnginePick::pick(7, all, 32), trellis);
    EXPECT_EQ(AutoEnginePick::pick(1, {scan}, 32), std::nullopt) << "Photo Scan needs 8 photos, even alone";
    // SF3D would fit into the memory but is not ready, and an engine that isn't ready is not
    // picked even when it is the only candidate.
    EXPECT_EQ(AutoEnginePick::pick(1, {sf3d}, 32), std::nullopt);
}

} // namespace
} // namespace sculptory::app
