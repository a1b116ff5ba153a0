/*
 * Runs real clips through the frame sampler and checks the path from a video to a main photo and
 * extra views. Extraction goes on in the background, so tests wait for it before reading the
 * sampled frames. The kind of engine in use decides how many frames are taken, and the frames stay
 * in a picker until some are applied or the extraction is cancelled. Applying them writes image
 * files, takes the earliest as the main photo and uses the rest as views.
 */
#include "GeneratorViewModelFixture.h"

#include "VideoClips.h"
#include "generation/JobNaming.h"

#include <QFileInfo>

namespace sculptory::generation {
namespace {

// Clips are shared by the tests of a process because making one is slow compared with reading it;
// the photo files and the model are still fresh for each test.
class GeneratorVideoTest : public testing::GeneratorViewModelTest {
protected:
    // Removes the clip folder when the suite ends, without leaving that to the destruction of
    // statics at exit.
    static void TearDownTestSuite() { s_clips.reset(); }
    // Made when a test first asks for it (each test runs in a process of its own).
    static QString clip(const QString& name)
    {
        if (!s_clips)
            s_clips = std::make_unique<testing::TempDir>();
        const QString path = s_clips->filePath(name);
        // A clip that exists is reused, so asking for the same name twice gives the same path and
        // no second encoding.
        if (!QFileInfo::exists(path)) {
            // The name picks the content: "voice" gives sound without a picture, other names give
            // a four-second test pattern.
            const bool made = name.startsWith("voice") ? testing::makeAudioOnlyClip(path)
                                                       : testing::makeTestPatternClip(path, 4, "160x120");
            EXPECT_TRUE(made) << name.toStdString();
        }
        return path;
    }

    static inline std::unique_ptr<testing::TempDir> s_clips;
};

// The fixture turns the automatic choice off and selects TRELLIS, so the clip is sampled for an
// engine run and its length draws no comment.
TEST_F(GeneratorVideoTest, ClipForAnEngineRunIsSampled24TimesWithoutAdvice)
{
    model->beginVideoExtraction(clip("spin_around_the_teapot.mp4"));
    EXPECT_TRUE(model->isExtractingVideo());
    EXPECT_EQ(model->videoSourceName(), "spin around the teapot");
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isExtractingVideo());
    ASSERT_TRUE(model->videoFrames());
    EXPECT_EQ(model->videoFrames()->size(), 24);
    EXPECT_FALSE(model->videoAdvice());
}

// Both values are needed for a scan: the automatic choice picks Photo Scan only where that is
// supported. A scan takes three times as many frames as an engine run, so four seconds of video
// leaves little difference between them and advice appears.
TEST_F(GeneratorVideoTest, ClipForAScanIsSampled72TimesAndAShortOneGetsAdvice)
{
    photoScanSupported = true;
    defaults.setValue("autoEngine", true);
    model->beginVideoExtraction(clip("spin_around_the_teapot.mp4"));
    model->waitForBackgroundWork();
    ASSERT_TRUE(model->videoFrames());
    EXPECT_EQ(model->videoFrames()->size(), 72);
    EXPECT_EQ(model->videoAdvice(), *JobNaming::scanAdvice(4, 72));
    EXPECT_TRUE(model->videoAdvice()->startsWith("This clip is 4s long."));
}

// Cancelling clears the frames, the name and the busy state without showing an error. The path is
// kept, so the same clip can still be offered again.
TEST_F(GeneratorVideoTest, CancellingDropsTheFramesAndKeepsTheVideo)
{
    model->beginVideoExtraction(clip("spin_around_the_teapot.mp4"));
    model->cancelVideoExtraction();
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isExtractingVideo());
    EXPECT_FALSE(model->videoFrames());
    EXPECT_FALSE(model->videoSourceName());
    EXPECT_FALSE(model->presentedError());
    EXPECT_EQ(model->lastVideoPath(), clip("spin_around_the_teapot.mp4"));
}

