// The file manager's thumbnailer on a small and a large textured GLB (10,000 and 1,000,000
// triangles) at 256 and 1024 pixels, run as the file manager runs it: one process per
// picture, with no display. f3d's own thumbnailer draws the same files at the same sizes in
// the same run where f3d is installed (`bench/setup` installs it; the tests do not need it).
// Both sides run as fresh processes in alternated pairs (PairedRuns.h: SCULPTORY_BENCH_PAIRS);
// each size prints both sides' medians, peak memory and processor time and the median ratio
// of the pairs. f3d is run with its default settings (no configuration file) and a
// transparent background at the same square size; Debian's f3d draws through X, so run the
// benchmark under xvfb-run (ours still uses no display).

#include "scene/GltfFixture.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

QTemporaryDir* g_folder = nullptr;
std::map<int, QString> g_models; // triangles → GLB

// A rippled sheet of `columns` × `rows` quads with a checker texture.
QString writeSheet(int columns, int rows)
{
    sculptory::testing::FixturePrimitive sheet;
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column) {
            const float u = float(column) / columns, v = float(row) / rows;
            sheet.positions.insert(sheet.positions.end(), {u * 2 - 1, 0.1f * std::sin(u * 40) * std::cos(v * 40), v * 2 - 1});
            sheet.normals.insert(sheet.normals.end(), {0, 1, 0});
            sheet.uv0.insert(sheet.uv0.end(), {u, v});
        }
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const auto a = std::uint32_t(row * (columns + 1) + column), b = a + std::uint32_t(columns + 1);
            sheet.indices.insert(sheet.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    sculptory::testing::GltfFixture gltf;
    QImage checker(512, 512, QImage::Format_RGBA8888);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            checker.setPixelColor(x, y, ((x / 32 + y / 32) % 2) ? QColor(200, 80, 60) : QColor(240, 230, 210));
    sculptory::testing::FixtureMaterial material;
    material.baseColorTexture = gltf.addImage(checker, "checker");
    sheet.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("sheet", gltf.addMesh({sheet}, "sheet"))});
    const QString path = g_folder->filePath(QStringLiteral("sheet-%1.glb").arg(2 * columns * rows));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(gltf.glb());
    return path;
}

QString ourThumbnailer()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sculptory-thumbnailer");
}

std::string g_display; // the display f3d draws through; ours runs without one, as the file manager runs it

// Ours and f3d on the same model at the same size, as fresh processes in alternated pairs.
void BM_ThumbnailAgainstF3d(benchmark::State& state)
{
    const QString f3d = QStandardPaths::findExecutable(QStringLiteral("f3d"));
    if (f3d.isEmpty()) {
        state.SkipWithError("f3d is not installed");
        return;
    }
    // Debian's f3d draws through X only: it needs a display where ours needs none.
    if (g_display.empty()) {
        state.SkipWithError("f3d needs a display: run the benchmark under xvfb-run");
        return;
    }
    const int triangles = int(state.range(0)), size = int(state.range(1));
    const std::string model = g_models[triangles].toStdString();
    const std::vector<std::string> ours = {ourThumbnailer().toStdString(), "-s", std::to_string(size), model,
                                           g_folder->filePath(QStringLiteral("ours.png")).toStdString()};
    const std::vector<std::string> peer = {f3d.toStdString(), "--dry-run", "--no-background",
                                           "--resolution=" + std::to_string(size) + "," + std::to_string(size),
                                           "--output=" + g_folder->filePath(QStringLiteral("f3d.png")).toStdString(), model};
    sculptory::bench::PairedResult result;
    for (auto _ : state) {
        result = sculptory::bench::runPairs([&] { return sculptory::bench::runProcess(ours); },
                                            [&] { return sculptory::bench::runProcess(peer, nullptr, {"DISPLAY=" + g_display}); });
        state.SetIterationTime(std::max(result.oursMedian(), 1e-9));
    }
    sculptory::bench::printRatio("Thumbnail, " + std::to_string(triangles) + "-triangle sheet at " + std::to_string(size) + " px",
                                 "fresh processes", "f3d --output", result);
    if (!result.ok)
        state.SkipWithError("a side gave no picture");
    state.counters["ratio"] = result.ratioMedian();
    state.counters["ours_peak_MiB"] = result.oursPeakMiB;
    state.counters["peer_peak_MiB"] = result.peerPeakMiB;
    state.counters["peer_ms"] = result.peerMedian() * 1e3;
}
BENCHMARK(BM_ThumbnailAgainstF3d)
    ->Args({10'000, 256})
    ->Args({10'000, 1024})
    ->Args({1'000'000, 256})
    ->Args({1'000'000, 1024})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    g_models[10'000] = writeSheet(100, 50);
    g_models[1'000'000] = writeSheet(1000, 500);
    // Our side inherits this process's environment: without the display.
    if (const char* display = std::getenv("DISPLAY"))
        g_display = display;
    unsetenv("DISPLAY");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
