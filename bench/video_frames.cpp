// Sampling and choosing frames from a 60-second 1080p H.264 clip, as a dropped video gets
// them: 24 samples for an engine run and 72 for a scan, each decoded in-process, turned
// upright, scaled to 720 pixels and measured for sharpness, then the picker's selection.
// The ffmpeg tool decoding the same frames one command at a time (`ffmpeg -ss t -i clip
// -frames:v 1`, scaled the same way, output dropped) runs in the same process as a yardstick;
// the ratio is printed at the end.

#include "generation/VideoFrameExtractor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

namespace Extractor = sculptory::generation::VideoFrameExtractor;

QString g_clip;
QString g_ffmpeg;
std::map<int, double> g_oursSeconds;
std::map<int, double> g_ffmpegSeconds;

bool makeClip(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(g_ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "60",
                            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

void BM_SampleAndSelect(benchmark::State& state)
{
    const int samples = int(state.range(0));
    int chosen = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const Extractor::ExtractionResult result = Extractor::candidates(g_clip, samples, 720);
        if (!std::holds_alternative<Extractor::Extraction>(result)) {
            state.SkipWithError("sampling failed");
            return;
        }
        chosen = int(Extractor::select(std::get<Extractor::Extraction>(result).candidates, 4).size());
    }
    g_oursSeconds[samples] = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(samples) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["chosen"] = chosen;
    state.counters["peak MiB"] = sculptory::bench::peakResidentMiB();
}

void BM_FfmpegToolPerFrame(benchmark::State& state)
{
    const int samples = int(state.range(0));
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        for (const double time : Extractor::sampleTimes(60, samples)) {
            QProcess ffmpeg;
            ffmpeg.start(g_ffmpeg, {"-v", "error", "-ss", QString::number(time, 'f', 3), "-i", g_clip, "-frames:v",
                                    "1", "-vf", "scale=720:-2", "-f", "null", "-"});
            if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
        }
    }
    g_ffmpegSeconds[samples] = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(samples) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SampleAndSelect)->Arg(24)->Arg(72)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// One round of the tool is enough: each frame is a process of its own, and that cost dominates.
BENCHMARK(BM_FfmpegToolPerFrame)->Arg(24)->Arg(72)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (g_ffmpeg.isEmpty()) {
        std::fprintf(stderr, "the ffmpeg tool is needed to make the clip (scripts/setup installs it)\n");
        return 1;
    }
    QTemporaryDir folder;
    g_clip = folder.filePath(QStringLiteral("clip-1080p-60s.mp4"));
    if (!makeClip(g_clip)) {
        std::fprintf(stderr, "the clip could not be made\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [samples, ours] : g_oursSeconds) {
        const double tool = g_ffmpegSeconds[samples];
        if (ours > 0 && tool > 0)
            std::printf("%d frames: %.0f ms here (with sharpness and selection), %.0f ms with one ffmpeg command per "
                        "frame; ratio %.2f (below 1 is faster than the tool)\n",
                        samples, ours * 1e3, tool * 1e3, ours / tool);
    }
    return 0;
}
