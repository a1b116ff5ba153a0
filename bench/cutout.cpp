// Cutting the subject out of a 2048-pixel photo with the built-in engine: the work behind the
// automatic cutout of every dropped photo and each step of a batch over the extra views. The
// photo is synthetic (a shaded ball on a wood-like backdrop) so that the mask's overlap with
// the known subject is reported beside the time.

#include "generation/BuiltinCutoutEngine.h"

#include "../tests/generation/CutoutPictures.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

void BM_BuiltinCutout(benchmark::State& state)
{
    const int side = int(state.range(0));
    const sculptory::testing::SubjectPicture picture = sculptory::testing::subjectPicture(
        {side, side * 3 / 4}, sculptory::testing::Backdrop::textured,
        {QRectF(side * 0.3, side * 0.15, side * 0.42, side * 0.42)});
    const sculptory::generation::BuiltinCutoutEngine engine;
    double iou = 0;
    for (auto _ : state) {
        const sculptory::core::Result<QImage> cutout = engine.cutout(picture.photo);
        if (!cutout.ok()) {
            state.SkipWithError("the cutout failed");
            return;
        }
        iou = sculptory::testing::maskIoU(*cutout, picture.truth);
    }
    state.counters["IoU"] = iou;
    state.counters["megapixels/s"] = benchmark::Counter(
        double(picture.photo.width()) * picture.photo.height() / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BuiltinCutout)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
