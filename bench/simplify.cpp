// Simplifying a mesh of the size engines hand over (409,600 triangles, a ball roughened by
// small bumps) to half its triangles, the way the smart optimiser does. Each side is set
// beside a peer doing the same work:
// - in process: our simplifier on the loaded mesh (weld, simplify, drop unused vertices,
//   order for fetch) beside meshoptimizer's bare meshopt_simplify on the same buffers;
// - the whole road, file to file: read the GLB, simplify, write a GLB, beside the gltfpack
//   process (meshoptimizer's own packer) doing the same with -si and plain floats (-noq);
//   its time includes starting the process, a few milliseconds.
// The peers' versions and both ratios are printed at the end.

#include "mesh/MeshSimplifier.h"
#include "scene/GlbWriter.h"
#include "scene/GltfReader.h"
#include "scene/Scene.h"

// The test suite's glTF builder, so that the benchmark writes its model the same way.
#include "../tests/scene/GltfFixture.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace sculptory;

constexpr int kSegments = 640;
constexpr int kRings = 321; // 640 × (2 × 321 − 2) = 409,600 triangles
constexpr float kKeepRatio = 0.5f;
constexpr float kTargetError = 0.02f;

QString g_glbPath;
QString g_gltfpack;
QString g_ourOutputPath;
double g_simplifySeconds = 0;
double g_meshoptSeconds = 0;
double g_loadAndSimplifySeconds = 0;
double g_gltfpackSeconds = 0;
std::int64_t g_ourTriangles = 0;
std::int64_t g_gltfpackTriangles = 0;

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

// The ball as a GLB with one mesh of positions and 32-bit indices.
QByteArray makeBallGlb()
{
    testing::FixturePrimitive ball;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> bump(0.98f, 1.02f);
    for (int ring = 0; ring <= kRings; ++ring) {
        const double polar = std::numbers::pi * ring / kRings;
        for (int column = 0; column < kSegments; ++column) {
            const double azimuth = 2 * std::numbers::pi * column / kSegments;
            const float radius = bump(random);
            ball.positions.insert(ball.positions.end(), {radius * float(std::sin(polar) * std::cos(azimuth)),
                                                         radius * float(std::cos(polar)),
                                                         radius * float(std::sin(polar) * std::sin(azimuth))});
        }
    }
    const auto at = [](int ring, int column) { return std::uint32_t(ring * kSegments + column % kSegments); };
    for (int ring = 0; ring < kRings; ++ring)
        for (int column = 0; column < kSegments; ++column) {
            const std::uint32_t a = at(ring, column), b = at(ring, column + 1);
            const std::uint32_t c = at(ring + 1, column), d = at(ring + 1, column + 1);
            if (ring != 0)
                ball.indices.insert(ball.indices.end(), {a, b, c});
            if (ring != kRings - 1)
                ball.indices.insert(ball.indices.end(), {b, d, c});
        }
    testing::GltfFixture gltf;
    gltf.addScene({gltf.addNode("ball", gltf.addMesh({ball}, "ball"))});
    return gltf.glb();
}

std::optional<scene::Scene> load(const QString& path)
{
    auto loaded = scene::GltfReader::read(path);
    if (!loaded)
        return std::nullopt;
    return std::move(loaded).value();
}

void BM_Simplify(benchmark::State& state)
{
    const auto scene = load(g_glbPath);
    if (!scene) {
        state.SkipWithError("the mesh could not be read");
        return;
    }
    const scene::GeometryPtr geometry = scene->rootNode().children().front()->geometry;
    std::int64_t triangles = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const scene::GeometryPtr simplified = mesh::MeshSimplifier::simplify(geometry, kKeepRatio, kTargetError);
        triangles = simplified ? simplified->elements.front().primitiveCount : 0;
    }
    g_simplifySeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["triangles in"] = double(geometry->elements.front().primitiveCount);
    state.counters["triangles out"] = double(triangles);
}

// meshoptimizer's simplifier alone on the same positions and indices, with the same target
// and error: what the library costs without our welding, clean-up and fetch ordering.
void BM_MeshoptSimplify(benchmark::State& state)
{
    const auto scene = load(g_glbPath);
    if (!scene) {
        state.SkipWithError("the mesh could not be read");
        return;
    }
    const scene::Geometry& geometry = *scene->rootNode().children().front()->geometry;
    const scene::GeometryElement& element = geometry.elements.front();
    const scene::GeometrySource* vertices = geometry.firstSource(scene::GeometrySource::Semantic::vertex);
    const auto triangleIndices = element.triangleIndices();
    const auto vertexPositions = vertices ? vertices->floatVectors(3) : std::nullopt;
    if (!triangleIndices || !vertexPositions) {
        state.SkipWithError("the mesh has no triangles or positions");
        return;
    }
    const std::vector<std::uint32_t>& indices = *triangleIndices;
    const std::vector<float>& positions = *vertexPositions;
    std::vector<std::uint32_t> destination(indices.size());
    const std::size_t target = std::size_t(double(indices.size() / 3) * kKeepRatio) * 3;
    std::size_t kept = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        kept = meshopt_simplify(destination.data(), indices.data(), indices.size(), positions.data(),
                                positions.size() / 3, sizeof(float) * 3, target, kTargetError, 0, nullptr);
        benchmark::DoNotOptimize(destination.data());
    }
    g_meshoptSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["triangles out"] = double(kept / 3);
}

