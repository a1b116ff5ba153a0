// The video vocabulary: time fractions, camera motions, the settings-to-options mapping and
// the frame-count and size rules of clips, GIFs and previews.

#include "export/TurntableVideoExporter.h"
#include "export/VideoExportSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sculptory::exporting {
namespace {

// Pi to float precision. At a distance of 10 its rounding error moves a camera by far less than
// the 1e-4 the comparison below allows.
constexpr float kP = 3.1415925f;

TEST(VideoSettings, ProgressFoldsLoopsAndEases)
{
    struct Case {
        const char* name;
        bool seamless;
        VideoMotion motion;
        VideoEasing easing;
        int count;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"loop", true, VideoMotion::turntable, VideoEasing::linear, 4, {0, 0.25f, 0.5f, 0.75f}},
        {"no loop", false, VideoMotion::turntable, VideoEasing::linear, 4, {0, 1 / 3.0f, 2 / 3.0f, 1}},
        {"spiral loop", true, VideoMotion::spiral, VideoEasing::linear, 4, {0, 0.5f, 1, 0.5f}},
        {"one frame loop", true, VideoMotion::turntable, VideoEasing::linear, 1, {0}},
        {"one frame", false, VideoMotion::turntable, VideoEasing::linear, 1, {0}},
        {"smooth", true, VideoMotion::turntable, VideoEasing::smooth, 4, {0, 0.15625f, 0.5f, 0.84375f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoOptions options;
        options.seamlessLoop = c.seamless;
        options.motion = c.motion;
        options.easing = c.easing;
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(options.progress(i, c.count), c.expected[std::size_t(i)], 1e-6f) << "frame " << i;
    }
}

TEST(VideoSettings, CameraPositionsOfTheMotions)
{
    // Away from the origin and different on each axis, so that a dropped offset or a swapped axis
    // shows.
    const QVector3D centre(1, 2, 3);
    // Turntable, counter-clockwise, a quarter of the way round from 0: the −x side.
    const QVector3D quarter = cameraPosition(VideoMotion::turntable, 0.25f, centre, 10, false, 1, 0);
    const QVector3D expectedQuarter = centre + 10 * QVector3D(std::sin(-kP / 2), 0.35f, std::cos(-kP / 2)).normalized();
    EXPECT_NEAR((quarter - expectedQuarter).length(), 0, 1e-4f);
    // Pins the direction of turn without the formula above: the x part is −1/√(1 + 0.35²) ≈
    // −0.944, so the camera stands about 9.44 to the left of the centre.
    EXPECT_LT(quarter.x(), centre.x() - 9);

    // Dolly at half way: 0.6 of the distance; spiral at the end: 0.82.
    EXPECT_NEAR((cameraPosition(VideoMotion::dolly, 0.5f, centre, 10, true, 1, 0.46f) - centre).length(), 6.0f, 1e-4f);
    EXPECT_NEAR((cameraPosition(VideoMotion::spiral, 1.0f, centre, 10, true, 1, 0.46f) - centre).length(), 8.2f, 1e-4f);
    // The path motion stands still at the start angle.
    EXPECT_EQ(cameraPosition(VideoMotion::path, 0.0f, centre, 10, true, 1, 0.46f),
              cameraPosition(VideoMotion::path, 0.8f, centre, 10, true, 1, 0.46f));
}

TEST(VideoSettings, SettingsBecomeExporterOptions)
{
    VideoExportSettings settings;
    // The two defaults differ: settings loop, bare exporter options do not. The path check further
    // down relies on this, since seamlessLoop is still true in the settings when the options come
    // out with false.
    EXPECT_TRUE(settings.seamlessLoop);
    EXPECT_FALSE(VideoOptions().seamlessLoop);

    settings.resolution = VideoResolution::landscape1080;
    settings.lighting = VideoLighting::bright;
    settings.background = VideoBackgroundStyle::custom;
    settings.customColor = QColor(255, 0, 0);
    settings.motion = VideoMotion::path;
    const VideoOptions options = settings.exporterOptions({}, QStringLiteral("caption"));
    EXPECT_EQ(options.width, 1920);
    EXPECT_EQ(options.height, 1080);
    EXPECT_DOUBLE_EQ(options.lightingIntensity, 1.6);
    EXPECT_EQ(options.background, (scene::Color{1, 0, 0, 1}));
    EXPECT_FALSE(options.seamlessLoop); // a path never loops
    EXPECT_EQ(options.captionText, QStringLiteral("caption"));

    settings.background = VideoBackgroundStyle::transparent;
    EXPECT_TRUE(settings.exporterOptions({}, {}).isTransparent());
    settings.background = VideoBackgroundStyle::studioDark;
    EXPECT_FALSE(settings.exporterOptions({}, {}).isTransparent());

    EXPECT_EQ(videoMotionFromRaw(u"spiral"), VideoMotion::spiral);
    // Raw names are matched with their case; an unknown one gives an empty result, not a default
    // motion.
    EXPECT_FALSE(videoMotionFromRaw(u"Spiral"));
    EXPECT_EQ(toRaw(VideoBackgroundStyle::studioDark), QStringLiteral("studioDark"));
}

TEST(VideoSettings, FrameCountsAndSizesOfClipsGifsAndPreviews)
{
    namespace T = TurntableVideoExporter;
    VideoOptions options;
    // The default clip is 4 seconds long: 120 frames at 30 per second, and 60 GIF frames at 15 per
    // second, which makes the delay 4 / 60 = 1/15.
    EXPECT_EQ(T::motionFrameCount(options), 120);
    EXPECT_EQ(T::gifFrameCount(options), 60);
    EXPECT_NEAR(T::gifFrameDelay(options.seconds, 60), 1 / 15.0, 1e-9);

    options.seconds = 10;
    // Fifteen per second would be 150 frames here; the GIF count stops at 90.
    EXPECT_EQ(T::gifFrameCount(options), 90);
    options.seconds = 0.3;
    // 0.3 s at 15 per second is 4.5 frames, so the lower bound of 8 applies.
    EXPECT_EQ(T::gifFrameCount(options), 8);
    EXPECT_NEAR(T::gifFrameDelay(0.3, 8), 0.0375, 1e-9);
    // 0.1 / 8 would be 0.0125 s; the delay is never allowed below 0.02.
    EXPECT_NEAR(T::gifFrameDelay(0.1, 8), 0.02, 1e-9);

    options.width = 1920;
    options.height = 1080;
    EXPECT_EQ(T::gifSize(options), QSize(640, 360));
    EXPECT_EQ(T::previewSize(options, 4000), QSize(1920, 1080)); // never larger than the clip
    // An odd size has to come through unchanged, not rounded to an even one.
    options.width = options.height = 1081;
    EXPECT_EQ(T::previewSize(options, 5000), QSize(1081, 1081));

    // 2.5 s at 30 per second. The 0.01 s segment would round to no frame at all, yet it needs two,
    // one for each of its keyframes.
    EXPECT_EQ(T::pathFramesPerSegment(2.5), 75);
    EXPECT_EQ(T::pathFramesPerSegment(0.01), 2);
}

TEST(VideoSettings, PathCameraPassesThroughEveryKeyframe)
{
    QMatrix4x4 a, b, c;
    a.translate(0, 0, 5);
    // Translating first and rotating afterwards turns the camera in place, so its position stays
    // exactly at the translation.
    b.translate(5, 0, 0);
    b.rotate(90, 0, 1, 0);
    c.translate(0, 3, -5);
    c.rotate(180, 0, 1, 0);
    const QList<QMatrix4x4> keys{a, b, c};
    const int f = 75;
    // Compares the matrices element by element with a tolerance, because interpolated rotations
    // don't come back bit for bit.
    auto near = [](const QMatrix4x4& x, const QMatrix4x4& y) {
        for (int i = 0; i < 16; ++i)
            if (std::abs(x.constData()[i] - y.constData()[i]) > 1e-4f)
                return false;
        return true;
    };
    EXPECT_TRUE(near(TurntableVideoExporter::pathCamera(keys, 0, f), a));
    // Frames 74 and 75 both show the middle keyframe.
    EXPECT_TRUE(near(TurntableVideoExporter::pathCamera(keys, 74, f), b));
    EXPECT_TRUE(near(TurntableVideoExporter::pathCamera(keys, 75, f), b));
    // Three keyframes make two segments of 75 frames, so the frames run from 0 to 149 and the last
    // one must land on the last keyframe.
    EXPECT_TRUE(near(TurntableVideoExporter::pathCamera(keys, 149, f), c));
}

} // namespace
} // namespace sculptory::exporting
