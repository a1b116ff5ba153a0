// Opening model files, against the import library's command-line tool. Both sides run as
// fresh processes, in alternated pairs: our reading tool (sculptory_read_model, the scene
// module alone: what a program that only reads pays, start-up included) against
// `assimp info FILE -r` (a raw import, no post-processing). Files: the million-triangle torus
// as GLB (what every finished run is read back as) and as OBJ (our own reader), a
// 10,000-triangle GLB (where starting the process is most of the time) and a
// 100,000-triangle 3MF (our own reader: the package's model entry and its XML).
// The glTF reader alone is also set beside the library's importer inside this process, both
// sides alike, and the USDZ conversion of the GLB is timed.
//
// Prints one line per comparison: each side's median time and peak memory, and the median
// ratio (ours ÷ assimp) of the pairs. SCULPTORY_BENCH_PAIRS and SCULPTORY_BENCH_INSTRUCTIONS
// as PairedRuns.h says.

#include "export/USDZConverter.h"
#include "scene/GltfReader.h"

#include "BenchMeshes.h"
#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

using namespace sculptory;

QString g_folder;
std::string g_assimp;

std::string pathOf(const char* name)
{
    return (g_folder + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

// Ours and assimp on one file, both as fresh processes.
void compareFreshProcesses(benchmark::State& state, const char* file, const std::string& what)
{
    if (g_assimp.empty()) {
        state.SkipWithError("assimp (assimp-utils) is not installed");
        return;
    }
    bench::compareCommands(state, what, "assimp info -r", {SCULPTORY_READ_MODEL_TOOL, pathOf(file)},
                           {g_assimp, "info", pathOf(file), "-r"});
}

void BM_OpenGlb1M(benchmark::State& state) { compareFreshProcesses(state, "torus.glb", "GLB open, 1M-triangle torus"); }
void BM_OpenObj1M(benchmark::State& state) { compareFreshProcesses(state, "torus.obj", "OBJ open, 1M-triangle torus"); }
void BM_OpenGlb10k(benchmark::State& state) { compareFreshProcesses(state, "small.glb", "GLB open, 10k-triangle torus"); }
void BM_Open3mf100k(benchmark::State& state) { compareFreshProcesses(state, "torus.3mf", "3MF open, 100k-triangle torus"); }
BENCHMARK(BM_OpenGlb1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpenObj1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpenGlb10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Open3mf100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The readers alone, inside this process: our glTF reader against the library's importer
// with no post-processing steps, on the million-triangle GLB.
void BM_GlbReaderInProcess(benchmark::State& state)
{
    const QString glb = QString::fromStdString(pathOf("torus.glb"));
    const std::string file = pathOf("torus.glb");
    bench::PairedResult result;
    for (auto _ : state) {
        result = bench::runPairs(
            [&] {
                return bench::timeInProcess([&] { return scene::GltfReader::read(glb).ok(); });
            },
            [&] {
                return bench::timeInProcess([&] {
                    Assimp::Importer importer;
                    return importer.ReadFile(file, 0) != nullptr;
                });
            });
        state.SetIterationTime(result.oursMedian());
    }
    bench::printRatio("GLB reader alone, 1M-triangle torus", "in process", "assimp's importer", result);
    state.counters["ratio"] = result.ratioMedian();
}
BENCHMARK(BM_GlbReaderInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_UsdzConversion(benchmark::State& state)
{
    const QString glb = QString::fromStdString(pathOf("torus.glb"));
    const QString target = g_folder + QStringLiteral("/output.usdz");
    for (auto _ : state) {
        if (!exporting::USDZConverter::convert(glb, target)) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.counters["triangles"] = 1e6;
    state.counters["bytes"] = double(QFile(target).size());
}
BENCHMARK(BM_UsdzConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path();
    const bench::BenchMesh large = bench::torus(500, 1000);
    const bench::BenchMesh small = bench::torus(50, 100);
    const bench::BenchMesh medium = bench::torus(100, 500);
    if (!dir.isValid() || !bench::writeFile(dir.filePath(QStringLiteral("torus.glb")), bench::glbOf(large))
        || !bench::writeFile(dir.filePath(QStringLiteral("torus.obj")), bench::objOf(large))
        || !bench::writeFile(dir.filePath(QStringLiteral("small.glb")), bench::glbOf(small))
        || !bench::writeFile(dir.filePath(QStringLiteral("torus.3mf")), bench::threeMfOf(medium))) {
        std::fprintf(stderr, "could not write the model files\n");
        return 1;
    }
    g_assimp = QStandardPaths::findExecutable(QStringLiteral("assimp")).toStdString();
    std::printf("peer: %s\n", g_assimp.empty() ? "assimp not installed (assimp-utils)"
                                                : ("assimp " + bench::toolVersion(g_assimp + " version | grep Version")).c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