TEST_F(GeneratorVideoTest, AudioOnlyClipShowsTheVideoError)
{
    // This goes through the general entry for dropped files, which has to recognise the clip as a
    // video by itself.
    model->ingest({clip("voice memo.mp4")});
    model->waitForBackgroundWork();
    EXPECT_FALSE(model->isExtractingVideo());
    ASSERT_TRUE(model->presentedError());
    EXPECT_EQ(model->presentedError()->title(), "Could not read that video");
    EXPECT_EQ(model->presentedError()->explanation(), "That file has no video track to read frames from.");
    EXPECT_EQ(model->presentedError()->suggestedFix(), "Try a different clip, or drop a photo instead.");
}

// Views follow the time of the frames and not the order of the clicks: positions 8, 3 and 18 give
// frame 3 as the main photo, then 8 and 18.
TEST_F(GeneratorVideoTest, ChosenFramesBecomeTheMainPhotoAndViewsInTimeOrder)
{
    model->beginVideoExtraction(clip("spin_around_the_teapot.mp4"));
    model->waitForBackgroundWork();
    const QString folderPath = folder.filePath("video-frames");
    // Nothing chosen, or ids the picker does not hold: nothing changes.
    model->applyVideoFrames({});
    model->applyVideoFrames({QUuid::createUuid()});
    // The picker stays open after both calls, so a choice that matches nothing does not lose the
    // sampled frames.
    ASSERT_TRUE(model->videoFrames());
    EXPECT_FALSE(model->originalImage());

    // Chosen out of time order: they are used earliest first.
    QList<QUuid> chosen;
    // Copied, because applying the frames empties the picker while the names below still need
    // their times.
    const QList<VideoFrameExtractor::Candidate> sampled = *model->videoFrames();
    for (int i : {8, 3, 18})
        chosen.append(sampled[i].id);
    model->applyVideoFrames(chosen);
    const auto name = [&](const VideoFrameExtractor::Candidate& frame, int k) {
        // Time in hundredths of a second, cut to a whole number, then the position among the
        // chosen frames: 1.5 s at position 2 gives "frame-00150-02.png".
        return QString::asprintf("frame-%05d-%02d.png", int(frame.time * 100), k);
    };
    EXPECT_EQ(QFileInfo(*model->originalPath()).fileName(), name(sampled[3], 0));
    ASSERT_EQ(model->extraViews().size(), 2);
    EXPECT_EQ(QFileInfo(model->extraViews()[0].path).fileName(), name(sampled[8], 1));
    EXPECT_EQ(QFileInfo(model->extraViews()[1].path).fileName(), name(sampled[18], 2));
    // The job is named after the clip; otherwise it would take its name from a frame file.
    EXPECT_EQ(model->imageName(), "spin around the teapot");
    EXPECT_FALSE(model->videoFrames());
    EXPECT_FALSE(model->isExtractingVideo());
    EXPECT_TRUE(QFileInfo::exists(folderPath + "/" + name(sampled[3], 0)));
}

TEST_F(GeneratorVideoTest, FrameFileNamesCarryHundredthsAndPosition)
{
    // More frames than TRELLIS takes views; the samples lie at 0.083 s, 0.25 s, ...
    model->beginVideoExtraction(clip("spin_around_the_teapot.mp4"));
    model->waitForBackgroundWork();
    ASSERT_TRUE(model->videoFrames());
    QList<QUuid> all;
    for (const auto& frame : *model->videoFrames())
        all.append(frame.id);
    model->applyVideoFrames(all);
    // The main photo and the first three later frames; the rest are dropped.
    EXPECT_EQ(model->extraViews().size(), 3);
    // The first sample, at 0.083 s, is 8.3 hundredths and becomes 8; the second, at 0.25 s,
    // becomes 25.
    EXPECT_EQ(QFileInfo(*model->originalPath()).fileName(), "frame-00008-00.png");
    EXPECT_EQ(QFileInfo(model->extraViews()[0].path).fileName(), "frame-00025-01.png");
}

} // namespace
} // namespace sculptory::generation
