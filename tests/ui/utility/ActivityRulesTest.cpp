// The Activity window's pure rules: its height, the install and download rows' progress,
// the status lines of the job rows, the finished slices and the queue's drop offsets.

#include "ui/utility/activity/ActivityRules.h"

#include "core/GenerationJob.h"

#include <gtest/gtest.h>

namespace sculptory::ui::activity {
namespace {

// One row of the height table. The expected height is written as a sum, so each term can be
// matched to the part of the window that adds it.
struct HeightCase {
    const char* name;
    HeightInputs in;
    int expected;
};

TEST(ActivityRules, ContentHeightFollowsWhatIsShown)
{
    // The heights add up: 12 at the top (46 in a popover), 30 for the footer, then each part
    // shown. A list adds its 26 once however many rows it has, so two downloads give 12 + 30 + 136
    // + 26 = 204, while the running row adds a flat 110. A run, a download or a finished job drops
    // the 168 of the empty state; a video render does not. Designated initializers must follow the
    // order in which HeightInputs declares its fields, so queueNote comes before generating.
    const HeightCase cases[] = {
        {"empty window: base, footer and empty state", {}, 12 + 30 + 168},
        {"empty popover starts from 46", {.popover = true}, 46 + 30 + 168},
        {"a video render keeps the empty state", {.renderingVideo = true}, 12 + 30 + 78 + 168},
        {"generating without a job still counts the running row", {.generating = true}, 12 + 30 + 110},
        {"a queue note adds 42", {.queueNote = true, .generating = true}, 12 + 42 + 30 + 110},
        {"two downloads", {.downloading = 2}, 12 + 30 + 68 * 2 + 26},
        {"three queued behind a run", {.generating = true, .queued = 3}, 12 + 30 + 110 + 70 * 3 + 26},
        {"one finished job", {.finished = 1}, 12 + 30 + 70 + 26},
        {"twelve finished jobs", {.finished = 12}, 540},
        {"twenty finished jobs count 866 and clamp", {.finished = 20}, 540},
        {"a popover with one download", {.popover = true, .downloading = 1}, 46 + 30 + 68 + 26},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentHeight(c.in), c.expected);
    }
    // 866 is what more than twelve adds, before the clamp.
    EXPECT_EQ(contentHeight({.finished = 2}), 12 + 30 + 166);
    // Twelve counted rows already make 12 + 30 + 70 * 12 + 26 = 908, so a thirteenth job ends at
    // the same 540 ceiling.
    EXPECT_EQ(contentHeight({.finished = 13}) , 540);
}

TEST(ActivityRules, ContentHeightIsClampedBelow)
{
    // The smallest sum that can happen is the window with a finished job: 12 + 30 + 96 = 138;
    // the floor matters only to a made-up zero.
    EXPECT_GE(contentHeight({.finished = 1}), 120);
    // The running row replaces the empty state: 12 + 30 + 110, which is above the floor of 120.
    EXPECT_EQ(contentHeight({.generating = true}), 152);
}

struct InstallCase {
    const char* name;
    // An empty optional means the install does not have that part, which differs from 0.0: a
    // missing part is left out of the mean, while one at 0.0 pulls it down.
    std::optional<double> weights;
    std::optional<double> engine;
    double fraction;
    bool verifying;
    double bar;
    QString text;
};

TEST(ActivityRules, InstallProgressFractionAndVerifying)
{
    // Verifying needs the pack at 0.9 or more and the weights, if there are any, practically
    // complete: 0.999 passes and 0.99 does not. The 2 % floor applies to the bar alone, so the
    // text still says 0%. The percentage is cut, not rounded: 1.0 and 0.89 average 0.945 and read
    // 94%.
    const InstallCase cases[] = {
        {"weights just begun: bar at the 2 % floor", 0.0, std::nullopt, 0.0, false, 0.02, "Installing\u2026 0%"},
        {"mean of both parts", 0.5, 0.2, 0.35, false, 0.35, "Installing\u2026 35%"},
        {"weights done, pack at 0.9: verifying", 1.0, 0.9, 0.95, true, 0, "Verifying and installing\u2026"},
        {"pack at 0.89 is not yet verifying", 1.0, 0.89, 0.945, false, 0.945, "Installing\u2026 94%"},
        {"pack alone past 0.9 verifies", std::nullopt, 0.95, 0.95, true, 0, "Verifying and installing\u2026"},
        {"weights at 0.99 hold verifying back", 0.99, 0.95, 0.97, false, 0.97, "Installing\u2026 97%"},
        {"weights at 0.999 count as in", 0.999, 0.9, 0.9495, true, 0, "Verifying and installing\u2026"},
        {"pack alone at half", std::nullopt, 0.5, 0.5, false, 0.5, "Installing\u2026 50%"},
        {"weights alone at half", 0.5, std::nullopt, 0.5, false, 0.5, "Installing\u2026 50%"},
        {"neither part", std::nullopt, std::nullopt, 0.0, false, 0.02, "Installing\u2026 0%"},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallProgress progress{c.weights, c.engine};
        // The mean is floating-point arithmetic, so it is compared with a tolerance instead of
        // exactly.
        EXPECT_NEAR(progress.fraction(), c.fraction, 1e-9);
        EXPECT_EQ(progress.verifying(), c.verifying);
        const InstallRowContent content = installRowContent(progress, std::nullopt);
        EXPECT_EQ(content.indeterminate, c.verifying);
        // An indeterminate bar has no meaningful position, so the 0 in the verifying rows of the
        // table is not compared.
        if (!c.verifying) {
            EXPECT_NEAR(content.bar, c.bar, 1e-9);
        }
        EXPECT_EQ(content.text, c.text);
    }
}

TEST(ActivityRules, InstallAndDownloadTextsShowTheTimeLeftWhenKnown)
{
    // A known time replaces the word "Installing" and leaves the percentage in front: the mean of
    // 0.5 and 0.2 gives 35%.
    EXPECT_EQ(installRowContent({0.5, 0.2}, QStringLiteral("3 min 5 s left")).text, "35%, 3 min 5 s left");
    // The verifying text wins over a known time.
    EXPECT_EQ(installRowContent({std::nullopt, 0.95}, QStringLiteral("80 s left")).text, "Verifying and installing\u2026");
    EXPECT_EQ(downloadDetail(0.426, "Downloading model.safetensors", QStringLiteral("3 min 5 s left")), "42%, 3 min 5 s left");
    // Without a time the caller's own text comes back unchanged, with no percentage added.
    EXPECT_EQ(downloadDetail(0.426, "Downloading model.safetensors", std::nullopt), "Downloading model.safetensors");
    EXPECT_EQ(downloadDetail(0.999, "", QStringLiteral("1 s left")), "99%, 1 s left") << "cut toward zero";
}

TEST(ActivityRules, RunningStatusLine)
{
    using core::GenerationStage;
    using core::GenerationPreset;
    EXPECT_EQ(runningDetail(false, 48, GenerationStage::generatingStructure, GenerationPreset::balanced,
                            QStringLiteral("\u2248 4 min left")),
              "Structure 48% \u00B7 Balanced \u00B7 \u2248 4 min left");
    // Pausing also drops the stage name and moves the percentage into brackets; the preset stays.
    EXPECT_EQ(runningDetail(true, 48, GenerationStage::generatingStructure, GenerationPreset::balanced,
                            QStringLiteral("\u2248 4 min left")),
              "Paused (48%) \u00B7 Balanced") << "no time left while paused";
    // With no stage reported yet, the line says "Starting" in its place.
    EXPECT_EQ(runningDetail(false, 3, std::nullopt, GenerationPreset::fast, std::nullopt), "Starting 3% \u00B7 Fast");
    EXPECT_EQ(runningDetail(false, 35, GenerationStage::loadingModel, GenerationPreset::quality, std::nullopt),
              "Model 35% \u00B7 High Quality");
}

TEST(ActivityRules, FinishedSubtitles)
{
    // One job is changed step by step, so fields set earlier stay in force for the later checks.
    core::GenerationJob job;
    job.preset = core::GenerationPreset::quality;
    job.status = core::JobStatus::cancelled;
    EXPECT_EQ(finishedSubtitle(job), "Cancelled \u00B7 High Quality");
    job.status = core::JobStatus::failed;
    EXPECT_EQ(finishedSubtitle(job), "Failed");
    job.errorMessage = QStringLiteral("The engine ran out of memory.");
    EXPECT_EQ(finishedSubtitle(job), "The engine ran out of memory.");
    // The error message is still set here, which shows that it replaces the subtitle of a failed
    // job but not of a running or completed one.
    job.status = core::JobStatus::running;
    EXPECT_EQ(finishedSubtitle(job), "Running");
    job.status = core::JobStatus::completed;
    job.preset = core::GenerationPreset::balanced;
    // Without a runtime, a completed job shows its preset alone.
    EXPECT_EQ(finishedSubtitle(job), "Balanced");
    // 185 seconds are 3 * 60 + 5, hence "3 min 5 s".
    job.runtimeSeconds = 185;
    EXPECT_EQ(finishedSubtitle(job), "Done in 3 min 5 s \u00B7 Balanced");
}

TEST(ActivityRules, TypicalMinutesRoundHalfAway)
{
    // Seconds go in and whole minutes come out: 90 / 60 = 1.5 becomes 2, 89 / 60 is just under 1.5
    // and becomes 1, and 20 seconds become 0. An unknown time stays unknown instead of turning
    // into 0.
    EXPECT_EQ(typicalMinutes(90.0), 2);
    EXPECT_EQ(typicalMinutes(89.0), 1);
    EXPECT_EQ(typicalMinutes(20.0), 0);
    EXPECT_EQ(typicalMinutes(std::nullopt), std::nullopt);
}

TEST(ActivityRules, UpNextTitleNamesTheFirstHold)
{
    // The flags are queue paused, waiting for power and waiting for the engine move, in that order
    // of precedence. Each line clears the leading flag to reveal the next reason.
    EXPECT_EQ(upNextTitle(true, true, true), "Up next \u00B7 queue paused");
    EXPECT_EQ(upNextTitle(false, true, true), "Up next \u00B7 waits for power");
    EXPECT_EQ(upNextTitle(false, false, true), "Up next \u00B7 waits for the engine move");
    EXPECT_EQ(upNextTitle(false, false, false), "Up next");
}

TEST(ActivityRules, FinishedSlicesKeepSixAndTwelve)
{
    QList<core::GenerationJob> jobs;
    for (int i = 0; i < 20; ++i) {
        core::GenerationJob job;
        job.id = QString::number(i);
        // Indexes 0, 4, 8, 12 and 16 fail. Job 0 therefore goes to the attention slice, and the
        // finished slice begins with job 1.
        job.status = i % 4 == 0 ? core::JobStatus::failed : core::JobStatus::completed; // 5 failed, 15 completed
        jobs.append(job);
    }
    FinishedSlices slices = sliceFinished(jobs);
    EXPECT_EQ(slices.attention.size(), 5);
    // This has to stop the test on a mismatch, because first() below must not be called on an
    // empty list.
    ASSERT_EQ(slices.finished.size(), 12);
    EXPECT_EQ(slices.finished.first().id, "1") << "newest first, as the list is";
    // Cancelled jobs need attention just as failed ones do, so all twenty compete for the six
    // places and none is left for the finished slice.
    for (auto& job : jobs)
        job.status = core::JobStatus::cancelled;
    slices = sliceFinished(jobs);
    EXPECT_EQ(slices.attention.size(), 6);
    EXPECT_TRUE(slices.finished.isEmpty());
}

TEST(ActivityRules, QueueDropOffsets)
{
    const QList<QUuid> queue{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    const auto text = [&](int i) { return queue[i].toString(QUuid::WithoutBraces); };
    // A QueueMove holds the source index and an insertion offset counted while the dragged entry
    // is still in the list. Dragging down lands after the target (onto index 2 gives 3); dragging
    // up lands before it (onto index 0 gives 0).
    EXPECT_EQ(queueMove(queue, text(0), queue[2]), (QueueMove{0, 3})) << "first onto third goes to the end";
    EXPECT_EQ(queueMove(queue, text(2), queue[0]), (QueueMove{2, 0})) << "third onto first goes to the front";
    EXPECT_EQ(queueMove(queue, queue[1].toString(), queue[2]), (QueueMove{1, 3})) << "braces are accepted";
    EXPECT_EQ(queueMove(queue, text(1), queue[1]), std::nullopt) << "dropped on itself";
    // The dragged id arrives as plain text, so a payload that does not parse has to give no move
    // rather than some default index.
    EXPECT_EQ(queueMove(queue, QStringLiteral("not a uuid"), queue[1]), std::nullopt);
    EXPECT_EQ(queueMove(queue, QUuid::createUuid().toString(), queue[1]), std::nullopt) << "no longer queued";
    EXPECT_EQ(queueMove(queue, text(1), QUuid::createUuid()), std::nullopt) << "target gone";
}

TEST(ActivityRules, ProgressFillNeverUnderSixPixels)
{
    // The fill is the width times the percentage, raised to at least 6: 1 % of 200 is 2 and
    // becomes 6, while 50 % is 100 and stays. Even 0 % draws the minimum.
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 0), 6);
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 1), 6);
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 50), 100);
    EXPECT_DOUBLE_EQ(progressFillWidth(200, 100), 200);
}

} // namespace
} // namespace sculptory::ui::activity
