// The lighter engine offered after a run that ran out of memory.

#include "ui/generate/EngineCatalogue.h"
#include "ui/generate/RecoveryPlan.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sculptory;
using namespace sculptory::ui;
using RecoveryPlan::Engine;

namespace {

// The fields are id, name, needed GB and readiness. SF3D and SPAR3D need the same, so a tie can be
// tested, and TripoSR needs least but is not ready, so it must be passed over.
const Engine trellis{"trellis", "TRELLIS.2", 24, true};
const Engine sf3d{"sf3d", "SF3D", 8, true};
const Engine spar{"spar", "SPAR3D", 8, true};
const Engine tripoSR{"triposr", "TripoSR", 6, false};
// Order counts: with equal needs the earlier entry is expected, SF3D before SPAR3D. The engines
// above must stay defined before this list, which copies them during static initialisation.
const QList<Engine> catalogue{trellis, sf3d, spar, tripoSR};

} // namespace

TEST(RecoveryPlan, LighterEngine)
{
    struct Case {
        const char* what;
        std::optional<QString> than;
        qint64 failedNeed;
        std::optional<QString> message;
        std::optional<QString> expected;
    };
    // Stands for a failed engine whose need is not known: every need in the catalogue is below it,
    // so the limit rules nothing out.
    const qint64 unknown = std::numeric_limits<qint64>::max();
    // The message decides first whether memory was the cause; without that there is no offer.
    // "room" contains the letters o-o-m, so the disk case shows that OOM counts only as a word of
    // its own. After that an engine must be ready, differ from the failed one and need strictly
    // less: against 8 GB nothing is left, against 9 GB SF3D passes.
    const Case cases[] = {
        {"no message", QString("trellis"), 24, std::nullopt, std::nullopt},
        {"capitals", QString("trellis"), 24, QString("CUDA OUT OF MEMORY"), QString("sf3d")},
        {"killed by a signal", QString("trellis"), 24, QString("The engine was killed by signal 9"), QString("sf3d")},
        {"any mention of memory", QString("trellis"), 24, QString("not enough memory"), QString("sf3d")},
        {"OOM as a word", QString("trellis"), 24, QString("oom-killer stopped the engine"), QString("sf3d")},
        {"a segmentation fault", QString("trellis"), 24, QString("Segmentation fault"), std::nullopt},
        {"a full disk is not a memory failure", QString("trellis"), 24,
         QString("The disk does not have enough room"), std::nullopt},
        {"equal need is not lighter", QString("x"), 8, QString("out of memory"), std::nullopt},
        {"one GB less is", QString("x"), 9, QString("out of memory"), QString("sf3d")},
        {"the failed engine itself never", QString("sf3d"), 24, QString("out of memory"), QString("spar")},
        {"a lighter engine that is not ready never", QString("trellis"), 24, QString("memory"), QString("sf3d")},
        {"unknown engine: every ready one passes", std::nullopt, unknown, QString("memory"), QString("sf3d")},
    };
    for (const Case& c : cases) {
        const auto engine = RecoveryPlan::lighterEngine(c.than, c.failedNeed, catalogue, c.message);
        // Reduced to the id so that an absent engine and an absent expectation compare as equal
        // empty optionals.
        EXPECT_EQ(engine ? std::optional(engine->id) : std::nullopt, c.expected) << c.what;
    }
}

// The failure stage's inputs: Photo Scan never offered, names shortened, the failed engine's
// need from the catalogue, the job's own message first.
TEST(RecoveryPlan, SuggestionGathersItsInputsFromTheCatalogue)
{
    // Sets just the fields this test depends on. Readiness and memory come from the catalogue's
    // callbacks, not from the row.
    auto row = [](const char* id, const char* name, core::EngineKind kind) {
        storage::ModelManifest m;
        m.id = id;
        m.name = name;
        m.engineKind = kind;
        return m;
    };
    EngineCatalogue engines;
    engines.generators = {row("scan", "Photo Scan", core::EngineKind::objectCapture),
                          row("trellis", "TRELLIS.2 (Balanced)", core::EngineKind::trellis2MLX),
                          row("sf3d", "SF3D (Fast and textured)", core::EngineKind::sf3d),
                          row("plain", " Plain ", core::EngineKind::tripoSR)};
    engines.availability = [](const storage::ModelManifest&) { return ModelAvailability::ready(); };
    // Photo Scan gets the smallest need on purpose: it would be the lightest choice if it were not
    // excluded. " Plain " at 10 GB is also below the failed 24, but SF3D at 8 is lighter.
    engines.neededGB = [](const storage::ModelManifest& m) {
        return m.id == "scan" ? 1 : m.id == "trellis" ? 24 : m.id == "sf3d" ? 8 : 10;
    };
    engines.debugMode = [] { return false; };
    engines.devEngineAvailable = [](const storage::ModelManifest&) { return false; };

    core::GenerationJob job;
    job.generatorID = "trellis";
    // The job carries no message of its own yet, so the text passed in is the one examined.
    auto suggested = RecoveryPlan::suggestion(engines, job, "The engine ran out of memory.");
    ASSERT_TRUE(suggested);
    EXPECT_EQ(*suggested, (Engine{"sf3d", "SF3D", 8, true})) << "Photo Scan is never suggested";

    // The text passed in does speak of memory, so an empty result proves that it was not consulted
    // once the job had its own message.
    job.errorMessage = "Segmentation fault";
    EXPECT_EQ(RecoveryPlan::suggestion(engines, job, "out of memory"), std::nullopt) << "the job's message counts first";

    job.errorMessage.reset();
    // This id is not in the catalogue, so there is no need to compare with and the 30 GB engines
    // pass as well. " Plain " at 2 GB is expected although it stands last, because the lightest
    // wins over list order.
    job.generatorID = "gone";
    engines.neededGB = [](const storage::ModelManifest& m) { return m.id == "plain" ? 2 : 30; };
    suggested = RecoveryPlan::suggestion(engines, job, "killed");
    ASSERT_TRUE(suggested);
    EXPECT_EQ(suggested->name, " Plain ") << "a name without a bracket is offered unchanged";
}
