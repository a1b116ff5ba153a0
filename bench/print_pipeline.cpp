// The print-ready pipeline on a model of one million triangles at the finest print detail
// (288 cells along the largest extent): once on a closed surface split at its seams with a
// few holes (repaired in place), once on a perforated one (rebuilt by the voxel remesh).
// Wall time and the peak resident memory of the run are reported. When Blender is
// installed, the same voxel remesh (its remesh modifier at our voxel size, run in
// background mode) is timed beside ours and reported as a ratio.

#include "mesh/PrintReadyMesh.h"
#include "mesh/VoxelRemesh.h"

#include "BenchSupport.h"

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

void writeStl(const BakedMesh& mesh, const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    const std::string header(80, '\0');
    out.write(header.data(), 80);
    const auto count = std::uint32_t(mesh.indices.size() / 3);
    out.write(reinterpret_cast<const char*>(&count), 4); // benchmarks run on little-endian machines
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        const float normal[3] = {0, 0, 0};
        out.write(reinterpret_cast<const char*>(normal), 12);
        for (int k = 0; k < 3; ++k) {
            const auto& v = mesh.vertices[mesh.indices[t + k]];
            const float p[3] = {v.x, v.y, v.z};
            out.write(reinterpret_cast<const char*>(p), 12);
        }
        out.write("\0\0", 2);
    }
}

// Seconds Blender's voxel remesh modifier takes on the mesh at `voxelSize`, timed inside
// Blender around the modifier's evaluation only; nothing when Blender does not report.
std::optional<double> blenderRemeshSeconds(const std::filesystem::path& blender, const BakedMesh& mesh, float voxelSize)
{
    const auto folder = std::filesystem::temp_directory_path() / "sculptory-print-bench";
    std::filesystem::create_directories(folder);
    const auto stl = folder / "input.stl";
    writeStl(mesh, stl);
    const std::string script = R"(
import bpy, sys, time
path, voxel = sys.argv[sys.argv.index('--') + 1], float(sys.argv[sys.argv.index('--') + 2])
try:
    bpy.ops.wm.stl_import(filepath=path)
except AttributeError:
    bpy.ops.import_mesh.stl(filepath=path)
obj = bpy.context.selected_objects[0]
modifier = obj.modifiers.new('remesh', 'REMESH')
modifier.mode = 'VOXEL'
modifier.voxel_size = voxel
start = time.perf_counter()
evaluated = obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
result = evaluated.to_mesh()
print('SCULPTORY_REMESH_SECONDS', time.perf_counter() - start, len(result.polygons))
)";
    const auto scriptPath = folder / "remesh.py";
    std::ofstream(scriptPath) << script;
    const std::string command = "\"" + blender.string() + "\" --background --factory-startup --python \"" +
                                scriptPath.string() + "\" -- \"" + stl.string() + "\" " + std::to_string(voxelSize) +
                                " 2>&1";
    std::optional<double> seconds;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            double value = 0.0;
            if (std::sscanf(line, "SCULPTORY_REMESH_SECONDS %lf", &value) == 1)
                seconds = value;
        }
        pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    return seconds;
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

// The voxel remesh alone, with the options the pipeline gives it, beside Blender's.
void BM_VoxelRemeshAgainstBlender(benchmark::State& state)
{
    const BakedMesh input = ball(Surface::perforated);
    MeshSolidify::Options options;
    options.resolution = kFinestPrintResolution;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        sculptory::bench::resetPeakResident();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto solid = MeshSolidify::makeSolid(input, options);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        reportRun(state, input, solid.value_or(BakedMesh{}), seconds, sculptory::bench::peakResidentMiB());
        state.ResumeTiming();
    }

    const auto blender = findBlender();
    if (!blender) {
        state.SetLabel("blender not installed: comparison skipped");
        std::printf("voxel remesh: %.2f s; Blender not installed, comparison skipped\n", seconds);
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
    const auto theirs = blenderRemeshSeconds(*blender, input, voxel);
    if (!theirs) {
        state.SetLabel("blender gave no timing");
        return;
    }
    state.counters["blender_seconds"] = *theirs;
    state.counters["ours_over_blender"] = seconds / *theirs;
    std::printf("voxel remesh: %.2f s, Blender %.2f s at voxel size %g: ratio %.2f\n", seconds, *theirs, voxel,
                seconds / *theirs);
    std::printf("both take the same mesh in memory at the same cell size and time only the remesh: ours "
                "voxelises, closes, cleans the grid, extracts, smooths and settles the surface; Blender "
                "evaluates its voxel remesh modifier; peer: %s\n",
                sculptory::bench::toolVersion("\"" + blender->string() + "\" --version").c_str());
}

} // namespace

BENCHMARK_CAPTURE(BM_PrintReady, repaired, Surface::seamedWithHoles)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_PrintReady, remeshed, Surface::perforated)
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VoxelRemeshAgainstBlender)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
