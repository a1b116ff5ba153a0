// The file manager's thumbnailer on a small and a large textured GLB (10,000 and 1,000,000
// triangles) at 256 and 1024 pixels, run as the file manager runs it: one process per
// picture, with no display. f3d's own thumbnailer draws the same files at the same sizes in
// the same run where f3d is installed (`bench/setup` installs it; the tests do not need it);
// both are wall-clock times of whole processes, and the ratios close the run. f3d is run
// with its default settings (no configuration file) and a transparent background at the same
// square size; Debian's f3d draws through X, so run the benchmark under xvfb-run (ours still
// uses no display).

#include "scene/GltfFixture.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>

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

// Ours runs as the file manager runs it, without a display; f3d keeps the display it needs.
bool runProcess(const QString& program, const QStringList& arguments, bool withDisplay)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    if (!withDisplay)
        environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString ourThumbnailer()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sculptory-thumbnailer");
}

void timeProcess(benchmark::State& state, const QString& program, const QStringList& arguments, bool withDisplay)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!runProcess(program, arguments, withDisplay)) {
            state.SkipWithError("the thumbnailer gave no picture");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void sculptoryThumbnail(benchmark::State& state)
{
    const int triangles = int(state.range(0)), size = int(state.range(1));
    timeProcess(state, ourThumbnailer(),
                {QStringLiteral("-s"), QString::number(size), g_models[triangles], g_folder->filePath(QStringLiteral("ours.png"))},
                false);
}

void f3dThumbnail(benchmark::State& state)
{
    const QString f3d = QStandardPaths::findExecutable(QStringLiteral("f3d"));
    if (f3d.isEmpty()) {
        state.SkipWithError("f3d is not installed");
        return;
    }
    // Debian's f3d draws through X only: it needs a display where ours needs none.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("f3d needs a display: run the benchmark under xvfb-run");
        return;
    }
    const int triangles = int(state.range(0)), size = int(state.range(1));
    timeProcess(state, f3d,
                {QStringLiteral("--dry-run"), QStringLiteral("--no-background"),
                 QStringLiteral("--resolution=%1,%1").arg(size), QStringLiteral("--output=%1").arg(g_folder->filePath(QStringLiteral("f3d.png"))),
                 g_models[triangles]},
                true);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int triangles : {10'000, 1'000'000})
        for (int size : {256, 1024})
            benchmark->Args({triangles, size});
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(sculptoryThumbnail)->Apply(sizes);
BENCHMARK(f3dThumbnail)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    g_models[10'000] = writeSheet(100, 50);
    g_models[1'000'000] = writeSheet(1000, 500);

    benchmark::Initialize(&argc, argv);
    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* args : {"10000/1024", "1000000/256", "1000000/1024", "10000/256"}) {
        const std::string suffix = std::string("/") + args + "/iterations:3/manual_time";
        const double ours = reporter.realTime("sculptoryThumbnail" + suffix);
        const double theirs = reporter.realTime("f3dThumbnail" + suffix);
        if (ours > 0 && theirs > 0)
            std::printf("%s: Sculptory %.0f ms, f3d %.0f ms, ratio %.2f\n", args, ours, theirs, ours / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
