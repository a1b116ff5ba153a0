// Turntable clips of a real model, rendered offscreen and read back by ffprobe: codec,
// size, frame count and alpha; the GIF and preview rules; the failures; and that the scene
// lock is free while frames are encoded.

#include "export/TurntableVideoExporter.h"

#include "ExternalTools.h"
#include "SnapshotFixtures.h"
#include "VideoProbe.h"
#include "support/ImageChecks.h"

#include "scene/ModelIOSerializer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace sculptory::exporting {
namespace {

using testing::probeVideo;
using testing::TempDir;

// Ten frames, 10 fps for one second, at a small size that renders quickly. The tests change single
// options on their copy, so the frame counts they expect follow from these values.
VideoOptions smallClip()
{
    VideoOptions options;
    options.width = 161; // odd: the movie is made even
    options.height = 120;
    options.fps = 10;
    options.seconds = 1.0;
    options.watermark = true;
    options.captionText = QStringLiteral("seed 42");
    return options;
}

// Follows one export through its progress callback, then lets ffprobe confirm what was written.
TEST(TurntableVideo, MotionClipIsAnH264MovieOfEveryFrame)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const QString path = dir.filePath(QStringLiteral("Vase turntable.mp4"));

    // While frames are encoded, other scene work can take the lock.
    bool lockWasFree = true;
    // Holds the last count reported, not the number of calls, since a step can report progress
    // without having drawn a frame.
    int calls = 0;
    QSize frameSize;
    const auto status = TurntableVideoExporter::exportMotion(model, path, smallClip(), [&](int done, int total, const QImage& frame) {
        EXPECT_EQ(total, 10);
        calls = done;
        if (!frame.isNull()) // a step that wrote frames without drawing one has none
            frameSize = frame.size();
        // The lock is tried from another thread on purpose. In the thread that may hold it a try
        // would prove nothing: a recursive mutex lets its owner in again, and a plain one must not
        // be tried by its owner. The unique_lock gives the lock back as soon as the lambda
        // returns.
        auto other = std::async(std::launch::async, [] {
            std::unique_lock lock(scene::ModelIOSerializer::lock(), std::try_to_lock);
            return lock.owns_lock();
        });
        // One busy moment is enough to make the flag false for good. From then on get() is
        // skipped, but the future of std::async still waits for its thread when it is destroyed.
        lockWasFree = lockWasFree && other.get();
        return true;
    });
    ASSERT_TRUE(status.ok()) << status.error().explanation().toStdString();
    EXPECT_EQ(calls, 10);
    // The width of 161 is brought down to 160, and the callback sees the frame at that size, not
    // at the one asked for.
    EXPECT_EQ(frameSize, QSize(160, 120)) << "each frame as written";
    EXPECT_TRUE(lockWasFree);

    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("h264"));
    EXPECT_EQ(probe.brand, QStringLiteral("isom"));
    EXPECT_EQ(probe.width, 160);
    EXPECT_EQ(probe.height, 120);
    EXPECT_EQ(probe.frames, 10);
    // Frame times start at 0, so the tenth frame at 10 fps begins at 0.9 s. A wrong time base
    // would show here even with the right number of frames.
    EXPECT_NEAR(probe.lastFrameTime, 0.9, 0.002);
}

// The codec alone can't tell the two containers apart, as both carry H.264. The brand in the file
// header does.
TEST(TurntableVideo, AMovieAskedForIsAQuickTimeMovieAlsoOnAnOpaqueBackground)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const QString path = dir.filePath(QStringLiteral("clip.mov"));
    VideoOptions options = smallClip();
    options.container = MovieContainer::mov;
    ASSERT_TRUE(TurntableVideoExporter::exportMotion(model, path, options).ok());
    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    // Brands are four characters long, so "qt" is padded with two spaces.
    EXPECT_EQ(probe.brand, QStringLiteral("qt  "));
    EXPECT_EQ(probe.codec, QStringLiteral("h264"));
    EXPECT_EQ(probe.frames, 10);
}

