// Simplifying the million-triangle torus (positions, normals and texture coordinates, as a
// generated model carries them, and a checker-textured material that reads the texture
// coordinates) the way the optimiser does, beside meshoptimizer:
// - in process, simplify only: our simplifier on the loaded mesh (weld, then simplify)
//   against meshoptimizer's bare meshopt_simplify on the same buffers, alternated in pairs;
//   the median ratio of the pairs' processor times is printed beside the wall-time one;
// - file to file, both as fresh processes in alternated pairs: this program reading the GLB,
//   simplifying, keeping only the used vertices in fetch order and writing a GLB
//   (`--simplify-file`), against gltfpack (meshoptimizer's own packer) with -si and plain
//   floats (-noq), at half and at a tenth of the triangles. The material uses the texture
//   coordinates, so both sides keep them; both output sizes are printed.
// Each comparison prints both sides' medians, peak memory and the median ratio of the pairs,
// and the load average before and after it.

#include "mesh/MeshSimplifier.h"
#include "scene/GlbWriter.h"
#include "scene/GltfReader.h"
#include "scene/Scene.h"

#include "BenchMeshes.h"
#include "PairedRuns.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace sculptory;

constexpr float kTargetError = 0.02f; // the optimiser's

QString g_glbPath;
QString g_folder;
std::string g_gltfpack;
std::string g_self;

// The three load averages, as /proc/loadavg gives them.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::int64_t triangleCount(const scene::Scene& scene)
{
    std::int64_t triangles = 0;
    scene.rootNode().forEach([&triangles](const scene::Node& node) {
        if (node.geometry)
            for (const scene::GeometryElement& element : node.geometry->elements)
                if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles)
                    triangles += element.primitiveCount;
    });
    return triangles;
}

// Our side of the file-to-file comparison, run in a fresh process: read, simplify, keep the
// used vertices in fetch order, write. Exit status 0 on success.
int simplifyFile(const QString& input, const QString& output, float ratio)
{
    auto scene = scene::GltfReader::read(input);
    if (!scene)
        return 1;
    scene::Node& node = *scene->rootNode().children().front();
    const scene::GeometryPtr simplified = mesh::MeshSimplifier::simplify(node.geometry, ratio, kTargetError);
    if (!simplified)
        return 1;
    const scene::GeometryPtr compact = mesh::MeshSimplifier::compacted(simplified);
    node.geometry = compact ? compact : simplified;
    return scene::GlbWriter::write(*scene, output).ok() ? 0 : 1;
}

std::optional<scene::Scene> load(const QString& path)
{
    auto loaded = scene::GltfReader::read(path);
    if (!loaded)
        return std::nullopt;
    return std::move(loaded).value();
}

// One simplification to half of the mesh in `path`, ours (`bare` false) or bare
// meshopt_simplify, for counting instructions: under callgrind, collect inside
// sculptory::mesh::MeshSimplifier::simplify and meshopt_simplify respectively.
int simplifyOnce(const QString& path, bool bare)
{
    const auto scene = load(path);
    if (!scene)
        return 1;
    const scene::GeometryPtr geometry = scene->rootNode().children().front()->geometry;
    if (!bare)
        return mesh::MeshSimplifier::simplify(geometry, 0.5f, kTargetError) ? 0 : 1;
    const auto indices = geometry->elements.front().triangleIndices();
    const auto positions = geometry->firstSource(scene::GeometrySource::Semantic::vertex)->floatVectors(3);
    if (!indices || !positions)
        return 1;
    std::vector<std::uint32_t> destination(indices->size());
    const std::size_t target = mesh::MeshSimplifier::targetIndexCount(indices->size(), 0.5f);
    return meshopt_simplify(destination.data(), indices->data(), indices->size(), positions->data(),
                            positions->size() / 3, sizeof(float) * 3, target, kTargetError, 0, nullptr) > 0
        ? 0
        : 1;
}

