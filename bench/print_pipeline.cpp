// The print-ready pipeline on a model of one million triangles at the finest print detail
// (288 cells along the largest extent): once on a closed surface split at its seams with a
// few holes (repaired in place), once on a perforated one (rebuilt by the voxel remesh).
// Wall time and the peak resident memory of the run are reported. When Blender is installed
// (bench/setup installs it), the voxel remesh alone is set beside Blender's voxel remesh
// (bpy.ops.object.voxel_remesh) at the same cell size, each timed around the remesh inside
// its own process, in alternated pairs; the ratio line closes the run.

#include "mesh/PrintReadyMesh.h"
#include "mesh/VoxelRemesh.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

using sculptory::mesh::BakedMesh;
namespace MeshSolidify = sculptory::mesh::MeshSolidify;

namespace {

constexpr int kFinestPrintResolution = 288;
constexpr int kSegments = 1000;
constexpr int kRings = 501; // kSegments × (2 × kRings − 2) = 1,000,000 triangles

enum class Surface { seamedWithHoles, perforated };

// A lumpy ball (so the remesh has detail to follow) whose seam meridian is doubled, as a
// loader splits vertices along a texture seam; the poles are one vertex per column.
BakedMesh ball(Surface surface)
{
    BakedMesh mesh;
    const int columns = kSegments + 1;
    mesh.vertices.reserve(std::size_t(columns) * (kRings + 1));
    for (int ring = 0; ring <= kRings; ++ring) {
        const double polar = std::numbers::pi * ring / kRings;
        for (int column = 0; column < columns; ++column) {
            const double azimuth = 2 * std::numbers::pi * column / kSegments;
            const double radius = 1.0 + 0.08 * std::sin(7 * polar) * std::cos(5 * azimuth);
            mesh.vertices.push_back({float(radius * std::sin(polar) * std::cos(azimuth)), float(radius * std::cos(polar)),
                                     float(radius * std::sin(polar) * std::sin(azimuth)), 180, 120, 90});
        }
    }
    std::size_t triangle = 0;
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const bool hole = surface == Surface::perforated ? triangle % 97 == 5
                                                         : (triangle == 250'000 || triangle == 500'000 || triangle == 750'000);
        ++triangle;
        if (!hole)
            mesh.indices.insert(mesh.indices.end(), {a, b, c});
    };
    mesh.indices.reserve(std::size_t(kSegments) * (2 * kRings - 2) * 3);
    for (int ring = 0; ring < kRings; ++ring)
        for (int column = 0; column < kSegments; ++column) {
            const auto at = [&](int r, int c) { return std::uint32_t(r * columns + c); };
            if (ring != 0)
                add(at(ring, column), at(ring, column + 1), at(ring + 1, column));
            if (ring != kRings - 1)
                add(at(ring, column + 1), at(ring + 1, column + 1), at(ring + 1, column));
        }
    return mesh;
}

std::optional<std::filesystem::path> findBlender()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder) / "blender";
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

// The mesh as OBJ, which Blender imports with its fast native reader.
void writeObj(const BakedMesh& mesh, const std::filesystem::path& path)
{
    std::ofstream out(path);
    char line[128];
    for (const auto& v : mesh.vertices)
        out.write(line, std::snprintf(line, sizeof line, "v %.7g %.7g %.7g\n", double(v.x), double(v.y), double(v.z)));
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        out.write(line, std::snprintf(line, sizeof line, "f %u %u %u\n", mesh.indices[t] + 1, mesh.indices[t + 1] + 1,
                                      mesh.indices[t + 2] + 1));
}

// Blender's voxel remesh (bpy.ops.object.voxel_remesh, OpenVDB) of the mesh in `obj` at
// `voxelSize`, timed inside Blender around the operator alone (wall and processor time); its
// peak memory is the whole Blender process's.
sculptory::bench::Measurement blenderRemesh(const std::filesystem::path& blender, const std::filesystem::path& obj,
                                            const std::filesystem::path& script, float voxelSize)
{
    sculptory::bench::ProcessOutput output;
    sculptory::bench::Measurement measured = sculptory::bench::runProcess(
        {blender.string(), "--background", "--factory-startup", "--python", script.string(), "--", obj.string(),
         std::to_string(voxelSize)},
        &output);
    const std::size_t at = output.out.find("SCULPTORY_REMESH_SECONDS ");
    measured.ok = measured.ok && at != std::string::npos;
    if (measured.ok) {
        char* end = nullptr;
        measured.seconds = std::strtod(output.out.c_str() + at + std::strlen("SCULPTORY_REMESH_SECONDS "), &end);
        measured.cpuSeconds = std::strtod(end, nullptr);
    }
    return measured;
}

