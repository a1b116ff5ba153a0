/*
 * Checks how a generation's duration is estimated from finished jobs and from the progress of the
 * current one. A typical time is drawn from the matching jobs, blended with the time the progress
 * implies, and put into a short phrase. The tests call these three steps separately with plain
 * numbers, so no job has to run.
 */
#include "generation/TimeEstimates.h"

#include <gtest/gtest.h>

namespace sculptory::generation {
namespace {

using core::GenerationPreset;
using core::JobStatus;

// The defaults describe a job that matches the usual query, so a test spells out just what sets a
// job apart.
core::GenerationJob run(double seconds, std::optional<QString> generator = QStringLiteral("gen-a"),
                        GenerationPreset preset = GenerationPreset::balanced, JobStatus status = JobStatus::completed)
{
    core::GenerationJob job;
    job.runtimeSeconds = seconds;
    job.generatorID = std::move(generator);
    job.preset = preset;
    job.status = status;
    return job;
}

TEST(TimeEstimatesTest, TypicalSecondsIsTheUpperMedianOfMatchingRuns)
{
    const QList<core::GenerationJob> three{run(100), run(300), run(200)};
    EXPECT_EQ(TimeEstimates::typicalSeconds(three, GenerationPreset::balanced, "gen-a", "gen-a"), 200);
    // Sorted, the four runs are 100, 200, 300 and 400. The entry at index 4 / 2 = 2 is 300, not
    // the mean of the middle two, which would be 250.
    const QList<core::GenerationJob> four{run(400), run(100), run(300), run(200)};
    EXPECT_EQ(TimeEstimates::typicalSeconds(four, GenerationPreset::balanced, "gen-a", "gen-a"), 300);

    const QList<core::GenerationJob> mixed{
        run(10, "gen-b"), run(20, "gen-a", GenerationPreset::fast), run(30, "gen-a", GenerationPreset::balanced,
                                                                        JobStatus::failed),
        run(50, std::nullopt), // counts as the catalogue's first generator
    };
    // Another generator, another preset, a failed run and a run without a generator leave nothing
    // to go by, and the answer is empty instead of zero.
    EXPECT_EQ(TimeEstimates::typicalSeconds(mixed, GenerationPreset::balanced, "gen-a", "gen-first"), std::nullopt);
    EXPECT_EQ(TimeEstimates::typicalSeconds(mixed, GenerationPreset::balanced, "gen-first", "gen-first"), 50);
    EXPECT_EQ(TimeEstimates::typicalSeconds(mixed, GenerationPreset::fast, "gen-a", "gen-first"), 20);
}

TEST(TimeEstimatesTest, RemainingTimeBlendsHistoryAndProgress)
{
    struct Case {
        double elapsed;
        int percent;
        std::optional<double> typical;
        std::optional<double> expected;
    };
    // Progress implies elapsed x (100 - percent) / percent: 10 s at 20 % gives 10 x 80 / 20 = 40.
    // History implies typical - elapsed: 100 - 10 = 90. At 50 % the two count equally, so 10 and
    // 90 give 50. With 200 s elapsed of a typical 100, the -100 is raised to 0.
    const Case cases[] = {
        {10, 19, std::nullopt, std::nullopt},    // too early and no history
        {10, 19, 100, 90},                       // history alone up to 19 %
        {10, 20, std::nullopt, 40},              // progress alone: 10 s for 20 %
        {10, 50, 100, 0.5 * 10 + 0.5 * 90},      // halfway: an even blend
        {200, 10, 100, 0},                       // past the typical time: never below zero
        {30, 100, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " s at " << c.percent << " %");
        const auto remaining = TimeEstimates::secondsRemaining(c.elapsed, c.percent, c.typical);
        // Checked first, so that the comparison below has a value on both sides.
        ASSERT_EQ(remaining.has_value(), c.expected.has_value());
        if (remaining) {
            EXPECT_NEAR(*remaining, *c.expected, 1e-9);
        }
    }
}

TEST(TimeEstimatesTest, RemainingPhrase)
{
    EXPECT_EQ(TimeEstimates::remainingPhrase(0), "wrapping up…");
    EXPECT_EQ(TimeEstimates::remainingPhrase(19.9), "wrapping up…");
    EXPECT_EQ(TimeEstimates::remainingPhrase(20), "under a minute left");
    EXPECT_EQ(TimeEstimates::remainingPhrase(74.9), "under a minute left");
    // From 75 s on, the time is rounded to whole minutes: 75 / 60 = 1.25 gives 1, 90 / 60 = 1.5
    // gives 2, and 149 / 60, about 2.48, gives 2 again. Below that, 20 s divides the two fixed
    // phrases.
    EXPECT_EQ(TimeEstimates::remainingPhrase(75), "≈ 1 min left");
    EXPECT_EQ(TimeEstimates::remainingPhrase(90), "≈ 2 min left");
    EXPECT_EQ(TimeEstimates::remainingPhrase(149), "≈ 2 min left");
    EXPECT_EQ(TimeEstimates::remainingPhrase(600), "≈ 10 min left");
}

} // namespace
} // namespace sculptory::generation
