// The export pages' live previews, each rendered off the GUI thread after a short pause in the
// changes: one 384-pixel still with the watermark, a batch of four 400-pixel angles with their
// combined sheet, and the clip preview of 90 frames of 520 pixels. A preview should arrive in
// well under a second on a software renderer; the clip preview in a few seconds.

#include "export/SnapshotFixtures.h"
#include "export/TurntableVideoExporter.h"
#include "ui/exportpanels/StillRendering.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

namespace StillRendering = sculptory::ui::StillRendering;
using sculptory::exporting::RenderAngle;

QString g_model;

StillRendering::Request stillRequest(int side)
{
    StillRendering::Request request;
    request.modelPath = g_model;
    request.size = QSize(side, side);
    request.watermark = true;
    return request;
}

void BM_StillPreview384(benchmark::State& state)
{
    const StillRendering::Request request = stillRequest(384);
    for (auto _ : state) {
        const QImage image = StillRendering::renderStamped(request);
        if (image.isNull()) {
            state.SkipWithError("the still did not render");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_StillPreview384)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BatchPreviews4x400(benchmark::State& state)
{
    const StillRendering::Request request = stillRequest(400);
    const std::vector angles{RenderAngle::front, RenderAngle::threeQuarter, RenderAngle::side, RenderAngle::back};
    for (auto _ : state) {
        const StillRendering::AngleImages renders = StillRendering::renderBatch(request, angles);
        const QImage sheet = StillRendering::combinedSheet(renders, Qt::transparent, {}, true);
        if (renders.size() != angles.size() || sheet.isNull()) {
            state.SkipWithError("the batch did not render");
            return;
        }
    }
    state.counters["angles"] = double(angles.size());
}
BENCHMARK(BM_BatchPreviews4x400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ClipPreview90x520(benchmark::State& state)
{
    sculptory::exporting::VideoExportSettings settings;
    const sculptory::exporting::VideoOptions options = settings.exporterOptions({}, {});
    for (auto _ : state) {
        const QList<QImage> frames = sculptory::exporting::TurntableVideoExporter::previewFrames(g_model, options, true, 90, 520, true);
        if (frames.size() != 90) {
            state.SkipWithError("the clip preview did not render");
            return;
        }
    }
    state.counters["frames"] = 90;
    state.counters["ms_per_frame"] = benchmark::Counter(90, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClipPreview90x520)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    sculptory::testing::TempDir dir;
    g_model = sculptory::testing::writeSnapshotModel(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
