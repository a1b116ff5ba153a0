// The crop bar's live count: how many of a million triangle centres a box removes, counted
// again on every change of the box while a handle is dragged (goal: under 5 ms).

#include "mesh/MeshCropper.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace sculptory;

namespace {

void BM_RemovedCount1M(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<QVector3D> centroids(1'000'000);
    for (auto& c : centroids)
        c = QVector3D(unit(random), unit(random), unit(random));
    mesh::CropBox box{{0.1f, 0.2f, 0.05f}, {0.9f, 0.75f, 0.95f}};
    std::size_t removed = 0;
    for (auto _ : state) {
        // A drag moves the box a little every time.
        box.max.setY(box.max.y() > 0.8f ? 0.7f : box.max.y() + 0.001f);
        removed = mesh::MeshCropper::removedCount(centroids, box);
        benchmark::DoNotOptimize(removed);
    }
    state.counters["centroids"] = double(centroids.size());
    state.counters["removed"] = double(removed);
}
BENCHMARK(BM_RemovedCount1M)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