void BM_LoadAndSimplify(benchmark::State& state)
{
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        auto scene = load(g_glbPath);
        if (!scene) {
            state.SkipWithError("the mesh could not be read");
            return;
        }
        scene::Node& node = *scene->rootNode().children().front();
        node.geometry = mesh::MeshSimplifier::simplify(node.geometry, kKeepRatio, kTargetError);
        g_ourTriangles = node.geometry ? triangleCount(*scene) : 0;
        if (!scene::GlbWriter::write(*scene, g_ourOutputPath).ok()) {
            state.SkipWithError("the simplified GLB could not be written");
            return;
        }
    }
    g_loadAndSimplifySeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    state.counters["triangles out"] = double(g_ourTriangles);
}

void BM_GltfpackSimplify(benchmark::State& state)
{
    if (g_gltfpack.isEmpty()) {
        state.SkipWithError("gltfpack is not installed");
        return;
    }
    const QString output = QFileInfo(g_glbPath).absolutePath() + QStringLiteral("/gltfpack-out.glb");
    // -noq keeps plain floats, so gltfpack spends no time on quantisation we do not do.
    const QStringList arguments{QStringLiteral("-i"), g_glbPath, QStringLiteral("-o"), output,
                                QStringLiteral("-si"), QString::number(kKeepRatio), QStringLiteral("-noq")};
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QProcess gltfpack;
        gltfpack.start(g_gltfpack, arguments);
        if (!gltfpack.waitForFinished(-1) || gltfpack.exitCode() != 0) {
            state.SkipWithError("gltfpack failed");
            return;
        }
    }
    g_gltfpackSeconds = timer.nsecsElapsed() / 1e9 / double(state.iterations());
    if (const auto packed = load(output))
        g_gltfpackTriangles = triangleCount(*packed);
    state.counters["triangles out"] = double(g_gltfpackTriangles);
}

BENCHMARK(BM_Simplify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LoadAndSimplify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GltfpackSimplify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    g_glbPath = folder.filePath(QStringLiteral("ball.glb"));
    QFile file(g_glbPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(makeBallGlb()) < 0)
        return 1;
    file.close();
    g_ourOutputPath = folder.filePath(QStringLiteral("ours-out.glb"));
    g_gltfpack = QStandardPaths::findExecutable(QStringLiteral("gltfpack"));
    std::printf("mesh: %d triangles, %lld bytes as GLB; keep ratio %.2f; gltfpack: %s\n", kSegments * (2 * kRings - 2),
                static_cast<long long>(QFileInfo(g_glbPath).size()), double(kKeepRatio), qPrintable(g_gltfpack));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("meshoptimizer %d.%d (linked); gltfpack: %s\n", MESHOPTIMIZER_VERSION / 1000,
                MESHOPTIMIZER_VERSION % 1000 / 10,
                g_gltfpack.isEmpty() ? "not installed"
                                     : sculptory::bench::toolVersion(g_gltfpack.toStdString() + " -v").c_str());
    if (g_simplifySeconds > 0 && g_meshoptSeconds > 0)
        std::printf("in process, simplify only: %.0f ms here, %.0f ms bare meshopt_simplify; ratio %.2f\n",
                    g_simplifySeconds * 1e3, g_meshoptSeconds * 1e3, g_simplifySeconds / g_meshoptSeconds);
    if (g_loadAndSimplifySeconds > 0 && g_gltfpackSeconds > 0)
        std::printf("file to file, read + simplify + write GLB: %.0f ms here (%lld triangles left), %.0f ms for the "
                    "gltfpack -si %.2f -noq process (%lld triangles left); ratio %.2f (below 1 is faster)\n",
                    g_loadAndSimplifySeconds * 1e3, static_cast<long long>(g_ourTriangles), g_gltfpackSeconds * 1e3,
                    double(kKeepRatio), static_cast<long long>(g_gltfpackTriangles),
                    g_loadAndSimplifySeconds / g_gltfpackSeconds);
    return 0;
}
