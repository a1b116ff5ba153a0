// A Photo Scan run on 24 pictures of a textured box (480 × 360, rendered by the offscreen
// renderer, as in the end-to-end test): the wall time from the start of the run to its model,
// and the peak memory of the largest COLMAP or Python step and of this process. Each step is
// a child process; its high-water mark is read from the kernel's accounting of reaped
// children, which keeps the largest of every run so far (the balanced run's figure covers
// the fast run's too). Run it with the machine otherwise idle: COLMAP uses every core.

#include "../tests/photoscan_e2e/ScanViews.h"
#include "BenchSupport.h"

#include "app/PhotoScanBackend.h"
#include "storage/PhotogrammetrySupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

namespace {

using namespace sculptory;
using Event = core::GenerationProgressEvent;

void BM_PhotoScanTwentyFourViews(benchmark::State& state)
{
    if (!storage::PhotogrammetrySupport::isAvailable()) {
        state.SkipWithError("COLMAP is not installed");
        return;
    }
    const QList<QImage> views = sculptory::testing::renderRingViews(
        sculptory::testing::makeBlotchedBox({1.6f, 1.0f, 0.7f}), 24, {480, 360}, 3.3f);
    if (views.size() != 24) {
        state.SkipWithError("the offscreen renderer could not draw the views");
        return;
    }
    QTemporaryDir root;
    core::GenerationRequest request;
    request.jobID = QStringLiteral("bench");
    request.jobFolder = root.filePath(QStringLiteral("job"));
    request.tempDir = root.filePath(QStringLiteral("temp"));
    request.preset = static_cast<core::GenerationPreset>(state.range(0));
    QDir().mkpath(request.jobFolder);
    QDir().mkpath(request.tempDir);
    for (int i = 0; i < views.size(); ++i) {
        const QString path = request.jobFolder + QStringLiteral("/photo_%1.png").arg(i, 2, 10, QLatin1Char('0'));
        views[i].save(path);
        if (i == 0)
            request.inputImage = path;
        else
            request.viewImages << path;
    }

    app::PhotoScanBackend backend(&storage::PhotogrammetrySupport::isAvailable);
    bool finished = false;
    for (auto _ : state) {
        std::unique_ptr<engines::GenerationEventStream> stream = backend.generate(request, {});
        QObject::connect(stream.get(), &engines::GenerationEventStream::eventReceived, [&](const Event& event) {
            finished = finished || event.as<Event::JobFinished>();
        });
        while (!stream->hasEnded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
    }
    if (!finished)
        state.SkipWithError("the run did not produce a model");
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["peak step MiB"] = double(children.ru_maxrss) / 1024.0;
    state.counters["peak self MiB"] = sculptory::bench::peakResidentMiB();
    state.counters["photos"] = double(views.size());
}

// The argument is the preset (0 fast, 1 balanced, 2 quality).
BENCHMARK(BM_PhotoScanTwentyFourViews)
    ->Arg(int(core::GenerationPreset::fast))
    ->Arg(int(core::GenerationPreset::balanced))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
