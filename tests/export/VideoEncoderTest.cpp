// The encoder's files as outside readers see them: codec, size, frame count, duration and
// pixel format from ffprobe, GIF loop and delays from gifsicle; and the rule that a file at
// the destination is replaced only by a complete new one.

#include "export/VideoEncoder.h"

#include "ExternalTools.h"
#include "VideoProbe.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace sculptory::exporting {
namespace {

using testing::probeVideo;
using testing::TempDir;

// A frame with a moving square, so that encoders see motion; `alpha` leaves the rest clear.
QImage movingSquare(int width, int height, int index, bool alpha)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(alpha ? QColor(Qt::transparent) : QColor(30, 30, 40));
    QPainter painter(&image);
    painter.fillRect(QRect(4 * index % (width - 16), height / 3, 16, 16), QColor(230, 120, 40));
    painter.end();
    return image;
}

core::Status encodeFrames(const QString& path, VideoEncoder::Settings settings, int frames, bool alpha = false)
{
    auto encoder = VideoEncoder::open(path, settings);
    if (!encoder)
        return encoder.error();
    for (int i = 0; i < frames; ++i) {
        if (auto status = encoder.value()->addFrame(movingSquare(settings.width, settings.height, i, alpha)); !status)
            return status;
    }
    return encoder.value()->finish();
}

TEST(VideoEncoder, Mp4IsH264InYuv420WithEvenSidesAndOneFramePerThirtiethSecond)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    VideoEncoder::Settings settings{VideoEncoder::Format::mp4H264, 161, 121, 30, 0};
    ASSERT_TRUE(encodeFrames(path, settings, 120).ok());

    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("h264"));
    EXPECT_EQ(probe.pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_EQ(probe.width, 160);
    EXPECT_EQ(probe.height, 120);
    EXPECT_EQ(probe.frames, 120);
    EXPECT_NEAR(probe.duration, 4.0, 0.05);
    EXPECT_NEAR(probe.lastFrameTime, 119.0 / 30.0, 0.002);

    // faststart: the index ("moov") comes before the media data ("mdat").
    const QByteArray bytes = testing::readFile(path);
    ASSERT_GT(bytes.indexOf("mdat"), 0);
    EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.mp4")});
}

TEST(VideoEncoder, MovIsProRes4444WithAnAlphaPixelFormat)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mov"));
    VideoEncoder::Settings settings{VideoEncoder::Format::movProRes4444, 96, 64, 30, 0};
    ASSERT_TRUE(encodeFrames(path, settings, 12, true).ok());

    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("prores"));
    EXPECT_TRUE(probe.pixelFormat.startsWith(QStringLiteral("yuva444"))) << probe.pixelFormat.toStdString();
    EXPECT_TRUE(probe.container.contains(QStringLiteral("mov")));
    EXPECT_EQ(probe.width, 96);
    EXPECT_EQ(probe.height, 64);
    EXPECT_EQ(probe.frames, 12);

    // The clear parts decode as transparent, the square as opaque.
    const QString png = dir.filePath(QStringLiteral("first.png"));
    const auto run = testing::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                  QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                                                                  QStringLiteral("1"), png});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QImage first(png);
    ASSERT_TRUE(first.hasAlphaChannel());
    EXPECT_EQ(qAlpha(first.pixel(90, 5)), 0);
    EXPECT_EQ(qAlpha(first.pixel(8, 64 / 3 + 8)), 255);
}

TEST(VideoEncoder, GifLoopsForeverWithItsFrameDelays)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.gif"));
    VideoEncoder::Settings settings{VideoEncoder::Format::gif, 81, 47, 30, 1.0 / 15};
    ASSERT_TRUE(encodeFrames(path, settings, 60).ok());

    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, QStringLiteral("gif"));
    EXPECT_EQ(probe.width, 81); // GIFs keep odd sides
    EXPECT_EQ(probe.height, 47);
    EXPECT_EQ(probe.frames, 60);

    const auto info = testing::runTool(QStringLiteral("gifsicle"), {QStringLiteral("--info"), path});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QStringLiteral("loop forever"))) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QStringLiteral("60 images")));
    // 1/15 s is 6.67 centiseconds: each delay rounds to 0.06 or 0.07 s.
    EXPECT_FALSE(info.output.contains(QStringLiteral("delay 0.05s")));
    EXPECT_TRUE(info.output.contains(QStringLiteral("delay 0.07s")));
}