// Simplify only, in process: ours (weld and simplify) against bare meshopt_simplify, on the
// same loaded mesh at half its triangles. The bare call writes into one destination made
// before the pairs (its pages already mapped); ours writes into a new index list each time,
// since the answer becomes a new geometry, and first checks whether the mesh needs a weld.
void BM_SimplifyInProcess(benchmark::State& state)
{
    const auto scene = load(g_glbPath);
    if (!scene) {
        state.SkipWithError("the mesh could not be read");
        return;
    }
    const scene::GeometryPtr geometry = scene->rootNode().children().front()->geometry;
    const auto indices = geometry->elements.front().triangleIndices();
    const auto positions = geometry->firstSource(scene::GeometrySource::Semantic::vertex)->floatVectors(3);
    if (!indices || !positions) {
        state.SkipWithError("the mesh has no triangles or positions");
        return;
    }
    std::vector<std::uint32_t> destination(indices->size());
    const std::size_t target = mesh::MeshSimplifier::targetIndexCount(indices->size(), 0.5f);
    // Every run's processor time in the order the runs came, the untimed first run included,
    // to pair them as runPairs pairs the wall times.
    std::vector<double> oursCpu, peerCpu;
    const std::string loadBefore = loadAverage();
    bench::PairedResult result;
    for (auto _ : state) {
        result = bench::runPairs(
            [&] {
                const bench::Measurement m = bench::timeInProcess(
                    [&] { return mesh::MeshSimplifier::simplify(geometry, 0.5f, kTargetError) != nullptr; });
                oursCpu.push_back(m.cpuSeconds);
                return m;
            },
            [&] {
                const bench::Measurement m = bench::timeInProcess([&] {
                    return meshopt_simplify(destination.data(), indices->data(), indices->size(), positions->data(),
                                            positions->size() / 3, sizeof(float) * 3, target, kTargetError, 0, nullptr)
                           > 0;
                });
                peerCpu.push_back(m.cpuSeconds);
                return m;
            });
        state.SetIterationTime(result.oursMedian());
    }
    bench::printRatio("Simplify to 50 %, 1M-triangle torus, simplify only", "in process", "bare meshopt_simplify", result);
    std::vector<double> cpuRatios;
    for (std::size_t pair = 1; pair < std::min(oursCpu.size(), peerCpu.size()); ++pair)
        if (peerCpu[pair] > 0)
            cpuRatios.push_back(oursCpu[pair] / peerCpu[pair]);
    std::printf("  processor time: median ratio of %zu pairs %.3f; wall %.3f; load average %s before, %s after\n",
                cpuRatios.size(), bench::detail::median(cpuRatios), result.ratioMedian(), loadBefore.c_str(),
                loadAverage().c_str());
    std::fflush(stdout);
    state.counters["ratio"] = result.ratioMedian();
    state.counters["cpu_ratio"] = bench::detail::median(cpuRatios);
}
BENCHMARK(BM_SimplifyInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void fileToFile(benchmark::State& state, float ratio)
{
    if (g_gltfpack.empty()) {
        state.SkipWithError("gltfpack is not installed");
        return;
    }
    const std::string ours = (g_folder + QStringLiteral("/ours.glb")).toStdString();
    const std::string theirs = (g_folder + QStringLiteral("/gltfpack.glb")).toStdString();
    const std::string keep = std::to_string(ratio);
    const std::string what = "Simplify to " + std::to_string(int(ratio * 100 + 0.5f)) + " %, 1M-triangle torus, GLB to GLB";
    const std::string loadBefore = loadAverage();
    bench::compareCommands(state, what, "gltfpack -si -noq", {g_self, "--simplify-file", g_glbPath.toStdString(), ours, keep},
                           {g_gltfpack, "-i", g_glbPath.toStdString(), "-o", theirs, "-si", keep, "-noq"});
    const auto oursScene = load(QString::fromStdString(ours));
    const auto theirScene = load(QString::fromStdString(theirs));
    const double oursBytes = double(QFileInfo(QString::fromStdString(ours)).size());
    const double theirBytes = double(QFileInfo(QString::fromStdString(theirs)).size());
    std::printf("  output: ours %.2f MB with %lld triangles, gltfpack %.2f MB with %lld triangles\n", oursBytes / 1e6,
                static_cast<long long>(oursScene ? triangleCount(*oursScene) : 0), theirBytes / 1e6,
                static_cast<long long>(theirScene ? triangleCount(*theirScene) : 0));
    std::printf("  load average %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    std::fflush(stdout);
    state.counters["ours_MB"] = oursBytes / 1e6;
    state.counters["gltfpack_MB"] = theirBytes / 1e6;
}

void BM_SimplifyFileToFileHalf(benchmark::State& state) { fileToFile(state, 0.5f); }
void BM_SimplifyFileToFileTenth(benchmark::State& state) { fileToFile(state, 0.1f); }
BENCHMARK(BM_SimplifyFileToFileHalf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SimplifyFileToFileTenth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--simplify-file")
        return simplifyFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::strtof(argv[4], nullptr));

    if (argc == 4 && std::string(argv[1]) == "--simplify-once")
        return simplifyOnce(QString::fromLocal8Bit(argv[2]), std::string(argv[3]) == "bare");

    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    g_folder = folder.path();
    g_glbPath = folder.filePath(QStringLiteral("torus.glb"));
    if (!folder.isValid() || !bench::writeFile(g_glbPath, bench::texturedGlbOf(bench::torus(500, 1000))))
        return 1;
    if (const char* keep = std::getenv("SCULPTORY_BENCH_KEEP_MESH"); keep && *keep)
        QFile::copy(g_glbPath, QString::fromLocal8Bit(keep)); // for --simplify-once
    g_self = bench::selfPath();
    g_gltfpack = QStandardPaths::findExecutable(QStringLiteral("gltfpack")).toStdString();
    std::printf("mesh: the 1M-triangle torus with normals, texture coordinates and a 256-pixel checker texture its "
                "material reads, %.1f MB as GLB; meshoptimizer %d.%d "
                "(linked); gltfpack: %s\n",
                double(QFileInfo(g_glbPath).size()) / 1e6, MESHOPTIMIZER_VERSION / 1000, MESHOPTIMIZER_VERSION % 1000 / 10,
                g_gltfpack.empty() ? "not installed" : bench::toolVersion(g_gltfpack + " -v").c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
