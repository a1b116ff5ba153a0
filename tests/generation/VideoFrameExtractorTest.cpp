/*
 * Samples frames from short clips made on the spot and checks their times, sizes, orientation and
 * sharpness, and the choice made among them. Extractor::candidates returns either an extraction or
 * an error: the fixture's extract helper unwraps the first, while the error tests read the result
 * directly. Frames decoded by the ffmpeg tool serve as references, compared through a mean grey
 * difference that tolerates small coding losses. Sampling times, sharpness and selection are also
 * tested alone, with numbers that can be worked out by hand.
 */
#include "generation/VideoFrameExtractor.h"

#include "VideoClips.h"
#include "support/TempDir.h"

#include <QImage>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace sculptory::generation {
namespace {

namespace Extractor = VideoFrameExtractor;
using Kind = Extractor::ExtractionError::Kind;

// Mean absolute difference of two images' grey values, 0 to 255, after fitting both to 64 x 64.
double meanGreyDifference(const QImage& a, const QImage& b)
{
    // Scaling to a fixed 64 x 64 ignores the aspect ratio, so pictures of different sizes can be
    // compared. Grayscale8 then holds one byte per pixel, which lets the loop index a scan line by
    // x.
    const QImage ga = a.scaled(64, 64).convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.scaled(64, 64).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            sum += std::abs(int(ga.constScanLine(y)[x]) - int(gb.constScanLine(y)[x]));
    return sum / (64 * 64);
}

// Each test runs in a process of its own, so a clip is made when a test first asks for it.
class VideoFrameExtractorTest : public ::testing::Test {
protected:
    // The folder is shared by the tests of one process, so it is removed after the last of them
    // and not between tests.
    static void TearDownTestSuite() { s_folder.reset(); }

    // Returns the path for a name in the shared folder and makes the clip on first request. An
    // unknown name is passed through as a bare path, which serves reference pictures written later
    // and the file that has to be missing.
    static QString clip(const QString& name)
    {
        if (!s_folder)
            s_folder = std::make_unique<testing::TempDir>();
        const QString path = s_folder->filePath(name);
        // A clip made earlier in this process is used again, which saves another encoder run.
        if (QFileInfo::exists(path))
            return path;
        // The rotated clip asks this method for bars.mp4 first, so its source is made on demand as
        // well.
        bool made = false;
        if (name == "pattern.mp4")
            made = testing::makeTestPatternClip(path, 12);
        else if (name == "blurred-middle.mp4") // frames between 2 s and 6 s are blurred
            made = testing::makeTestPatternClip(path, 8, "320x240", 10, "boxblur=luma_radius=6:enable='between(t,2,6)'");
        else if (name == "bars.mp4") // colour bars do not move: any frame stands for any other
            made = testing::runFfmpeg({"-f", "lavfi", "-i", "smptebars=size=320x180:rate=10", "-t", "3", "-c:v",
                                       "libx264", "-pix_fmt", "yuv420p", path});
        else if (name == "bars-rotated.mp4")
            made = testing::makeRotatedCopy(clip("bars.mp4"), path);
        else if (name == "audio-only.mp4")
            made = testing::makeAudioOnlyClip(path);
        else if (name == "zero-length.mp4")
            made = testing::makeZeroLengthClip(path);
        else
            return path; // a file the test makes itself, or one that must be missing
        // ASSERT needs a function that returns void, so a failure is only recorded here and the
        // path is returned all the same.
        EXPECT_TRUE(made) << name.toStdString();
        return path;
    }

    // For clips that must decode. An error is recorded as a test failure and an empty extraction
    // returned, so callers assert the number of candidates before they index into them.
    static Extractor::Extraction extract(const QString& name, int samples, double working = 720)
    {
        Extractor::ExtractionResult result = Extractor::candidates(clip(name), samples, working);
        if (const auto* error = std::get_if<Extractor::ExtractionError>(&result)) {
            ADD_FAILURE() << name.toStdString() << ": " << error->description.toStdString();
            return {};
        }
        return std::get<Extractor::Extraction>(std::move(result));
    }