// The frames' hashes as ffmpeg decodes `path` (timestamps left out).
QStringList decodedFrameHashes(const QString& path)
{
    const auto run = testing::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                 QStringLiteral("-i"), path, QStringLiteral("-fps_mode"),
                                                                 QStringLiteral("passthrough"), QStringLiteral("-pix_fmt"),
                                                                 QStringLiteral("rgb24"), QStringLiteral("-f"),
                                                                 QStringLiteral("framemd5"), QStringLiteral("-")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QStringList hashes;
    for (const QString& line : run.output.split(u'\n'))
        if (!line.startsWith(u'#') && line.count(u',') >= 5)
            hashes << line.section(u',', -1).trimmed();
    return hashes;
}

// The same pictures through our encoder and through ffmpeg's command line, which reads them
// as raw BGRA frames at `rate` a second: `inputOptions` go before its input, `outputOptions`
// after it. Each file's decoded frames, for comparing.
struct BothEncodings {
    QStringList ours;
    QStringList ffmpegs;
};

template <typename Colour>
BothEncodings encodeBoth(const TempDir& dir, VideoEncoder::Settings settings, int frameCount, int rate, Colour colour,
                         const QStringList& inputOptions, const QStringList& outputOptions, const QString& extension)
{
    QFile raw(dir.filePath(QStringLiteral("frames.bgra")));
    EXPECT_TRUE(raw.open(QIODevice::WriteOnly));
    std::vector<QImage> frames;
    for (int i = 0; i < frameCount; ++i) {
        QImage image(settings.width, settings.height, QImage::Format_ARGB32);
        for (int y = 0; y < settings.height; ++y)
            for (int x = 0; x < settings.width; ++x)
                image.setPixel(x, y, colour(x, y, i));
        raw.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        frames.push_back(image);
    }
    raw.close();

    const QString ours = dir.filePath(QStringLiteral("ours.") + extension);
    auto encoder = VideoEncoder::open(ours, settings);
    EXPECT_TRUE(encoder.ok());
    if (!encoder)
        return {};
    for (const QImage& frame : frames)
        EXPECT_TRUE(encoder.value()->addFrame(frame).ok());
    EXPECT_TRUE(encoder.value()->finish().ok());

    const QString reference = dir.filePath(QStringLiteral("reference.") + extension);
    const auto made = testing::runTool(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error")} + inputOptions
            + QStringList{QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
                          QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(settings.width).arg(settings.height),
                          QStringLiteral("-framerate"), QString::number(rate), QStringLiteral("-i"), raw.fileName()}
            + outputOptions + QStringList{reference});
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    return {decodedFrameHashes(ours), decodedFrameHashes(reference)};
}

