// Encoding clips beside the ffmpeg command line with the same codec settings: 120 frames of
// 1920 × 1080 as H.264 MP4 and as ProRes 4444 MOV with alpha, and the GIF the program writes
// of a 4-second 1080p clip (its frame count and size: 60 frames of 640 × 360 at 15 a second)
// through the palette. Both sides take the same input, the frames as raw BGRA in one file, and
// run as fresh processes in alternated pairs (ours is this program with --encode, which maps
// one frame at a time and hands it to our encoder as it stands); each row closes with both
// sides' medians (wall, processor, peak memory), the median ratio of the pairs, the ratio of
// the processor times and the load average (goal: no slower and no larger than 1.2 × ffmpeg).
// Then where an export's time goes (drawing, encoding, the encoder's flush or the GIF's
// palette pass) for a 4-second 1080p clip and its GIF, of the spider and of a 12-triangle
// box, and a 20-frame 1080p turntable export end to end, in process.

#include "export/SnapshotFixtures.h"
#include "export/TurntableVideoExporter.h"
#include "export/VideoEncoder.h"
#include "support/OutsideModels.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The machine's load over the last minute, five and fifteen, as /proc/loadavg has it.
std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString() : "unknown";
}

QString outPath(const char* name) { return QDir(g_folder).filePath(QString::fromLatin1(name)); }

// What the program's GIF export writes of a 4-second 1080p clip at 30 frames a second.
sculptory::exporting::VideoOptions gifClip()
{
    sculptory::exporting::VideoOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.fps = 30;
    options.seconds = 4.0;
    return options;
}

struct Kind {
    const char* name;      // in the ratio line
    const char* argument;  // --encode's format argument
    VideoEncoder::Format format;
    const char* output;
    std::vector<std::string> ffmpegCodec;

