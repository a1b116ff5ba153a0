// Reading and writing engine progress lines: engines print a few lines a second, but
// events.jsonl of a long run is replayed whole when a job is opened.

#include "core/GenerationProgressEvent.h"

#include <benchmark/benchmark.h>

using sculptory::core::GenerationProgressEvent;
using sculptory::core::GenerationStage;

static void BM_ReadProgressLine(benchmark::State& state)
{
    const std::string line = GenerationProgressEvent(GenerationProgressEvent::Progress{
        GenerationStage::generatingMesh, 42, 65, QStringLiteral("Extracting the surface")})
                                 .jsonLine()
                                 .toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerationProgressEvent::fromJsonLine(line));
    state.SetBytesProcessed(state.iterations() * std::int64_t(line.size()));
}
BENCHMARK(BM_ReadProgressLine);

static void BM_WriteProgressLine(benchmark::State& state)
{
    const GenerationProgressEvent event(GenerationProgressEvent::Artifact{
        sculptory::core::ArtifactKind::glb, QStringLiteral("/home/me/Sculptory/Jobs/job-1/model.glb")});
    for (auto _ : state)
        benchmark::DoNotOptimize(event.jsonLine());
}
BENCHMARK(BM_WriteProgressLine);

BENCHMARK_MAIN();