// Runs the same stop for the movie and for the GIF. The target exists beforehand, so the test sees
// both that it isn't replaced and that no partial file stays beside it.
TEST(TurntableVideo, AStoppedRenderLeavesNoFileAndKeepsAnEarlierOne)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const struct {
        const char* name;
        bool gif;
    } cases[] = {{"clip.mp4", false}, {"clip.gif", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.writeFile(QString::fromLatin1(c.name), "the earlier export");
        int frames = 0;
        // Returning false asks the exporter to stop, here at the third frame. If it were called
        // again with a higher count, frames would no longer be 3.
        const auto stopAtThree = [&](int done, int, const QImage&) {
            frames = done;
            return done < 3;
        };
        VideoOptions options = smallClip();
        // Twenty frames at 10 fps, so the stop falls well before the end of the clip.
        options.seconds = 2.0;
        const auto status = c.gif ? TurntableVideoExporter::exportGIF(model, path, options, stopAtThree)
                                  : TurntableVideoExporter::exportMotion(model, path, options, stopAtThree);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().explanation(), TurntableVideoExporter::stoppedText());
        EXPECT_EQ(frames, 3) << "no frame is drawn after the stop";
        EXPECT_EQ(testing::readFile(path), QByteArray("the earlier export"));
        // Hidden files are listed too, because a partial file whose name starts with a dot would
        // otherwise be missed.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// The count moves with the work, not with the drawing alone: the encoder holds frames back to
// look ahead (all ten of this short clip) and a GIF writes nothing before its palette, so the
// steps after the last frame is drawn still move it; it reaches the clip's length once, with
// the file complete in its place.
TEST(TurntableVideo, ProgressMovesThroughTheFlushAndEndsWithTheCompleteFile)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    for (const bool gif : {false, true}) {
        SCOPED_TRACE(gif ? "GIF" : "MP4");
        const QString path = dir.filePath(gif ? QStringLiteral("steps.gif") : QStringLiteral("steps.mp4"));
        struct Step {
            int done;
            int total;
            bool drewAFrame;
            bool fileInPlace;
        };
        QList<Step> steps;
        // Notes at the moment of each call whether the target exists. Looking afterwards couldn't
        // tell when the file was put in place.
        const auto record = [&](int done, int total, const QImage& frame) {
            steps.append({done, total, !frame.isNull(), QFileInfo::exists(path)});
            return true;
        };
        const auto status = gif ? TurntableVideoExporter::exportGIF(model, path, smallClip(), record)
                                : TurntableVideoExporter::exportMotion(model, path, smallClip(), record);
        ASSERT_TRUE(status.ok()) << status.error().explanation().toStdString();
        // Must stop the test here, since first() below needs at least one step.
        ASSERT_FALSE(steps.isEmpty());

        const int total = steps.first().total;
        EXPECT_EQ(total, 10);
        // Calls without an image are progress steps. The calls that do bring one must add up to
        // the clip's length, so no frame is reported as drawn twice or left out.
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const Step& s) { return s.drewAFrame; }), total);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(steps[i].total, total);
            const bool last = i + 1 == steps.size();
            // Holds both ways: the last step must reach the total and no earlier one may. A count
            // that reached 10 while the encoder was still working would fail here.
            EXPECT_EQ(steps[i].done == total, last) << "the last step, and only it, counts every frame";
            EXPECT_EQ(steps[i].fileInPlace, last) << "the file is in place at the last step, not before";
            if (i > 0) {
                // Equal counts are allowed, as a step needn't complete a whole frame's worth of
                // work, but the count may not go back.
                EXPECT_GE(steps[i].done, steps[i - 1].done);
            }
        }
        // After the last frame is drawn, the encoder's flush (or the palette pass) moves the count.
        const auto lastDrawn = std::find_if(steps.rbegin(), steps.rend(), [](const Step& s) { return s.drewAFrame; });
        // lastDrawn is a reverse iterator, so rend() means that no step drew a frame, and reading
        // through it below would be invalid.
        ASSERT_NE(lastDrawn, steps.rend());
        QSet<int> movedTo;
        // rend() - lastDrawn is the forward index of that step plus one. With 13 steps and the
        // last drawn frame at index 9 it is 10, so the loop starts at the first step after the
        // drawing.
        for (auto step = steps.begin() + (steps.rend() - lastDrawn); step != steps.end(); ++step) {
            // Takes counts strictly between the last drawn step and the end, each value once. If
            // drawing ended at 5 and the steps after it said 6, 8, 8 and 10, the set would hold 6
            // and 8, which is just enough.
            if (step->done > lastDrawn->done && step->done < total)
                movedTo.insert(step->done);
        }
        EXPECT_GE(movedTo.size(), 2) << "the count moves during the flush, not only at its end";

        const auto probe = probeVideo(path);
        ASSERT_TRUE(probe.ok) << probe.output.toStdString();
        EXPECT_EQ(probe.frames, total);
    }
}