// The palette is made from every frame while the frames wait on disk: the frames come out as
// the one-graph form maps them (ffmpeg's split, palettegen, paletteuse over the clip held in
// memory), here with more colours than a palette holds, so that the choice and the dithering
// show.
TEST(VideoEncoder, GifFramesMatchTheWholeClipPaletteMapping)
{
    TempDir dir;
    constexpr int kFrames = 12;
    const auto both = encodeBoth(
        dir, {VideoEncoder::Format::gif, 48, 32, 30, 1.0 / 15}, kFrames, 15,
        [](int x, int y, int i) { return qRgb(5 * x + 3 * i, 7 * y, (x * y + 20 * i) % 256); }, {},
        {QStringLiteral("-vf"), QStringLiteral("split[a][b];[a]palettegen[p];[b][p]paletteuse")}, QStringLiteral("gif"));
    EXPECT_EQ(both.ffmpegs.size(), kFrames);
    EXPECT_EQ(both.ours, both.ffmpegs);
    // Nothing of the spooled frames is left beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// The pictures are converted to the encoder's pixels in bands of rows on several threads:
// the movie decodes to the same frames as one made by ffmpeg from the same pictures with its
// conversion in one thread and the same encoder. The picture is tall enough for many bands,
// with colour changing along every row and column so that a seam between bands would show.
TEST(VideoEncoder, Mp4FramesMatchFfmpegsOneThreadConversion)
{
    TempDir dir;
    constexpr int kFrames = 4;
    const auto both = encodeBoth(
        dir, {VideoEncoder::Format::mp4H264, 96, 270, 30, 0}, kFrames, 30,
        [](int x, int y, int i) { return qRgb((7 * x + 5 * y + 9 * i) % 256, (3 * y + x * y) % 256, (11 * y + 40 * i) % 256); },
        {QStringLiteral("-filter_threads"), QStringLiteral("1")},
        {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        QStringLiteral("mp4"));
    EXPECT_EQ(both.ffmpegs.size(), kFrames);
    EXPECT_EQ(both.ours, both.ffmpegs);
}

// An encoder writes some frames only when finishing: the H.264 encoder holds frames back to
// look ahead (all ten here), a GIF writes none before its palette. Finishing tells each one
// written, and a stop heard there abandons the file.
TEST(VideoEncoder, FinishTellsEachFrameItWritesAndStopsWhenTold)
{
    const struct {
        const char* name;
        VideoEncoder::Format format;
    } cases[] = {{"clip.mp4", VideoEncoder::Format::mp4H264}, {"clip.gif", VideoEncoder::Format::gif}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.writeFile(QString::fromLatin1(c.name), "earlier export");
        const VideoEncoder::Settings settings{c.format, 64, 48, 30, 0.1};
        const auto addTen = [&](VideoEncoder& encoder) {
            for (int i = 0; i < 10; ++i)
                ASSERT_TRUE(encoder.addFrame(movingSquare(64, 48, i, false)).ok());
        };

        auto stopped = VideoEncoder::open(path, settings);
        ASSERT_TRUE(stopped.ok());
        addTen(*stopped.value());
        const auto stop = stopped.value()->finish([](int) { return false; });
        ASSERT_FALSE(stop.ok());
        stopped.value().reset();
        EXPECT_EQ(testing::readFile(path), QByteArray("earlier export"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(c.name)});

        auto encoder = VideoEncoder::open(path, settings);
        ASSERT_TRUE(encoder.ok());
        addTen(*encoder.value());
        EXPECT_EQ(encoder.value()->writtenFrames(), 0) << "every frame waits for the finish";
        QList<int> told;
        ASSERT_TRUE(encoder.value()->finish([&](int written) {
            told.append(written);
            return true;
        }).ok());
        EXPECT_EQ(told, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(encoder.value()->writtenFrames(), 10);
        EXPECT_EQ(probeVideo(path).frames, 10);
    }
}

TEST(VideoEncoder, AFailedOrAbandonedExportLeavesTheEarlierFileAlone)
{
    TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("clip.mp4"), "earlier export");
    VideoEncoder::Settings settings{VideoEncoder::Format::mp4H264, 64, 64, 30, 0};
    {
        auto encoder = VideoEncoder::open(path, settings);
        ASSERT_TRUE(encoder.ok());
        ASSERT_TRUE(encoder.value()->addFrame(movingSquare(64, 64, 0, false)).ok());
        // Dropped without finishing.
    }
    EXPECT_EQ(testing::readFile(path), QByteArray("earlier export"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.mp4")});

    // Finishing without a frame fails at once instead of writing an empty movie.
    auto empty = VideoEncoder::open(path, settings);
    ASSERT_TRUE(empty.ok());
    const auto finished = empty.value()->finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().explanation(), QStringLiteral("Video encoding failed: No frames to encode."));
    EXPECT_EQ(testing::readFile(path), QByteArray("earlier export"));
}

TEST(VideoEncoder, AnUnwritableDestinationFailsWithAnError)
{
    TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("not-a-folder"), "x");
    VideoEncoder::Settings settings{VideoEncoder::Format::mp4H264, 64, 64, 30, 0};
    const auto encoder = VideoEncoder::open(file + QStringLiteral("/clip.mp4"), settings);
    ASSERT_FALSE(encoder.ok());
    EXPECT_EQ(encoder.error().title(), QStringLiteral("Export failed"));
    EXPECT_TRUE(encoder.error().explanation().startsWith(QStringLiteral("Video encoding failed: ")));
}

TEST(VideoEncoder, ReplacesAnExistingFileOnceComplete)
{
    TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("clip.gif"), "earlier export");
    VideoEncoder::Settings settings{VideoEncoder::Format::gif, 40, 40, 30, 0.1};
    ASSERT_TRUE(encodeFrames(path, settings, 8).ok());
    EXPECT_TRUE(testing::readFile(path).startsWith("GIF89a"));
}

} // namespace
} // namespace sculptory::exporting
