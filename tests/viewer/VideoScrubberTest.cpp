/*
 * Tests the scrubber's clock, labels and filmstrip without a viewport, passing null as controller
 * and fake or empty frame sources. The filmstrip tests count requests and mark frames with the
 * start angle, so that a late result can be told from the newest one. They use a path motion,
 * which does not start playing by itself and needs two keyframes for frames to exist. The playback
 * tests use turntable and orbit, which start on their own.
 */
#include "ViewerFixtures.h"

#include "viewer/VideoScrubber.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

using namespace sculptory;
using namespace sculptory::viewer;
namespace helpers = sculptory::testing;

namespace {

// Frames marked with the clip's start angle; the first render is slow, later ones quick.
struct SlowFirstFrames {
    // Shared and atomic, because renders overlap and one may still be running when the test that
    // owns this struct has ended.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    VideoScrubber::FrameSource source() const
    {
        // The lambda takes its own copy of the pointer instead of `this`, so it stays valid after
        // the struct is gone.
        auto counter = calls;
        return [counter](const VideoScrubState& state) {
            const int call = ++*counter;
            // 400 ms against 20 ms makes the first request finish after the second, the order that
            // the filmstrip has to cope with.
            QThread::msleep(call == 1 ? 400 : 20);
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(state.startAngle * 100) % 360, 200, 200));
            // The text travels with copies of the image, so a test can read from a thumbnail which
            // request produced it.
            image.setText(QStringLiteral("angle"), QString::number(state.startAngle));
            return std::vector<QImage>(9, image);
        };
    }
};

} // namespace

TEST(VideoScrubber, FilmstripTakesOnlyTheNewestRequestsFrames)
{
    SlowFirstFrames frames;
    VideoScrubState state;
    state.motion = VideoMotion::path; // stays idle
    state.keyframes = {QMatrix4x4(), QMatrix4x4()};
    VideoScrubber scrubber(state, nullptr, frames.source());
    scrubber.appear();
    state.startAngle = 1.5f;
    scrubber.setState(state); // a second render, quicker than the first
    // Both renders have started and the quick one has delivered, while the slow one is normally
    // still asleep.
    ASSERT_TRUE(helpers::waitFor([&] { return *frames.calls == 2 && !scrubber.thumbnails().empty(); }));
    // 600 ms outlasts the 400 ms render, so an outdated result would have replaced the thumbnails
    // by now.
    helpers::waitFor([] { return false; }, 600); // the slow first render finishes now
    ASSERT_EQ(scrubber.thumbnails().size(), 9u);
    EXPECT_EQ(scrubber.thumbnails().front().text(QStringLiteral("angle")), QStringLiteral("1.5"));
}

TEST(VideoScrubber, FilmstripReloadsOnlyWhenItsFramesChange)
{
    SlowFirstFrames frames;
    VideoScrubState state;
    state.motion = VideoMotion::path;
    state.keyframes = {QMatrix4x4(), QMatrix4x4()};
    VideoScrubber scrubber(state, nullptr, frames.source());
    scrubber.appear();
    // Requests are counted when they start, so these checks need not wait for a render.
    EXPECT_EQ(scrubber.filmstripRequests(), 1);
    state.lightingIntensity = 0.5;
    state.background = {1, 0, 0, 1};
    state.aspect = 16.0 / 9.0;
    scrubber.setState(state);
    EXPECT_EQ(scrubber.filmstripRequests(), 1) << "lighting, background and aspect do not change the frames";
    state.turns = 2;
    scrubber.setState(state);
    EXPECT_EQ(scrubber.filmstripRequests(), 2);
    state.keyframes.push_back(QMatrix4x4());
    scrubber.setState(state);
    EXPECT_EQ(scrubber.filmstripRequests(), 3);
    // The strip is emptied at once, while earlier renders may still be under way. The wait below
    // gives them time to finish and be discarded.
    state.keyframes = {QMatrix4x4()};
    scrubber.setState(state);
    EXPECT_TRUE(scrubber.thumbnails().empty()) << "a path of one keyframe has no frames";
    helpers::waitFor([] { return false; }, 600);
    EXPECT_TRUE(scrubber.thumbnails().empty()) << "and no older render fills the strip later";
}

TEST(VideoScrubber, FrameMappingAndLabels)
{
    VideoScrubState state;
    state.seconds = 75;
    state.motion = VideoMotion::path;
    VideoScrubber scrubber(state, nullptr, {});
    // The fraction is x / width held between 0 and 1: 50 / 200 gives 0.25, and positions beyond
    // either end of the strip stop there.
    scrubber.scrub(-20, 200);
    EXPECT_DOUBLE_EQ(scrubber.fraction(), 0);
    scrubber.scrub(50, 200);
    EXPECT_DOUBLE_EQ(scrubber.fraction(), 0.25);
    scrubber.scrub(500, 200);
    EXPECT_DOUBLE_EQ(scrubber.fraction(), 1);
    EXPECT_FALSE(scrubber.isPlaying());
    EXPECT_EQ(scrubber.timeLabel(1), QStringLiteral("1:15"));
    // A quarter of 75 s is 18.75 s, which is rounded to 19 and not cut to 18.
    EXPECT_EQ(scrubber.timeLabel(0.25), QStringLiteral("0:19"));
    state.seconds = 0.2;
    scrubber.setState(state);
    EXPECT_EQ(scrubber.timeLabel(1), QStringLiteral("0:00"));

    // No binding means the default key, which the help text names. A cleared binding means no key
    // at all, so the brackets disappear.
    EXPECT_EQ(scrubber.playPauseHelp(std::nullopt), QStringLiteral("Play (Space)"));
    EXPECT_EQ(scrubber.playPauseHelp(core::KeyBinding::cleared()), QStringLiteral("Play"));
    scrubber.play();
    EXPECT_EQ(scrubber.playPauseHelp(std::nullopt), QStringLiteral("Pause (Space)"));
    scrubber.pause();

    const Keyframes path = {QMatrix4x4(), QMatrix4x4()};
    const auto poses = VideoScrubber::filmstripPoses(path);
    // The number of poses is that of the strip's frames, not of the two keyframes.
    EXPECT_EQ(poses.size(), 9u);
}

TEST(VideoScrubber, PlayingLoopsThroughTheClip)
{
    VideoScrubState state;
    state.seconds = 0.2; // plays as if it were 0.5 s long
    state.motion = VideoMotion::turntable;
    VideoScrubber scrubber(state, nullptr, {});
    scrubber.appear();
    EXPECT_TRUE(scrubber.isPlaying());
    double highest = 0;
    bool wrapped = false;
    helpers::waitFor([&] {
        // Compared before the maximum is updated: a fall of more than half the clip, say from 0.95
        // to 0.05, can only be the jump back to the start.
        wrapped |= scrubber.fraction() < highest - 0.5;
        highest = std::max(highest, scrubber.fraction());
        return wrapped;
    }, 3000);
    EXPECT_TRUE(wrapped);
    state.motion = VideoMotion::path;
    scrubber.setState(state);
    EXPECT_FALSE(scrubber.isPlaying()) << "switching to a path pauses";
    state.motion = VideoMotion::orbit;
    scrubber.setState(state);
    EXPECT_TRUE(scrubber.isPlaying());
    // Playback begins again near the start instead of resuming where the turntable was paused.
    EXPECT_LT(scrubber.fraction(), 0.1);
    scrubber.disappear();
    EXPECT_FALSE(scrubber.isPlaying());
}