void reportRun(benchmark::State& state, const BakedMesh& input, const BakedMesh& output, double seconds, double peakMiB)
{
    state.counters["triangles_in"] = double(input.indices.size() / 3);
    state.counters["triangles_out"] = double(output.indices.size() / 3);
    state.counters["seconds"] = seconds;
    state.counters["peak_rss_MiB"] = peakMiB;
}

void BM_PrintReady(benchmark::State& state, Surface surface)
{
    const BakedMesh input = ball(surface);
    for (auto _ : state) {
        state.PauseTiming();
        BakedMesh copy = input;
        sculptory::bench::resetPeakResident();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        BakedMesh ready = MeshSolidify::printReady(std::move(copy), kFinestPrintResolution);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const double peak = sculptory::bench::peakResidentMiB();
        reportRun(state, input, ready, seconds, peak);
        std::printf("print-ready %s: %zu triangles in, %zu out, %.2f s, peak resident %.0f MiB\n",
                    surface == Surface::perforated ? "(remeshed)" : "(repaired)", input.indices.size() / 3,
                    ready.indices.size() / 3, seconds, peak);
        state.ResumeTiming();
    }
}

// The voxel remesh alone, with the options the pipeline gives it, beside Blender's voxel
// remesh at the same cell size: each timed around the remesh alone, inside its own process,
// in alternated pairs.
void BM_VoxelRemeshAgainstBlender(benchmark::State& state)
{
    const BakedMesh input = ball(Surface::perforated);
    MeshSolidify::Options options;
    options.resolution = kFinestPrintResolution;
    std::size_t trianglesOut = 0;
    const auto ours = [&] {
        return sculptory::bench::timeInProcess([&] {
            const auto solid = MeshSolidify::makeSolid(input, options);
            trianglesOut = solid ? solid->indices.size() / 3 : 0;
            return solid.has_value();
        });
    };
    const auto blender = findBlender();
    if (!blender) {
        for (auto _ : state)
            state.SetIterationTime(ours().seconds);
        state.SetLabel("blender not installed (bench/setup installs it): comparison skipped");
        std::printf("voxel remesh: Blender not installed, comparison skipped\n");
        return;
    }
    // The cell the remesh starts from: the largest extent over the resolution.
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float axisLow = 1e30f, axisHigh = -1e30f;
        for (const auto& v : input.vertices) {
            const float c = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
            axisLow = std::min(axisLow, c);
            axisHigh = std::max(axisHigh, c);
        }
        largest = std::max(largest, axisHigh - axisLow);
    }
    const float voxel = largest / float(kFinestPrintResolution);
    const auto folder = std::filesystem::temp_directory_path() / ("sculptory-print-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto obj = folder / "input.obj";
    const auto script = folder / "remesh.py";
    writeObj(input, obj);
    std::ofstream(script) << R"(
import bpy, sys, time
arguments = sys.argv[sys.argv.index('--') + 1:]
path, voxel = arguments[0], float(arguments[1])
bpy.ops.wm.obj_import(filepath=path)
obj = bpy.context.selected_objects[0]
bpy.context.view_layer.objects.active = obj
obj.data.remesh_voxel_size = voxel
start, processor = time.perf_counter(), time.process_time()
bpy.ops.object.voxel_remesh()
print('SCULPTORY_REMESH_SECONDS', time.perf_counter() - start, time.process_time() - processor, len(obj.data.polygons), flush=True)
)";
    sculptory::bench::PairedResult result;
    for (auto _ : state) {
        result = sculptory::bench::runPairs(ours, [&] { return blenderRemesh(*blender, obj, script, voxel); });
        state.SetIterationTime(std::max(result.oursMedian(), 1e-9));
    }
    std::filesystem::remove_all(folder);
    sculptory::bench::printRatio("Voxel remesh, 1M-triangle perforated ball at 288 cells", "each timed inside its own process",
                                 "Blender's voxel remesh", result);
    std::printf("  both remesh the same mesh at cell size %g; ours voxelises, closes, cleans the grid, extracts, smooths "
                "and settles the surface (%zu triangles); Blender runs bpy.ops.object.voxel_remesh (its peak is the whole "
                "Blender process's); peer: %s\n",
                double(voxel), trianglesOut, sculptory::bench::toolVersion("\"" + blender->string() + "\" --version").c_str());
    state.counters["ratio"] = result.ratioMedian();
    state.counters["blender_seconds"] = result.peerMedian();
    state.counters["triangles_out"] = double(trianglesOut);
}

} // namespace

BENCHMARK_CAPTURE(BM_PrintReady, repaired, Surface::seamedWithHoles)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrintReady, remeshed, Surface::perforated)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VoxelRemeshAgainstBlender)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