// The container isn't set here: the clear background alone has to lead to a codec that can store
// alpha. Half a second at 10 fps gives the five frames.
TEST(TurntableVideo, TransparentClipIsProResWithAlpha)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const QString path = dir.filePath(QStringLiteral("clip.mov"));
    VideoOptions options = smallClip();
    options.background = {0, 0, 0, 0};
    options.seconds = 0.5;
    ASSERT_TRUE(TurntableVideoExporter::exportMotion(model, path, options).ok());

    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("prores"));
    // Compares the start of the name only: the "a" is the alpha plane and 444 means colour at full
    // resolution, while the rest of the name depends on the bit depth.
    EXPECT_TRUE(probe.pixelFormat.startsWith(QStringLiteral("yuva444"))) << probe.pixelFormat.toStdString();
    EXPECT_EQ(probe.frames, 5);

    const QString png = dir.filePath(QStringLiteral("frame.png"));
    // Has ffmpeg decode the first frame to PNG, which keeps alpha, so the check covers the pixels
    // and not just the declared format.
    ASSERT_EQ(testing::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                          path, QStringLiteral("-frames:v"), QStringLiteral("1"), png})
                  .exitCode,
              0);
    const QImage frame(png);
    testing::saveTestOutput(frame, QStringLiteral("turntable-mov-first-frame"));
    EXPECT_EQ(qAlpha(frame.pixel(8, 60)), 0);    // beside the model the clip is clear
    EXPECT_EQ(qAlpha(frame.pixel(80, 100)), 255); // the model itself is opaque
}

// Asks for more than a GIF gets: 1920 x 1080 comes out as 640 x 360, a third of each side, so the
// proportions stay.
TEST(TurntableVideo, GifHasItsFrameCountAndSizeOnStudioDark)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const QString path = dir.filePath(QStringLiteral("clip.gif"));
    VideoOptions options = smallClip();
    options.width = 1920;
    options.height = 1080;
    options.fps = 30;
    options.seconds = 0.3; // 8 frames, the least a GIF has
    options.background = {0, 0, 0, 0};
    ASSERT_TRUE(TurntableVideoExporter::exportGIF(model, path, options).ok());

    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("gif"));
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.height, 360);
    EXPECT_EQ(probe.frames, 8);
    // The transparent background became the studio's dark grey.
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    ASSERT_EQ(testing::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                          path, QStringLiteral("-frames:v"), QStringLiteral("1"), png})
                  .exitCode,
              0);
    testing::saveTestOutput(QImage(png), QStringLiteral("turntable-gif-first-frame"));
    // The point lies near the right edge, beside the model. The tolerance of 3 is there because a
    // GIF frame has a palette of at most 256 colours, so the grey needn't come back exactly.
    const QColor corner = QImage(png).pixelColor(600, 100);
    EXPECT_NEAR(corner.red(), 28, 3);
    EXPECT_NEAR(corner.blue(), 33, 3);
}

