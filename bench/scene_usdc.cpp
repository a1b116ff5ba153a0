// Reading a binary USD layer beside the text form of the same scene: the crate reader should
// be no slower than the text reader (it parses no numbers). Both read the 40 × 40 grid
// fixture (3,200 triangles), the largest binary layer we carry.

#include "scene/UsdzReader.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

const QString kFolder = QStringLiteral(SCULPTORY_SOURCE_DIR "/tests/fixtures/scene/usdc/");

void readLayer(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        auto scene = sculptory::scene::UsdzReader::read(path);
        if (!scene.ok()) {
            state.SkipWithError("the layer did not read");
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
}

void BM_ReadCrateLayer(benchmark::State& state) { readLayer(state, kFolder + QStringLiteral("05_big_grid.usdc")); }
void BM_ReadTextLayer(benchmark::State& state) { readLayer(state, kFolder + QStringLiteral("src/05_big_grid.usda")); }

} // namespace

BENCHMARK(BM_ReadCrateLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextLayer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
