// Encoding clips: 120 frames of 1920 × 1080 as H.264 MP4, ProRes 4444 MOV with alpha and a
// palette GIF, beside the ffmpeg command line with the same codec settings. Both sides take
// the same input, the frames as raw BGRA in one file, and run as fresh processes in
// alternated pairs (ours is this program with --encode, which maps one frame at a time and
// hands it to our encoder as it stands); each side's median and the median ratio of the pairs
// close the run (goal: no slower than 1.2 × ffmpeg). Then a 20-frame 1080p turntable export
// end to end (render, overlays, encode) of a small textured model, in process.

#include "export/SnapshotFixtures.h"
#include "export/TurntableVideoExporter.h"
#include "export/VideoEncoder.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using sculptory::exporting::VideoEncoder;

constexpr int kFrames = 120;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QString g_folder;
QString g_model;

// A turntable-like frame: a shaded ball moving over a gradient, half of it clear for the
// alpha movie.
QImage makeFrame(int index)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(28, 29, 33));
    sky.setColorAt(1, QColor(60, 62, 70));
    painter.fillRect(QRect(0, 0, kWidth, kHeight / 2), sky);
    const double angle = 2 * M_PI * index / kFrames;
    QRadialGradient ball(QPointF(960 + 500 * std::sin(angle) - 60, 540 - 80), 300);
    ball.setColorAt(0, QColor(250, 230, 210));
    ball.setColorAt(1, QColor(200, 80, 50));
    painter.setBrush(ball);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(960 + 500 * std::sin(angle), 540), 260, 260);
    for (int i = 0; i < 24; ++i)
        painter.fillRect(QRect(80 * i + (index * 7) % 80, 980, 40, 40), QColor(90 + 6 * i, 120, 200));
    painter.end();
    return image;
}

QString outPath(const char* name) { return QDir(g_folder).filePath(QString::fromLatin1(name)); }

QString framesPath() { return outPath("frames.bgra"); }

struct Kind {
    const char* name;      // in the ratio line
    const char* argument;  // --encode's format argument
    VideoEncoder::Format format;
    const char* output;
    std::vector<std::string> ffmpegCodec;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list{
        {"MP4 (H.264)", "mp4", VideoEncoder::Format::mp4H264, "out.mp4",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}},
        {"MOV (ProRes 4444 with alpha)", "mov", VideoEncoder::Format::movProRes4444, "out.mov",
         {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"}},
        {"GIF (palette)", "gif", VideoEncoder::Format::gif, "out.gif",
         {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"}},
    };
    return list;
}

// Our side, in a fresh process: each raw frame mapped from the file in turn and handed to our
// encoder as it stands, as straight-alpha BGRA, which is how ffmpeg takes the same bytes
// ("-pix_fmt bgra"). A frame is unmapped once the encoder has taken its copy, so the input
// stays out of the peak memory, as it is out of ffmpeg's.
int encode(const QString& format, const QString& frames, const QString& output)
{
    const auto kind = std::find_if(kinds().begin(), kinds().end(), [&](const Kind& k) { return format == QLatin1String(k.argument); });
    QFile file(frames);
    if (kind == kinds().end() || !file.open(QIODevice::ReadOnly))
        return 1;
    const qint64 frameBytes = qint64(kWidth) * kHeight * 4;
    VideoEncoder::Settings settings{kind->format, kWidth, kHeight, 30, 1.0 / 15};
    auto encoder = VideoEncoder::open(output, settings);
    if (!encoder)
        return 1;
    for (qint64 at = 0; at + frameBytes <= file.size(); at += frameBytes) {
        uchar* bytes = file.map(at, frameBytes);
        if (!bytes)
            return 1;
        const bool added = encoder.value()->addFrame(QImage(bytes, kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32)).ok();
        file.unmap(bytes);
        if (!added)
            return 1;
    }
    return encoder.value()->finish() ? 0 : 1;
}

void encodeAgainstFfmpeg(benchmark::State& state, const Kind& kind)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    std::vector<std::string> peer{ffmpeg.toStdString(), "-y", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra",
                                  "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-framerate", "30",
                                  "-i", framesPath().toStdString()};
    peer.insert(peer.end(), kind.ffmpegCodec.begin(), kind.ffmpegCodec.end());
    peer.push_back(outPath("ffmpeg-").toStdString() + kind.output);
    sculptory::bench::compareCommands(state, std::string("Encode 120 frames of 1920 x 1080 as ") + kind.name, "ffmpeg",
                                      {sculptory::bench::selfPath(), "--encode", kind.argument, framesPath().toStdString(),
                                       outPath("ours-").toStdString() + kind.output},
                                      peer);
    state.counters["frames"] = kFrames;
}

void BM_Mp4AgainstFfmpeg(benchmark::State& state) { encodeAgainstFfmpeg(state, kinds()[0]); }
void BM_MovAgainstFfmpeg(benchmark::State& state) { encodeAgainstFfmpeg(state, kinds()[1]); }
void BM_GifAgainstFfmpeg(benchmark::State& state) { encodeAgainstFfmpeg(state, kinds()[2]); }
BENCHMARK(BM_Mp4AgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_MovAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_GifAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// 20 frames of 1920 × 1080: rendered offscreen, badge-free but watermarked and captioned,
// encoded as H.264.
void BM_Turntable20Frames1080p(benchmark::State& state)
{
    sculptory::exporting::VideoOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = 20;
    options.seconds = 1.0;
    options.captionText = QStringLiteral("12.3k tris \u00B7 seed 42");
    for (auto _ : state) {
        const auto status = sculptory::exporting::TurntableVideoExporter::exportMotion(g_model, outPath("turntable.mp4"), options);
        if (!status) {
            state.SkipWithError(status.error().explanation().toStdString().c_str());
            return;
        }
    }
    state.counters["frames"] = 20;
    state.counters["ms_per_frame"] = benchmark::Counter(20, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Turntable20Frames1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--encode")
        return encode(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    sculptory::testing::TempDir dir;
    g_folder = dir.path();
    {
        QFile frames(framesPath());
        if (!frames.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < kFrames; ++i) {
            const QImage frame = makeFrame(i);
            frames.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
        }
    }
    g_model = sculptory::testing::writeSnapshotModel(dir);
    std::printf("peer: %s\n", sculptory::bench::toolVersion("ffmpeg -version").c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