// These calls return images instead of writing a file, and have no error to give: whatever can't
// be drawn yields an empty list.
TEST(TurntableVideo, PreviewAndPoseFrames)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    VideoOptions options = smallClip();
    options.width = 400;
    options.height = 200;
    const auto previews = TurntableVideoExporter::previewFrames(model, options, true, 3, 100, true);
    ASSERT_EQ(previews.size(), 3);
    // The 100 limits the longer side, so 400 x 200 shrinks to 100 x 50.
    EXPECT_EQ(previews.first().size(), QSize(100, 50));
    // Guards against a preview of the right size with nothing drawn on it.
    EXPECT_FALSE(testing::coverage(previews.first()).isEmpty());
    EXPECT_TRUE(TurntableVideoExporter::previewFrames(model, options, true, 0, 100, true).isEmpty());

    QMatrix4x4 pose;
    pose.translate(0, 0, 6);
    // One frame comes back for each pose, even when two poses are the same.
    EXPECT_EQ(TurntableVideoExporter::poseFrames(model, options, {pose, pose}, 64).size(), 2);
    EXPECT_TRUE(TurntableVideoExporter::poseFrames(model, options, {}, 64).isEmpty());
    EXPECT_TRUE(TurntableVideoExporter::previewFrames(dir.filePath(QStringLiteral("gone.glb")), options, true, 3, 100, true).isEmpty());
}

// Pins the texts shown to the user. The first two exports aim at the file that already holds
// "earlier", which is read again at the end.
TEST(TurntableVideo, FailuresSayWhatWentWrongAndKeepTheEarlierFile)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const QString path = dir.writeFile(QStringLiteral("clip.mp4"), "earlier");

    const auto unreadable = TurntableVideoExporter::exportMotion(dir.writeFile(QStringLiteral("bad.glb"), "junk"), path, smallClip());
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().explanation(), QStringLiteral("The model couldn't be loaded for video rendering."));

    // A segment lies between two keyframes, so a single one gives no path to render.
    const auto oneKey = TurntableVideoExporter::exportPath(model, path, {QMatrix4x4()}, 1.0, smallClip());
    ASSERT_FALSE(oneKey.ok());
    EXPECT_EQ(oneKey.error().explanation(), QStringLiteral("Video encoding failed: A camera path needs at least two keyframes."));

    const auto noFrames = TurntableVideoExporter::encodeGIF({}, 1.0, dir.filePath(QStringLiteral("x.gif")));
    ASSERT_FALSE(noFrames.ok());
    EXPECT_EQ(noFrames.error().explanation(), QStringLiteral("Video encoding failed: No frames to encode."));

    // A missing model is worded differently here than for the movie above: the GIF reports that it
    // has no frames.
    const auto gif = TurntableVideoExporter::exportGIF(dir.filePath(QStringLiteral("gone.glb")), dir.filePath(QStringLiteral("y.gif")), smallClip());
    ASSERT_FALSE(gif.ok());
    EXPECT_EQ(gif.error().explanation(), QStringLiteral("Video encoding failed: Could not render frames for the GIF."));

    EXPECT_EQ(testing::readFile(path), QByteArray("earlier"));
}

TEST(TurntableVideo, CameraPathClipHasFramesPerSegment)
{
    TempDir dir;
    const QString model = testing::writeSnapshotModel(dir);
    const QString path = dir.filePath(QStringLiteral("path.mp4"));
    // QMatrix4x4 multiplies each new step on the right, so the translation acts first and the
    // rotation then swings it around the Y axis. The three positions are (0, 0, 6), (6, 0, 0) and
    // (0, 0, -6), half a circle of radius 6 around the origin.
    QMatrix4x4 a, b, c;
    a.translate(0, 0, 6);
    b.rotate(90, 0, 1, 0);
    b.translate(0, 0, 6);
    c.rotate(180, 0, 1, 0);
    c.translate(0, 0, 6);
    VideoOptions options = smallClip();
    options.fps = 30;
    // The 0.1 s is the length of one segment, not of the clip. At 30 fps that makes three frames
    // each; taken as the whole length it would give three in all instead of six.
    ASSERT_TRUE(TurntableVideoExporter::exportPath(model, path, {a, b, c}, 0.1, options).ok());
    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.frames, 6); // 3 frames per segment, two segments
}

} // namespace
} // namespace sculptory::exporting
