/*
 * Checks which backend a stored id resolves to, and the identity TrellisGenerationBackend takes
 * from its engine and host. The first part is a table run through BackendMigration::resolve with
 * the stored id, the debug switch and the ids on offer. The rest builds backends directly or from
 * raw strings and compares their ids and names.
 */
#include "engines/BackendMigration.h"
#include "engines/TrellisGenerationBackend.h"

#include <gtest/gtest.h>

using namespace sculptory::engines;

namespace {

TEST(BackendMigration, ResolvesTheStoredBackendId)
{
    const QStringList all{"trellis2-mlx", "trellis2", "object-capture"};
    // "trellis2" and "mock" survive only with debug on and the id on offer. Unknown, empty or
    // differently cased ids give "trellis2-mlx", which is returned even when the list is empty.
    const struct {
        const char* stored;
        bool debug;
        QStringList available;
        const char* expected;
    } cases[] = {
        {"trellis2", false, all, "trellis2-mlx"},
        {"trellis2", true, all, "trellis2"},
        {"trellis2", true, {"trellis2-mlx", "object-capture"}, "trellis2-mlx"},
        {"object-capture", false, all, "object-capture"},
        {"trellis2-mlx", false, all, "trellis2-mlx"},
        {"mock", true, all, "trellis2-mlx"},
        {"mock", true, {"mock", "trellis2-mlx"}, "mock"},
        {"mock", false, {"mock", "trellis2-mlx"}, "trellis2-mlx"},
        {"", false, all, "trellis2-mlx"},
        {"hunyuan-legacy", true, all, "trellis2-mlx"},
        {"Object-Capture", false, all, "trellis2-mlx"},
        {"retired", false, {}, "trellis2-mlx"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the rows share one expectation.
        SCOPED_TRACE(std::string(c.stored) + (c.debug ? " debug" : ""));
        EXPECT_EQ(BackendMigration::resolve(QString::fromLatin1(c.stored), c.debug, c.available),
                  QString::fromLatin1(c.expected));
    }
}

TEST(TrellisGenerationBackend, EachVariantHasItsOwnIdentity)
{
    const TrellisGenerationBackend mlx(TrellisEngine::mlx, RunnerHost{});
    EXPECT_EQ(mlx.id(), "trellis2-mlx");
    EXPECT_EQ(mlx.displayName(), "TRELLIS.2 (CPU)");
    EXPECT_TRUE(mlx.supportsPause());

    RunnerHost withGpu;
    // The device shows up in the display name, while the id holds no trace of it.
    withGpu.device = ComputeDevice::cuda;
    const TrellisGenerationBackend mps(TrellisEngine::mps, withGpu);
    EXPECT_EQ(mps.id(), "trellis2");
    EXPECT_EQ(mps.displayName(), "TRELLIS.2 (CUDA)");
    EXPECT_TRUE(mps.supportsPause());
}

TEST(TrellisGenerationBackend, IsMadeFromExactlyTwoRawValues)
{
    EXPECT_EQ(TrellisGenerationBackend::fromRaw(u"mlx")->id(), "trellis2-mlx");
    EXPECT_EQ(TrellisGenerationBackend::fromRaw(u"mps")->id(), "trellis2");
    // The match is exact: other case, an empty string or a trailing space gives no backend.
    for (const char16_t* raw : {u"MLX", u"metal", u"", u"mps "})
        EXPECT_FALSE(TrellisGenerationBackend::fromRaw(raw).has_value());
}

} // namespace
