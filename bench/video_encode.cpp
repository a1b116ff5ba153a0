// Encoding clips in-process: 120 frames of 1920 × 1080 as H.264 MP4, ProRes 4444 MOV with
// alpha and a palette GIF, each beside the ffmpeg command line encoding the same frames from
// PNG files with the same codec settings in the same run (goal: no slower than 1.2 × ffmpeg).
// Then a 20-frame 1080p turntable export end to end (render, overlays, encode) of a small
// textured model. Ratios are printed at the end.

#include "export/SnapshotFixtures.h"
#include "export/TurntableVideoExporter.h"
#include "export/VideoEncoder.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>

namespace {

using sculptory::exporting::VideoEncoder;

constexpr int kFrames = 120;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QList<QImage> g_frames;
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

void encodeOurs(benchmark::State& state, VideoEncoder::Format format, const char* name)
{
    for (auto _ : state) {
        VideoEncoder::Settings settings{format, kWidth, kHeight, 30, 1.0 / 15};
        auto encoder = VideoEncoder::open(outPath(name), settings);
        if (!encoder) {
            state.SkipWithError(encoder.error().explanation().toStdString().c_str());
            return;
        }
        for (const QImage& frame : g_frames)
            if (!encoder.value()->addFrame(frame)) {
                state.SkipWithError("a frame failed");
                return;
            }
        if (!encoder.value()->finish()) {
            state.SkipWithError("finishing failed");
            return;
        }
    }
    state.counters["frames"] = kFrames;
    state.counters["bytes"] = double(QFile(outPath(name)).size());
}

void encodeFfmpeg(benchmark::State& state, const QStringList& codec, const char* name)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    const QStringList arguments = QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                                              QStringLiteral("-framerate"), QStringLiteral("30"), QStringLiteral("-i"),
                                              QDir(g_folder).filePath(QStringLiteral("frame_%03d.png"))}
                                  + codec + QStringList{outPath(name)};
    for (auto _ : state) {
        QProcess process;
        process.start(ffmpeg, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["frames"] = kFrames;
    state.counters["bytes"] = double(QFile(outPath(name)).size());
}

void BM_Mp4Ours(benchmark::State& state) { encodeOurs(state, VideoEncoder::Format::mp4H264, "ours.mp4"); }
void BM_Mp4Ffmpeg(benchmark::State& state)
{
    encodeFfmpeg(state, {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                         QStringLiteral("-movflags"), QStringLiteral("+faststart")}, "ffmpeg.mp4");
}
void BM_MovOurs(benchmark::State& state) { encodeOurs(state, VideoEncoder::Format::movProRes4444, "ours.mov"); }
void BM_MovFfmpeg(benchmark::State& state)
{
    encodeFfmpeg(state, {QStringLiteral("-c:v"), QStringLiteral("prores_ks"), QStringLiteral("-profile:v"), QStringLiteral("4444"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuva444p10le")}, "ffmpeg.mov");
}
void BM_GifOurs(benchmark::State& state) { encodeOurs(state, VideoEncoder::Format::gif, "ours.gif"); }
void BM_GifFfmpeg(benchmark::State& state)
{
    encodeFfmpeg(state, {QStringLiteral("-vf"), QStringLiteral("split[a][b];[a]palettegen[p];[b][p]paletteuse")}, "ffmpeg.gif");
}
BENCHMARK(BM_Mp4Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Mp4Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MovOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MovFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GifOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GifFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    sculptory::testing::TempDir dir;
    g_folder = dir.path();
    for (int i = 0; i < kFrames; ++i) {
        g_frames << makeFrame(i);
        g_frames.last().save(QDir(g_folder).filePath(QString::asprintf("frame_%03d.png", i + 1)));
    }
    g_model = sculptory::testing::writeSnapshotModel(dir);

    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* kind : {"Mp4", "Mov", "Gif"}) {
        const double ours = reporter.realTime(std::string("BM_") + kind + "Ours/iterations:2/real_time");
        const double ffmpeg = reporter.realTime(std::string("BM_") + kind + "Ffmpeg/iterations:2/real_time");
        if (ours > 0 && ffmpeg > 0)
            std::printf("%s: in-process / ffmpeg time ratio %.2f (goal: at most 1.2)\n", kind, ours / ffmpeg);
    }
    return 0;
}
