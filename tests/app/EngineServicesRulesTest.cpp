/*
 * Holds the rules behind the app's engine and memory texts: how an engine is named and reported,
 * how a text becomes a memory mode, how a memory budget is worded, and how free and total memory
 * are read. The tests call static functions with plain values and compare the answers, so no
 * engine has to be installed. The memory probe reads a made-up meminfo from a temporary folder and
 * then, once, the real figures of the computer running the test.
 */
#include "app/EngineReadiness.h"
#include "app/MemoryModeBudget.h"
#include "app/system/MemoryProbe.h"

#include "core/SystemMemory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sculptory;
using State = core::BackendHealth::State;

TEST(EngineReadiness, ShortNamesDropTheNote)
{
    EXPECT_EQ(app::EngineReadiness::shortName("TripoSR (Fast draft)"), "TripoSR");
    EXPECT_EQ(app::EngineReadiness::shortName("  SF3D  (Stable Fast 3D)"), "SF3D");
    // Only a name with a bracket is trimmed: "  SF3D  (" above loses its spaces on both sides,
    // while this one comes back with its own.
    EXPECT_EQ(app::EngineReadiness::shortName(" Hi3DGen "), " Hi3DGen ") << "no bracket: used whole";
}

TEST(EngineReadiness, OnlyTrellisAsksTheBackend)
{
    // Neither backend state is ready, so a ready answer below must come from the installed flag.
    // For trellis that flag counts only while the backend is unavailable: a degraded backend is
    // passed on even with installed false.
    const core::BackendHealth checking{State::unavailable, "Checking\u2026"};
    const core::BackendHealth degraded{State::degraded, "Model folder looks incomplete"};
    const QString missing = "X isn't installed yet. Install it in Settings \u203A Engines.";
    struct Case {
        const char* name;
        core::EngineKind kind;
        bool installed;
        core::BackendHealth runtime;
        core::BackendHealth expected;
    } cases[] = {
        {"trellis unavailable, not installed", core::EngineKind::trellis2MLX, false, checking, {State::unavailable, missing}},
        {"trellis unavailable, installed", core::EngineKind::trellis2MLX, true, checking, checking},
        {"trellis degraded passes through", core::EngineKind::trellis2MLX, false, degraded, degraded},
        {"other engine installed", core::EngineKind::triposG, true, checking, {State::ready, "X ready"}},
        {"other engine missing", core::EngineKind::sf3d, false, degraded, {State::unavailable, missing}},
        {"photo scan ready", core::EngineKind::objectCapture, true, checking, {State::ready, "X ready"}},
        {"photo scan without colmap", core::EngineKind::objectCapture, false, checking,
         {State::unavailable, "X needs COLMAP, which is not installed on this computer."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::EngineReadiness::forGenerator(c.kind, c.installed, c.runtime, "X"), c.expected);
    }
}

TEST(EngineReadiness, OnlyExactTextsPickAMemoryMode)
{
    EXPECT_EQ(app::EngineReadiness::memoryMode("efficiency"), core::MemoryMode::efficiency);
    EXPECT_EQ(app::EngineReadiness::memoryMode("performance"), core::MemoryMode::performance);
    // Matching is exact, case included, and whatever is not recognised falls back to balanced, the
    // empty text too.
    for (const char* other : {"Efficiency", "PERFORMANCE", "balanced", "", "turbo"})
        EXPECT_EQ(app::EngineReadiness::memoryMode(other), core::MemoryMode::balanced) << other;
}

TEST(MemoryModeBudget, RoundsHalvesAwayFromZero)
{
    using app::MemoryModeBudget::detail;
    // A share of 0.6 fits both efficiency texts: 21.3 gives 12.78, shown as 13, and 12.5 gives
    // 7.5, shown as 8.
    EXPECT_EQ(detail(core::MemoryMode::efficiency, 21.3),
              "Keeps most engines under about 13 GB and frees memory as it goes. A little slower.");
    EXPECT_EQ(detail(core::MemoryMode::balanced, 21.3),
              "Uses up to about 21 GB, the limit this computer recommends for graphics work.");
    // 12.5 is an exact tie, and this is the check that tells the rounding modes apart: rounding
    // halves to even would show 12.
    EXPECT_EQ(detail(core::MemoryMode::balanced, 12.5),
              "Uses up to about 13 GB, the limit this computer recommends for graphics work.");
    EXPECT_EQ(detail(core::MemoryMode::efficiency, 12.5),
              "Keeps most engines under about 8 GB and frees memory as it goes. A little slower.");
    EXPECT_TRUE(detail(core::MemoryMode::balanced, 2048.0).contains("about 2048 GB")) << "no grouping separators";
    EXPECT_EQ(detail(core::MemoryMode::performance, 8),
              "Fastest. Can go past that limit, so other apps may slow down while generating.");
}

TEST(MemoryModeBudget, RecommendsThreeQuartersOfPhysicalMemory)
{
    EXPECT_DOUBLE_EQ(app::MemoryModeBudget::recommendedGB(), core::physicalMemoryGB() * 0.75);
}

// What the Generate checks read as free: MemAvailable, else all of MemTotal, else nothing.
TEST(MemoryProbe, ReadsAvailableMemoryFromMeminfo)
{
    // The file counts in kB and the probe answers in units of 1048576 kB, so 25165824 becomes 24
    // and 33554432 becomes 32. Without MemAvailable the answer is the total, 8, and not the 2 that
    // MemFree would give.
    struct Case {
        const char* name;
        const char* meminfo; // none: no meminfo at all
        double available;
        double total;
    } cases[] = {
        {"both lines", "MemTotal:       33554432 kB\nMemFree:         1048576 kB\nMemAvailable:   25165824 kB\n", 24.0, 32.0},
        {"no MemAvailable (old kernels)", "MemTotal:        8388608 kB\nMemFree:         2097152 kB\n", 8.0, 8.0},
        {"unreadable lines", "MemTotal: lots\nMemAvailable: some\n", 0.0, 0.0},
        {"no meminfo", nullptr, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the last one can't find a meminfo written before it.
        sculptory::testing::TempDir root;
        if (c.meminfo)
            root.writeFile("meminfo", c.meminfo);
        EXPECT_DOUBLE_EQ(app::MemoryProbe::availableGB(root.path()), c.available);
        EXPECT_DOUBLE_EQ(app::MemoryProbe::totalGB(root.path()), c.total);
    }
    // This computer: something free, and never more than there is.
    const double available = app::MemoryProbe::availableGB();
    EXPECT_GT(available, 0.0);
    EXPECT_LE(available, app::MemoryProbe::totalGB());
}