    static inline std::unique_ptr<testing::TempDir> s_folder;
};

TEST(VideoFrameSampling, SampleTimesSpreadEvenlyWithAtLeastFourSamples)
{
    // One sample is raised to four. Eight seconds then make four slices of 2 s, and their middles
    // are 1, 3, 5 and 7.
    EXPECT_EQ(Extractor::sampleTimes(8, 1), (QList<double>{1, 3, 5, 7}));
    EXPECT_EQ(Extractor::sampleTimes(8, 4), (QList<double>{1, 3, 5, 7}));
    // Slices of 12 / 24 = 0.5 s have their middles at 0.25 + 0.5 x i, from 0.25 up to 11.75 s, so
    // neither the start nor the end of the clip is asked for.
    const QList<double> times = Extractor::sampleTimes(12, 24);
    ASSERT_EQ(times.size(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_DOUBLE_EQ(times[i], 0.25 + 0.5 * i);
    // Held at 1/600 s: 0.00125 s is stored as 1/600.
    EXPECT_DOUBLE_EQ(Extractor::sampleTimes(0.01, 4)[0], 1.0 / 600.0);
}

TEST_F(VideoFrameExtractorTest, SamplesEveryRequestedTimeScaledToTheWorkingDimension)
{
    // The working dimension of 160 caps the longer side: 320 x 240 is halved to 160 x 120.
    const Extractor::Extraction extraction = extract("pattern.mp4", 24, 160);
    EXPECT_NEAR(extraction.durationSeconds, 12, 0.05);
    ASSERT_EQ(extraction.candidates.size(), 24);
    // A set drops duplicates, so 24 entries at the end prove that the ids differ.
    QSet<QUuid> ids;
    for (int i = 0; i < 24; ++i) {
        const Extractor::Candidate& candidate = extraction.candidates[i];
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(candidate.time, 0.25 + 0.5 * i);
        EXPECT_EQ(candidate.image.size(), QSize(160, 120));
        EXPECT_GT(candidate.sharpness, 0);
        ids.insert(candidate.id);
    }
    EXPECT_EQ(ids.size(), 24);

    // The frame decoded for 6.25 s is the one the ffmpeg tool shows within the 0.2 s window
    // (the test pattern's counter changes every second, so a wrong seek shows).
    const QString reference = clip("reference-6.png");
    ASSERT_TRUE(testing::runFfmpeg({"-ss", "6.1", "-i", clip("pattern.mp4"), "-frames:v", "1", reference}));
    EXPECT_LT(meanGreyDifference(extraction.candidates[12].image, QImage(reference)), 6);
    // A frame from about four seconds earlier has to exceed the same limit of 6, which shows that
    // the limit can tell a wrong frame from the right one.
    const QString elsewhere = clip("reference-2.png");
    ASSERT_TRUE(testing::runFfmpeg({"-ss", "2.1", "-i", clip("pattern.mp4"), "-frames:v", "1", elsewhere}));
    EXPECT_GT(meanGreyDifference(extraction.candidates[12].image, QImage(elsewhere)), 6);
}

TEST_F(VideoFrameExtractorTest, RotatedClipComesOutUprightAsTheFfmpegToolShowsIt)
{
    const Extractor::Extraction extraction = extract("bars-rotated.mp4", 4);
    ASSERT_EQ(extraction.candidates.size(), 4);
    // Four samples over 3 s put this one at 1.125 s, while the reference is taken at 1 s. The bars
    // stand still, so the gap does not matter.
    const QImage frame = extraction.candidates[1].image;
    EXPECT_EQ(frame.size(), QSize(180, 320)); // the stored 320 x 180 turned a quarter

    // The size alone cannot settle the direction, since a quarter turn either way gives 180 x 320.
    // The picture is therefore compared with what ffmpeg shows, both as it is and turned by half.
    const QString upright = clip("bars-upright.png");
    ASSERT_TRUE(testing::runFfmpeg({"-ss", "1", "-i", clip("bars-rotated.mp4"), "-frames:v", "1", upright}));
    const QImage reference(upright);
    ASSERT_EQ(reference.size(), QSize(180, 320));
    EXPECT_LT(meanGreyDifference(frame, reference), 4);
    // ... and not turned the other way round.
    EXPECT_GT(meanGreyDifference(frame, reference.transformed(QTransform().rotate(180))), 20);
}

TEST_F(VideoFrameExtractorTest, FilesWithoutUsableVideoGiveTheirErrors)
{
    // An empty description stands for a text that is not fixed; such a case is only checked for
    // having some text.
    struct Case {
        const char* name;
        QString path;
        Kind kind;
        QString description;
    };
    // Writing to s_folder directly needs the folder to exist, and it is the clip helper that
    // creates it.
    clip("pattern.mp4");
    const QString notVideo = s_folder->writeFile("notes.mp4", "this is not a video");
    // The zero-length clip does have a video track, so it fails later than the audio file and with
    // a different kind. Text posing as a video and a missing file share one kind.
    const QList<Case> cases{
        {"audio only", clip("audio-only.mp4"), Kind::noVideoTrack,
         "That file has no video track to read frames from."},
        {"zero length", clip("zero-length.mp4"), Kind::noFramesDecoded, "No frames could be read from that video."},
        {"not a video", notVideo, Kind::unreadable, {}},
        {"missing", clip("missing.mp4"), Kind::unreadable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extract helper would count these errors as failures, so the result is taken straight
        // from the extractor.
        const Extractor::ExtractionResult result = Extractor::candidates(c.path, 24, 720);
        const auto* error = std::get_if<Extractor::ExtractionError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error->description, c.description);
        }
        EXPECT_FALSE(error->description.isEmpty());
    }
}

TEST_F(VideoFrameExtractorTest, CancelledTokenStopsBeforeDecoding)
{
    storage::CancelToken cancel;
    // Cancelled before the call, so the outcome does not depend on timing. The clip itself decodes
    // in other tests, which leaves the token as the reason for the error.
    cancel.cancel();
    const Extractor::ExtractionResult result = Extractor::candidates(clip("pattern.mp4"), 24, 720, cancel);
    ASSERT_TRUE(std::holds_alternative<Extractor::ExtractionError>(result));
    EXPECT_EQ(std::get<Extractor::ExtractionError>(result).kind, Kind::cancelled);
}

TEST_F(VideoFrameExtractorTest, SharpFramesOutrankBlurredOnesAndSelectionPicksThem)
{
    // Sixteen samples over 8 s fall at 0.25, 0.75 and so on up to 7.75 s. The limits below leave
    // out 1.75, 2.25, 5.75 and 6.25, the four next to the edges of the blur.
    const Extractor::Extraction extraction = extract("blurred-middle.mp4", 16);
    ASSERT_EQ(extraction.candidates.size(), 16);
    // The start values lie beyond what the samples can give, so the first frame of either group
    // replaces them.
    double sharpest_blurred = 0;
    double dullest_sharp = 1e300;
    for (const Extractor::Candidate& candidate : extraction.candidates) {
        // Leave out the frames near the blur's edges, where the window may reach over it.
        if (candidate.time > 2.3 && candidate.time < 5.7)
            sharpest_blurred = std::max(sharpest_blurred, candidate.sharpness);
        else if (candidate.time < 1.7 || candidate.time > 6.3)
            dullest_sharp = std::min(dullest_sharp, candidate.sharpness);
    }
    // Compares the worst sharp frame with the best blurred one, so the two groups may not overlap,
    // and asks for a factor of two between them.
    EXPECT_GT(dullest_sharp, 2 * sharpest_blurred);

    // Two slices, 0.25 to 4.0 s and 4.0 to 7.75 s: each takes a sharp frame from its end of the clip.
    const QList<Extractor::Candidate> chosen = Extractor::select(extraction.candidates, 2);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_LT(chosen[0].time, 2);
    EXPECT_GT(chosen[1].time, 6);
}

TEST(VideoFrameSharpness, UniformIsZeroAndDetailRaisesIt)
{
    QImage uniform(300, 200, QImage::Format_RGB32);
    uniform.fill(QColor(90, 140, 200));
    EXPECT_EQ(VideoFrameExtractor::sharpness(uniform), 0);
    // An empty image scores zero like a plain one; it is not an error.
    EXPECT_EQ(VideoFrameExtractor::sharpness(QImage()), 0);

    QImage stripes(160, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // Every horizontal step is 255 apart, no vertical one: 159 x 159 x 255^2 / 159^2.
    EXPECT_DOUBLE_EQ(VideoFrameExtractor::sharpness(stripes), 255.0 * 255.0);
    // Scaling 160 columns to 40 merges about two black and two white ones into each new column, so
    // the stripes blend towards an even grey.
    const QImage soft = stripes.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(VideoFrameExtractor::sharpness(soft), VideoFrameExtractor::sharpness(stripes));
}

TEST(VideoFrameSelection, SlicesTheTimeSpanAndKeepsTheSharpestOfEach)
{
    // Sets just the time and the sharpness and adds no picture, so the selection has to manage
    // with these two numbers.
    const auto make = [](std::initializer_list<std::pair<double, double>> timesAndSharpness) {
        QList<VideoFrameExtractor::Candidate> list;
        for (const auto& [time, sharpness] : timesAndSharpness) {
            VideoFrameExtractor::Candidate candidate;
            candidate.time = time;
            candidate.sharpness = sharpness;
            list.append(candidate);
        }
        return list;
    };
    const auto times = [](const QList<VideoFrameExtractor::Candidate>& list) {
        QList<double> result;
        for (const auto& candidate : list)
            result.append(candidate.time);
        return result;
    };

    // Ten frames at 0..9 s, three slices {0,1,2} {3,4,5} {6,7,8,9}; given out of order.
    const auto ten = make({{9, 1}, {0, 1}, {1, 5}, {2, 2}, {3, 1}, {4, 1}, {5, 7}, {6, 3}, {7, 1}, {8, 9}});
    // The span of 9 s gives slices of 3 s, and the frame at 9 s, on the far edge, still belongs to
    // the last one. The sharpest are 5 at 1 s, 7 at 5 s and 9 at 8 s. They come back in time order
    // although the frame at 9 s was given first.
    EXPECT_EQ(times(VideoFrameExtractor::select(ten, 3)), (QList<double>{1, 5, 8}));
    // Asking for no slices, or having no candidates, gives an empty list, so neither case has to
    // be caught before the call.
    EXPECT_TRUE(VideoFrameExtractor::select(ten, 0).isEmpty());
    EXPECT_TRUE(VideoFrameExtractor::select({}, 3).isEmpty());
    // More slices than candidates: one per occupied slice.
    EXPECT_EQ(times(VideoFrameExtractor::select(make({{0, 1}, {10, 1}}), 5)), (QList<double>{0, 10}));
    // All at one time: the first slice holds them all.
    EXPECT_EQ(VideoFrameExtractor::select(make({{2, 1}, {2, 3}, {2, 2}}), 4).size(), 1);
    // Equal sharpness: the earlier in the input wins.
    const auto tie = make({{1, 4}, {0, 4}});
    // The winner is the frame at 1 s, which stands first in the list, and not the one at 0 s:
    // input order decides, not time.
    const QList<VideoFrameExtractor::Candidate> chosen = VideoFrameExtractor::select(tie, 1);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id, tie[0].id);
}

TEST(VideoFiles, ExtensionsAreMatchedWithoutCase)
{
    EXPECT_TRUE(VideoFrameExtractor::isVideoFile("/a/clip.MOV"));
    EXPECT_TRUE(VideoFrameExtractor::isVideoFile("/a/clip.m4v"));
    EXPECT_FALSE(VideoFrameExtractor::isVideoFile("/a/clip.avi"));
    // The name mp4 has no dot before it, so it is a plain file name and not an extension.
    EXPECT_FALSE(VideoFrameExtractor::isVideoFile("/a/mp4"));
}

} // namespace
} // namespace sculptory::generation
