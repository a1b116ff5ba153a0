// The coordinator's restore at launch with 10 spooled requests carrying 2048-pixel photos:
// the time from restoreOnLaunch() until the queue is back, and the longest the GUI thread
// was busy in one go meanwhile: as wall time ("gui_max_ms") and as the thread's own processor
// time ("gui_max_cpu_ms", which a loaded machine does not inflate). The spool is read and its
// photos decoded off the GUI thread, so these stay far below the restore's own time. An engine update
// holds the pack throughout, so no run starts and the figure is the restore alone.

#include "engines/EnginePackHold.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationTestSupport.h"
#include "generation/QueueSpool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>

#include <algorithm>
#include <ctime>

namespace {

using namespace sculptory;

constexpr int kQueued = 10;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QList<generation::QueuedRequest> bigQueue()
{
    QList<generation::QueuedRequest> queue;
    for (int i = 0; i < kQueued; ++i) {
        QImage photo(2048, 1536, QImage::Format_RGB32);
        QPainter painter(&photo);
        for (int y = 0; y < photo.height(); y += 64)
            painter.fillRect(0, y, photo.width(), 64, QColor::fromHsv((y / 64 * 23 + i * 31) % 360, 160, 200));
        painter.end();
        generation::QueuedRequest request;
        request.name = QStringLiteral("request %1").arg(i);
        request.sourceImagePath = QStringLiteral("/photos/%1.jpg").arg(i);
        request.sourceImage = generation::makeSharedImage(photo);
        queue << request;
    }
    return queue;
}

void BM_CoordinatorRestore10x2048(benchmark::State& state)
{
    const QList<generation::QueuedRequest> queue = bigQueue();
    double guiMax = 0;
    double guiCpuMax = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::TempDir root;
        gentest::GenerationRig rig(root);
        generation::QueueSpool::write(generation::QueueSpool::folder(rig.workspacePath()), queue);
        std::optional<engines::EnginePackHold::Lease> update;
        rig.packHold->requestPromotion(QStringLiteral("engine"), [&](engines::EnginePackHold::Lease lease) {
            update = std::move(lease);
        });
        rig.makeCoordinator();
        QSignalSpy restored(rig.coordinator.get(), &generation::GenerationCoordinator::restoreFinished);
        state.ResumeTiming();

        rig.coordinator->restoreOnLaunch();
        while (restored.isEmpty()) {
            QElapsedTimer turn;
            turn.start();
            const double cpuBefore = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            guiMax = std::max(guiMax, turn.nsecsElapsed() / 1e6);
            guiCpuMax = std::max(guiCpuMax, threadCpuMs() - cpuBefore);
        }

        state.PauseTiming();
        if (rig.coordinator->queue().size() != kQueued)
            state.SkipWithError("the queue did not come back whole");
        rig.coordinator->shutdown();
        state.ResumeTiming();
    }
    state.counters["requests"] = kQueued;
    state.counters["gui_max_ms"] = guiMax;
    state.counters["gui_max_cpu_ms"] = guiCpuMax;
}
BENCHMARK(BM_CoordinatorRestore10x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
