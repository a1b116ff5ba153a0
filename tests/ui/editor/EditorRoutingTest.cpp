// Which stage the editor shows and the backdrop's mood, by phase, viewed job and composer.

#include "ui/editor/EditorRouting.h"

#include <gtest/gtest.h>

namespace sculptory::ui::editor {
namespace {

using generation::GenerationPhase;
using Stage = EditorRoute::Stage;

// The id doubles as the display name. Without a third argument the job has no error message, so a
// message in the route must then come from the phase or a built-in text.
core::GenerationJob job(const QString& id, core::JobStatus status, std::optional<QString> error = std::nullopt)
{
    core::GenerationJob j;
    j.id = id;
    j.name = id;
    j.status = status;
    j.errorMessage = std::move(error);
    return j;
}

// Stage and mood come from two separate functions fed the same input, so a change to the
// precedence in one of them has to be matched in the other or a row here fails.
TEST(EditorRoutingTest, RoutesAndMoodsByState)
{
    // Rows fill the input by position: phase, viewed job, the generation's own job, composer open,
    // photo loaded. Swapping the two flags would still compile.
    struct Case {
        const char* name;
        EditorRouteInput input;
        Stage stage;
        AmbientMood mood;
    };
    const auto running = job("run", core::JobStatus::running);
    // The rows fix the precedence. A viewed job outranks the phase, and an open composer outranks
    // a running generation if a photo is there. Without the photo the stage falls back to
    // progress, yet the mood stays idle, so the mood follows the composer flag alone in that row.
    const std::vector<Case> cases{
        {"idle, nothing loaded", {GenerationPhase::idle(), {}, {}, false, false}, Stage::emptyDrop, AmbientMood::idle},
        {"idle with a photo", {GenerationPhase::idle(), {}, {}, false, true}, Stage::setup, AmbientMood::idle},
        {"generating", {GenerationPhase::generating(), {}, running, false, true}, Stage::progress, AmbientMood::generating},
        {"generating with the composer", {GenerationPhase::generating(), {}, running, true, true}, Stage::setup,
         AmbientMood::idle},
        {"generating, composer open without a photo", {GenerationPhase::generating(), {}, running, true, false},
         Stage::progress, AmbientMood::idle},
        {"finished", {GenerationPhase::finished(), {}, job("done", core::JobStatus::completed), false, false},
         Stage::result, AmbientMood::success},
        {"finished without a job", {GenerationPhase::finished(), {}, {}, false, false}, Stage::nothing,
         AmbientMood::success},
        {"finished with the composer", {GenerationPhase::finished(), {}, {}, true, true}, Stage::setup, AmbientMood::idle},
        {"cancelled", {GenerationPhase::cancelled(), {}, running, false, true}, Stage::failure, AmbientMood::idle},
        {"failed", {GenerationPhase::failed("boom"), {}, running, false, true}, Stage::failure, AmbientMood::failure},
        {"a viewed failure beats a running generation",
         {GenerationPhase::generating(), job("old", core::JobStatus::failed), running, false, true}, Stage::failure,
         AmbientMood::failure},
        {"a viewed completed job", {GenerationPhase::idle(), job("old", core::JobStatus::completed), {}, false, true},
         Stage::result, AmbientMood::success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(route(c.input).stage, c.stage);
        EXPECT_EQ(ambientMood(c.input), c.mood);
    }
}

TEST(EditorRoutingTest, FailureStagesCarryTheirMessageAndActions)
{
    // A cancelled job without an error message gets the stock sentence and is not marked failed.
    // Edit and retry need a job to act on, and here there is one.
    const auto cancelledViewed = route({GenerationPhase::idle(), job("a", core::JobStatus::cancelled), {}, false, false});
    EXPECT_FALSE(cancelledViewed.failed);
    EXPECT_EQ(cancelledViewed.message, "No output was produced.");
    EXPECT_TRUE(cancelledViewed.offersEdit && cancelledViewed.offersRetry);
    EXPECT_FALSE(cancelledViewed.offersFallback);

    // The job's own error text is shown instead of the stock sentence.
    const auto failedViewed =
        route({GenerationPhase::idle(), job("b", core::JobStatus::failed, QStringLiteral("Out of disk")), {}, false, false});
    EXPECT_TRUE(failedViewed.failed);
    EXPECT_EQ(failedViewed.message, "Out of disk");
    EXPECT_TRUE(failedViewed.offersFallback);

    // With neither a viewed job nor a current one, no action is offered.
    const auto stopped = route({GenerationPhase::cancelled(), {}, {}, false, false});
    EXPECT_EQ(stopped.message, "No output was produced. The partial job folder stays in your workspace.");
    EXPECT_FALSE(stopped.offersEdit || stopped.offersRetry || stopped.offersFallback);

    // Job "c" has no message, so "Engine crashed" can come only from the phase.
    const auto failed = route({GenerationPhase::failed("Engine crashed"), {}, job("c", core::JobStatus::failed), false, false});
    EXPECT_EQ(failed.message, "Engine crashed");
    EXPECT_TRUE(failed.offersEdit && failed.offersRetry && failed.offersFallback);
    // Both routes are at the failure stage, so the key must depend on more than the stage.
    EXPECT_NE(routeKey(failed), routeKey(stopped));
}

} // namespace
} // namespace sculptory::ui::editor
