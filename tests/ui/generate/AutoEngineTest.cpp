// The automatic engine choice: which engine it picks for a photo count and a memory size.

#include "ui/generate/AutoEngine.h"
#include "ui/generate/EngineCatalogue.h"

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::ui;
using AutoEngine::Candidate;
using core::EngineKind;

namespace {

// The id doubles as the display name, which is why the expected sentences below read "triposg". By
// default an engine is ready and needs 8 GB, so a case spells out just what it depends on.
Candidate engine(const char* id, EngineKind kind, bool ready = true, int need = 8)
{
    return {id, id, kind, ready, need};
}

const Candidate scan = engine("scan", EngineKind::objectCapture, true, 4);
// At 24 GB this is the one shared candidate that a 16 GB computer rules out; the cases rely on
// that gap.
const Candidate trellis = engine("trellis", EngineKind::trellis2MLX, true, 24);
const Candidate triposg = engine("triposg", EngineKind::triposG);
const Candidate hunyuan = engine("hunyuan", EngineKind::hunyuan3D);
const Candidate sf3d = engine("sf3d", EngineKind::sf3d);
// Shares its kind with the previous one, so rank cannot separate the two and their order in the
// list has to.
const Candidate sf3dLater = engine("sf3d-2", EngineKind::sf3d);

} // namespace

// Each row isolates one rule of the choice: readiness and memory remove candidates first, then the
// photo count and the engine's rank decide among the rest. Candidates are often listed with the
// expected winner last, so taking the first one would fail.
TEST(AutoEngine, Pick)
{
    struct Case {
        const char* what;
        int photos;
        QList<Candidate> candidates;
        int memoryGB;
        // Empty means that no engine should be chosen, which is a valid outcome and not an error.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"nothing ready", 1, {engine("a", EngineKind::sf3d, false)}, 64, std::nullopt},
        {"too big to fit, even alone", 1, {engine("big", EngineKind::sf3d, true, 65)}, 64, std::nullopt},
        {"equal need fits", 1, {engine("exact", EngineKind::sf3d, true, 64)}, 64, QString("exact")},
        {"8 photos: Photo Scan beats better ranks", 8, {trellis, scan}, 64, QString("scan")},
        {"7 photos: not Photo Scan", 7, {scan, sf3d}, 64, QString("sf3d")},
        // It would fail with fewer photos than it needs: no choice rather than a failing one.
        {"Photo Scan alone, too few photos", 3, {scan}, 64, std::nullopt},
        {"Photo Scan alone, enough photos", 8, {scan}, 64, QString("scan")},
        {"one photo: rank decides", 1, {hunyuan, triposg}, 64, QString("triposg")},
        {"two photos: extra-view engine", 2, {triposg, hunyuan}, 64, QString("hunyuan")},
        {"TRELLIS.2 wins with one photo", 1, {hunyuan, triposg, trellis}, 64, QString("trellis")},
        {"TRELLIS.2 wins with two photos", 2, {hunyuan, triposg, trellis}, 64, QString("trellis")},
        {"TRELLIS.2 too big: extra views by the next", 2, {hunyuan, triposg, trellis}, 16, QString("hunyuan")},
        {"same kind: catalogue order", 1, {sf3d, sf3dLater}, 64, QString("sf3d")},
        {"two photos without extra-view engines: best rank", 3, {sf3dLater, triposg}, 64, QString("triposg")},
        {"not ready never chosen", 1, {engine("setup", EngineKind::trellis2MLX, false, 8), sf3d}, 64, QString("sf3d")},
    };
    for (const Case& c : cases) {
        // The final 8 is the fewest photos Photo Scan accepts: with 8 it wins over TRELLIS.2, with
        // 7 it is passed over, and with 3 it is not chosen even when alone.
        const auto chosen = AutoEngine::pick(c.photos, c.candidates, c.memoryGB, 8);
        // Reduces the candidate to its id, keeping "no choice" as an empty optional, so both
        // outcomes go through one comparison and the row's label names the failure.
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.expected) << c.what;
    }
}

// The singular belongs to a count of exactly 1; zero takes the plural.
TEST(AutoEngine, Reason)
{
    EXPECT_EQ(AutoEngine::reason(triposg, 1), "Picks triposg for 1 photo on this computer.");
    EXPECT_EQ(AutoEngine::reason(triposg, 0), "Picks triposg for 0 photos on this computer.");
    EXPECT_EQ(AutoEngine::reason(triposg, 12), "Picks triposg for 12 photos on this computer.");
}

// The catalogue's side: listed rows, short names, readiness, needs; a count of 0 is chosen for as 1.
TEST(AutoEngine, CandidatesFromTheCatalogue)
{
    // The catalogue gets its answers from callbacks, so the test supplies them and nothing depends
    // on the engines or memory of the machine it runs on.
    EngineCatalogue catalogue;
    auto row = [](const char* id, const char* name, EngineKind kind) {
        storage::ModelManifest m;
        m.id = id;
        m.name = name;
        m.engineKind = kind;
        return m;
    };
    storage::ModelManifest developer = row("dev", "Dev (x)", EngineKind::sf3d);
    developer.developerOnly = true;
    storage::ModelManifest soon = row("soon", "Soon", EngineKind::sf3d);
    soon.comingSoon = true;
    catalogue.generators = {row("scan", "Photo Scan", EngineKind::objectCapture),
                            row("tsg", "TripoSG (Sharp geometry + texture)", EngineKind::triposG), developer, soon};
    // Captured by reference, as is the memory need below: changing the local variable changes the
    // catalogue's next answer without rebuilding it.
    bool debug = false;
    catalogue.debugMode = [&] { return debug; };
    catalogue.devEngineAvailable = [](const storage::ModelManifest&) { return false; };
    catalogue.availability = [](const storage::ModelManifest& m) {
        return m.id == "scan" ? ModelAvailability::unsupported("no") : ModelAvailability::ready();
    };
    int highDetailNeed = 12;
    catalogue.neededGB = [&](const storage::ModelManifest& m) { return m.engineKind == EngineKind::triposG ? highDetailNeed : 6; };
    catalogue.memoryGB = 16;

    // Photo Scan is unsupported yet still listed, marked not ready, while the developer and
    // coming-soon rows are left out. The short name drops the bracketed part.
    const QList<Candidate> expected{{"scan", "Photo Scan", EngineKind::objectCapture, false, 6},
                                    {"tsg", "TripoSG", EngineKind::triposG, true, 12}};
    EXPECT_EQ(AutoEngine::candidates(catalogue), expected);
    debug = true;
    // The third row is the developer one; the coming-soon row stays out even in debug mode.
    EXPECT_EQ(AutoEngine::candidates(catalogue).size(), 3) << "developer rows only in debug mode";
    debug = false;

    // Stops the test before the next line dereferences an empty choice.
    ASSERT_TRUE(AutoEngine::choose(catalogue, 0));
    EXPECT_EQ(AutoEngine::choose(catalogue, 0)->id, "tsg");
    highDetailNeed = 28; // the high-detail texture raises TripoSG's need past this computer's memory
    // Nothing is left: Photo Scan is not ready, and 28 GB exceeds the 16 GB available.
    EXPECT_EQ(AutoEngine::choose(catalogue, 1), std::nullopt);
}
