// The video page's rules: summary and titles, the clip description the viewer follows, and the
// clip preview's arithmetic.

#include "ui/exportpanels/ClipRules.h"

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

using exporting::VideoBackgroundStyle;
using exporting::VideoLighting;
using exporting::VideoResolution;
namespace Rules = ClipPreviewRules;

// Pins the exact strings shown to the user, so a change to the separator, the × sign or the
// ellipsis fails here. One settings object is altered step by step, so each expectation depends on
// the changes above it.
TEST(ClipRules, SummaryAndTitles)
{
    exporting::VideoExportSettings settings;
    EXPECT_EQ(clipSummary(ClipFileFormat::mp4, settings), QStringLiteral("MP4 · 1080×1080 · 4s"));
    EXPECT_EQ(clipSummary(ClipFileFormat::mov, settings), QStringLiteral("MOV · 1080×1080 · 4s"))
        << "MOV picked writes a MOV on any background, and the summary says so";
    EXPECT_EQ(renderTitle(ClipFileFormat::mp4), QStringLiteral("Render Video…"));
    settings.background = VideoBackgroundStyle::transparent;
    // MP4 is still the chosen format, but a transparent background turns the file into a MOV, and
    // the summary names what is written rather than what was picked.
    EXPECT_EQ(clipSummary(ClipFileFormat::mp4, settings), QStringLiteral("MOV · 1080×1080 · 4s"));
    EXPECT_EQ(clipSummary(ClipFileFormat::mov, settings), QStringLiteral("MOV · 1080×1080 · 4s"));
    EXPECT_EQ(clipSummary(ClipFileFormat::gif, settings), QStringLiteral("GIF · 640×640 · 4s"))
        << "a GIF is written at 640 pixels at most, and the summary says the file's size";
    settings.resolution = VideoResolution::landscape1080;
    settings.seconds = 10;
    // 1920×1080 shrinks by 3 to fit 640 across, which gives 360 in height.
    EXPECT_EQ(clipSummary(ClipFileFormat::gif, settings), QStringLiteral("GIF · 640×360 · 10s"));
    settings.resolution = VideoResolution::square720;
    EXPECT_EQ(clipSummary(ClipFileFormat::gif, settings), QStringLiteral("GIF · 640×640 · 10s"));
    EXPECT_EQ(clipSummary(ClipFileFormat::mp4, settings), QStringLiteral("MOV · 720×720 · 10s"));
    EXPECT_EQ(renderTitle(ClipFileFormat::gif), QStringLiteral("Render GIF…"));
    EXPECT_EQ(clipFileFormatFromRaw(u"mov"), ClipFileFormat::mov);
    // Stored names match by exact case, and an unknown spelling gives no value instead of a
    // default.
    EXPECT_EQ(clipFileFormatFromRaw(u"MOV"), std::nullopt);

    // Each match adds 1, so the sum shows that no two presets light up for the same start value.
    int selected = 0;
    for (const StartPreset& preset : kStartPresets)
        selected += isStartSelected(preset, 0.465f);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(isStartSelected(kStartPresets[1], 0.465f));
}

TEST(ClipRules, ScrubStateFollowsTheChoices)
{
    exporting::VideoExportSettings settings;
    settings.resolution = VideoResolution::landscape1080;
    settings.lighting = VideoLighting::bright;
    viewer::VideoScrubState state = scrubState(exporting::VideoMotion::spiral, settings, QStringLiteral("/m.glb"));
    EXPECT_NEAR(state.aspect, 1920.0 / 1080.0, 1e-9);
    EXPECT_DOUBLE_EQ(state.lightingIntensity, 1.6);
    EXPECT_EQ(state.motion, viewer::VideoMotion::spiral);
    EXPECT_FALSE(state.isTransparent);
    EXPECT_FLOAT_EQ(state.background.r, 0.11f);
    EXPECT_TRUE(state.keyframes.empty());
    EXPECT_EQ(state.modelPath, QStringLiteral("/m.glb"));
    settings.background = VideoBackgroundStyle::transparent;
    state = scrubState(exporting::VideoMotion::turntable, settings, QStringLiteral("/m.glb"));
    EXPECT_TRUE(state.isTransparent);
    EXPECT_FLOAT_EQ(state.background.a, 0.0f);
}

TEST(ClipRules, PreviewArithmetic)
{
    // While playing, the fraction is elapsed time over length and wraps: 5 s of a 4 s clip is
    // 1.25, shown as 0.25. Paused, the held position 0.4 comes back whatever the elapsed time.
    EXPECT_DOUBLE_EQ(Rules::clipFraction(true, 0, 1, 4), 0.25);
    EXPECT_DOUBLE_EQ(Rules::clipFraction(true, 0, 5, 4), 0.25);
    EXPECT_DOUBLE_EQ(Rules::clipFraction(false, 0.4, 14, 4), 0.4);
    EXPECT_DOUBLE_EQ(Rules::clipFraction(true, 0, 0.5, 0.5), 0.5) << "a clip under 1 s plays as 1 s";
    EXPECT_EQ(Rules::frameIndex(0.25, 90, 1), 22);
    EXPECT_EQ(Rules::frameIndex(0.25, 0, 1), 0);
    // -0.01 × 90 is -0.9, which rounds down to -1 and wraps round to the last frame, 89.
    EXPECT_EQ(Rules::frameIndex(-0.01, 90, 1), 89);
    // Eight picks at n × 90 / 8, rounded down: 11.25 gives 11 and 78.75 gives 78. With fewer than
    // eight frames each is used once.
    EXPECT_EQ(Rules::filmstripIndices(90), (std::vector{0, 11, 22, 33, 45, 56, 67, 78}));
    EXPECT_EQ(Rules::filmstripIndices(5), (std::vector{0, 1, 2, 3, 4}));
    EXPECT_TRUE(Rules::filmstripIndices(0).empty());
    EXPECT_EQ(Rules::timeText(9.99), QStringLiteral("0:09"));
    EXPECT_EQ(Rules::timeText(20), QStringLiteral("0:20"));
    EXPECT_DOUBLE_EQ(Rules::dragPosition(-30, 200), 0);
    // 260 / 200 would be 1.3; the drag stops just short of 1.
    EXPECT_DOUBLE_EQ(Rules::dragPosition(260, 200), 0.999);
    EXPECT_DOUBLE_EQ(Rules::playheadX(0, 200), 0);
    // 0.999 × 200 is 199.8, but the playhead is held at 198 so that it stays inside the strip.
    EXPECT_DOUBLE_EQ(Rules::playheadX(0.999, 200), 198);
}

} // namespace
} // namespace sculptory::ui
