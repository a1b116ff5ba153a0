// The welcome showcase's pictures: drawing one turntable frame of a showcase model with the
// offscreen renderer at the sizes the views show (138 pixels in the welcome tile, 244 in the
// engine details, both at 1× and 2×), reading one stored frame back from its JPEG file, and
// the time and resident memory of filling the picture cache with one example's whole turn
// (photograph and 72 frames) from disk, as a view does when it comes back to an example.

#include "render/RenderThread.h"
#include "ui/settings/showcase/ShowcaseExample.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "ui/settings/showcase/ShowcaseRenderer.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <string>

using namespace sculptory;
using ui::showcase::ShowcaseExample;
using ui::showcase::ShowcaseImageCache;

namespace {

double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_RenderFrame(benchmark::State& state)
{
    const int side = int(state.range(0));
    ui::showcase::ShowcaseRenderer renderer;
    int frame = 0;
    if (renderer.frame("moai", 0, 72, side).isNull()) {
        state.SkipWithError(render::RenderThread::shared().contextError().toStdString().c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.frame("moai", frame++ % 72, 72, side));
    state.counters["pixels"] = side;
}
BENCHMARK(BM_RenderFrame)->Arg(138)->Arg(244)->Arg(276)->Arg(488)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeStoredFrame(benchmark::State& state)
{
    const int side = int(state.range(0));
    const QImage picture = ui::showcase::ShowcaseRenderer().frame("figurine", 10, 72, side);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    writer.write(picture);
    for (auto _ : state) {
        QBuffer input(&bytes);
        input.open(QIODevice::ReadOnly);
        QImageReader reader(&input, "jpg");
        benchmark::DoNotOptimize(reader.read().convertToFormat(QImage::Format_RGB32));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeStoredFrame)->Arg(138)->Arg(276)->Arg(488)->Unit(benchmark::kMicrosecond);

// One example's turn, first drawn (filling the disk cache), then read back into a fresh cache.
void BM_TurnFromDisk(benchmark::State& state)
{
    const int side = int(state.range(0));
    QTemporaryDir folder;
    const ShowcaseExample& example = ShowcaseExample::gallery().front();
    QElapsedTimer drawing;
    drawing.start();
    {
        ShowcaseImageCache warm(folder.path(), {}, 1);
        warm.frame(example, 0, side);
        if (!QTest::qWaitFor([&] { return warm.isSettled(example, side); }, 300000)) {
            state.SkipWithError("the turn was not drawn within 5 minutes");
            return;
        }
    }
    state.counters["first_draw_ms"] = double(drawing.elapsed());
    double memory = 0;
    for (auto _ : state) {
        const double before = residentMiB();
        ShowcaseImageCache cache(folder.path(), {}, 1);
        cache.frame(example, 0, side);
        if (!QTest::qWaitFor([&] { return cache.isSettled(example, side); }, 60000)) {
            state.SkipWithError("the turn was not read back within a minute");
            break;
        }
        memory = residentMiB() - before;
        state.counters["cache_MiB"] = double(cache.bytesInMemory()) / (1024.0 * 1024.0);
    }
    state.counters["resident_growth_MiB"] = memory;
}
BENCHMARK(BM_TurnFromDisk)->Arg(138)->Arg(276)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
