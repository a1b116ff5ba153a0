#include "app/EngineReadiness.h"
#include "app/MemoryModeBudget.h"

#include "core/SystemMemory.h"

#include <gtest/gtest.h>

using namespace sculptory;
using State = core::BackendHealth::State;

TEST(EngineReadiness, ShortNamesDropTheNote)
{
    EXPECT_EQ(app::EngineReadiness::shortName("TripoSR (Fast draft)"), "TripoSR");
    EXPECT_EQ(app::EngineReadiness::shortName("  SF3D  (Stable Fast 3D)"), "SF3D");
    EXPECT_EQ(app::EngineReadiness::shortName(" Hi3DGen "), " Hi3DGen ") << "no bracket: used whole";
}

TEST(EngineReadiness, OnlyTrellisAsksTheBackend)
{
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
    for (const char* other : {"Efficiency", "PERFORMANCE", "balanced", "", "turbo"})
        EXPECT_EQ(app::EngineReadiness::memoryMode(other), core::MemoryMode::balanced) << other;
}

TEST(MemoryModeBudget, RoundsHalvesAwayFromZero)
{
    using app::MemoryModeBudget::detail;
    EXPECT_EQ(detail(core::MemoryMode::efficiency, 21.3),
              "Keeps most engines under about 13 GB and frees memory as it goes. A little slower.");
    EXPECT_EQ(detail(core::MemoryMode::balanced, 21.3),
              "Uses up to about 21 GB, the limit this computer recommends for graphics work.");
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