    bool isGif() const { return format == VideoEncoder::Format::gif; }
    QSize size() const
    {
        return isGif() ? sculptory::exporting::TurntableVideoExporter::gifSize(gifClip()) : QSize(kWidth, kHeight);
    }
    int frames() const { return isGif() ? sculptory::exporting::TurntableVideoExporter::gifFrameCount(gifClip()) : kFrames; }
    double gifDelay() const { return sculptory::exporting::TurntableVideoExporter::gifFrameDelay(gifClip().seconds, frames()); }
    int framesPerSecond() const { return isGif() ? int(std::lround(1.0 / gifDelay())) : 30; }
    QString input() const { return outPath(isGif() ? "gif-frames.bgra" : "frames.bgra"); }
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

// Each kind's input: the GIF's frames are the clip's every other frame at the GIF's size, on
// the studio's dark grey, as the export hands them over.
bool writeInputs()
{
    for (const Kind& kind : {kinds()[0], kinds()[2]}) {
        QFile raw(kind.input());
        if (!raw.open(QIODevice::WriteOnly))
            return false;
        for (int i = 0; i < kind.frames(); ++i) {
            QImage frame = makeFrame(i * kFrames / kind.frames());
            if (kind.isGif()) {
                QImage flat(kind.size(), QImage::Format_ARGB32);
                flat.fill(QColor(28, 29, 33));
                QPainter painter(&flat);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(flat.rect(), frame);
                painter.end();
                frame = flat;
            }
            raw.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
        }
        if (raw.error() != QFileDevice::NoError)
            return false;
    }
    return true;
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
    const QSize size = kind->size();
    const qint64 frameBytes = qint64(size.width()) * size.height() * 4;
    VideoEncoder::Settings settings{kind->format, size.width(), size.height(), 30, kind->gifDelay()};
    auto encoder = VideoEncoder::open(output, settings);
    if (!encoder)
        return 1;
    for (qint64 at = 0; at + frameBytes <= file.size(); at += frameBytes) {
        uchar* bytes = file.map(at, frameBytes);
        if (!bytes)
            return 1;
        const QImage frame(bytes, size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32);
        const bool added = encoder.value()->addFrame(frame).ok();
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
    const QSize size = kind.size();
    const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
    std::vector<std::string> peer{ffmpeg.toStdString(), "-y", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra",
                                  "-video_size", sizeText, "-framerate", std::to_string(kind.framesPerSecond()),
                                  "-i", kind.input().toStdString()};
    peer.insert(peer.end(), kind.ffmpegCodec.begin(), kind.ffmpegCodec.end());
    peer.push_back(outPath("ffmpeg-").toStdString() + kind.output);
    const std::string what = "Encode " + std::to_string(kind.frames()) + " frames of " + sizeText + " as " + kind.name;
    const auto result = sculptory::bench::compareCommands(
        state, what, "ffmpeg",
        {sculptory::bench::selfPath(), "--encode", kind.argument, kind.input().toStdString(),
         outPath("ours-").toStdString() + kind.output},
        peer);
    if (result.ok && result.peerCpuSeconds > 0 && result.peerPeakMiB > 0)
        std::printf("%s: processor ratio %.2f, peak memory ratio %.2f, load average %s\n", what.c_str(),
                    result.oursCpuSeconds / result.peerCpuSeconds, result.oursPeakMiB / result.peerPeakMiB,
                    loadAverage().c_str());
    std::fflush(stdout);
    state.counters["frames"] = kind.frames();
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

// Where the time of a real export goes: a 4-second 1080p clip at 30 frames a second and the
// GIF of the same settings, of the spider (the assimp test model of 18 parts) and of a
// 12-triangle box. Each phase is timed on its own: the frames drawn with their overlays, then
// handed to the encoder one by one, then the encoder's flush (a movie's frames held back to
// look ahead; a GIF's palette and its second pass). Then the whole export as the program runs
// it, with what its progress did after the last frame was drawn.
struct PhaseModel {
    const char* name;
    QString (*path)();
};

void exportPhases(benchmark::State& state, const PhaseModel& model, bool gif)
{
    namespace Exporter = sculptory::exporting::TurntableVideoExporter;
    const QString path = model.path();
    if (!sculptory::testing::hasOutsideModel(path)) {
        state.SkipWithError(sculptory::testing::outsideModelsHint());
        return;
    }
    sculptory::exporting::VideoOptions options = gifClip();
    options.captionText = QStringLiteral("seed 42");
    const int count = gif ? Exporter::gifFrameCount(options) : Exporter::motionFrameCount(options);
    const QSize size = gif ? Exporter::gifSize(options) : QSize(kWidth, kHeight);
    const QString out = outPath(gif ? "phases.gif" : "phases.mp4");
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    for (auto _ : state) {
        auto start = Clock::now();
        const QList<QImage> frames = Exporter::previewFrames(path, options, options.clockwise, count,
                                                             std::max(size.width(), size.height()), true);
        const double drawing = since(start);
        VideoEncoder::Settings settings{gif ? VideoEncoder::Format::gif : VideoEncoder::Format::mp4H264, size.width(),
                                        size.height(), options.fps, Exporter::gifFrameDelay(options.seconds, count)};
        auto encoder = VideoEncoder::open(out, settings);
        if (!encoder || frames.size() != count) {
            state.SkipWithError("the frames could not be drawn or the encoder opened");
            return;
        }
        start = Clock::now();
        for (const QImage& frame : frames)
            (void)encoder.value()->addFrame(frame);
        const double handing = since(start);
        start = Clock::now();
        (void)encoder.value()->finish();
        const double flush = since(start);

        // The whole export: when the last frame was drawn, and the steps its progress told after.
        start = Clock::now();
        double lastDrawn = 0;
        int countAtLastDrawn = 0;
        int stepsAfter = 0;
        const auto progress = [&](int done, int, const QImage& frame) {
            if (!frame.isNull()) {
                lastDrawn = since(start);
                countAtLastDrawn = done;
                stepsAfter = 0;
            } else {
                ++stepsAfter;
            }
            return true;
        };
        const auto status = gif ? Exporter::exportGIF(path, out, options, progress)
                                : Exporter::exportMotion(path, out, options, progress);
        const double whole = since(start);
        if (!status) {
            state.SkipWithError(status.error().explanation().toStdString().c_str());
            return;
        }
        std::printf("%s %s, %d frames of %dx%d: drawing %.1f s, handing to the encoder %.1f s, %s %.1f s; whole export "
                    "%.1f s, of which %.1f s after the last frame was drawn, its count moving from %d of %d in %d steps "
                    "(load average %s)\n",
                    model.name, gif ? "GIF" : "MP4", count, size.width(), size.height(), drawing, handing,
                    gif ? "palette and second pass" : "flush", flush, whole, whole - lastDrawn, countAtLastDrawn, count,
                    stepsAfter, loadAverage().c_str());
        std::fflush(stdout);
        state.SetIterationTime(whole);
    }
}

const PhaseModel kSpider{"spider.obj", sculptory::testing::spiderObj};
const PhaseModel kBox{"12-triangle box", sculptory::testing::boxTexturedGlb};
void BM_PhasesSpiderMp4(benchmark::State& state) { exportPhases(state, kSpider, false); }
void BM_PhasesSpiderGif(benchmark::State& state) { exportPhases(state, kSpider, true); }
void BM_PhasesBoxMp4(benchmark::State& state) { exportPhases(state, kBox, false); }
void BM_PhasesBoxGif(benchmark::State& state) { exportPhases(state, kBox, true); }
BENCHMARK(BM_PhasesSpiderMp4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PhasesSpiderGif)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PhasesBoxMp4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PhasesBoxGif)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
    if (!writeInputs())
        return 1;
    g_model = sculptory::testing::writeSnapshotModel(dir);
    std::printf("peer: %s\n", sculptory::bench::toolVersion("ffmpeg -version").c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
