// The interactive viewport on the software renderer (run it under xvfb-run): opening a
// 100 MB GLB (time to the first frame, and the longest the GUI thread stalls while the model
// loads; goal: never over 50 ms); orbiting a textured model of a million triangles at
// 1280 × 800, where the viewport draws a 50,000-triangle stand-in at 0.4 of the pixels per
// side while the camera moves (goal: at least 30 frames a second); the full-quality frame of
// the whole model at full size, as it is drawn once the camera stops; and the time from the
// camera stopping to that frame (goal: under 1 s). The model files live in a temporary
// folder that goes with the run.

#include "viewer/ModelViewport.h"

#include "scene/GltfFixture.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <cmath>
#include <numbers>
#include <random>

using namespace sculptory;
using namespace sculptory::viewer;

namespace {

// The run's model files, in a folder that is removed when the run ends.
std::unique_ptr<QTemporaryDir> g_models;

// A textured UV sphere of rings × segments × 2 triangles with a noise texture of
// `textureSize` pixels a side (noise compresses badly, so the file is as large as it looks).
QString writeModel(const QString& name, int rings, int segments, int textureSize)
{
    const QString path = g_models->filePath(name);
    if (QFileInfo::exists(path))
        return path;
    testing::GltfFixture gltf;
    testing::FixturePrimitive ball;
    for (int ring = 0; ring <= rings; ++ring) {
        const float theta = std::numbers::pi_v<float> * float(ring) / float(rings);
        for (int segment = 0; segment <= segments; ++segment) {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(segment) / float(segments);
            const float x = std::sin(theta) * std::sin(phi), y = std::cos(theta), z = std::sin(theta) * std::cos(phi);
            ball.positions.insert(ball.positions.end(), {x, y, z});
            ball.normals.insert(ball.normals.end(), {x, y, z});
            ball.uv0.insert(ball.uv0.end(), {float(segment) / float(segments), float(ring) / float(rings)});
        }
    }
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const auto a = std::uint32_t(ring * (segments + 1) + segment);
            const auto b = a + std::uint32_t(segments + 1);
            ball.indices.insert(ball.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    QImage texture(textureSize, textureSize, QImage::Format_RGB888);
    std::mt19937 random(5);
    for (int y = 0; y < textureSize; ++y) {
        uchar* line = texture.scanLine(y);
        for (int x = 0; x < textureSize * 3; ++x)
            line[x] = uchar(((x / 3 / 64 + y / 64) % 2 ? 180 : 90) + int(random() % 60));
    }
    testing::FixtureMaterial material;
    material.baseColorTexture = gltf.addImage(texture, "noise");
    material.metallicFactor = 0;
    material.roughnessFactor = 0.6;
    ball.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("ball", gltf.addMesh({ball}))});
    testing::GltfFixture::write(path, gltf.glb());
    return path;
}

void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Window {
    QWidget host;
    ModelViewport* viewport;
    Window(int width, int height) : viewport(new ModelViewport(&host))
    {
        host.resize(width, height);
        viewport->setGeometry(0, 0, width, height);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
    }
};

void BM_OpenLargeGlb(benchmark::State& state)
{
    // About 1.6 M triangles and a 4096-pixel noise texture: a GLB of about 100 MB.
    const QString path = writeModel(QStringLiteral("large.glb"), 800, 1000, 4096);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    for (auto _ : state) {
        Window window(1280, 800);
        spin(100);
        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, sinceTick.elapsed());
            sinceTick.restart();
        });
        // The same clock with nothing loading: what the machine itself costs the GUI thread.
        qint64 baselineStall = 0;
        {
            QElapsedTimer idleTick;
            QTimer idle;
            idle.setInterval(1);
            QObject::connect(&idle, &QTimer::timeout, [&] {
                baselineStall = std::max(baselineStall, idleTick.elapsed());
                idleTick.restart();
            });
            idleTick.start();
            idle.start();
            spin(2000);
        }
        bool loaded = false;
        bool drawn = false;
        QObject::connect(window.viewport, &ModelViewport::modelLoaded, [&](bool) { loaded = true; });
        QObject::connect(window.viewport, &ModelViewport::frameDrawn, [&](bool) { drawn = loaded; });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        ViewportState viewState;
        viewState.modelPath = path;
        window.viewport->setState(viewState);
        while (!loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        const double loadSeconds = clock.elapsed() / 1000.0;
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["load_s"] = loadSeconds;
        state.counters["gui_longest_stall_ms"] = double(longestStall);
        state.counters["gui_idle_stall_ms"] = double(baselineStall);
        state.counters["model_ok"] = window.viewport->hasModel();
    }
}
BENCHMARK(BM_OpenLargeGlb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Orbit1MTriangles1280x800(benchmark::State& state)
{
    const QString path = writeModel(QStringLiteral("million.glb"), 500, 1000, 2048);
    Window window(1280, 800);
    ViewportState viewState;
    viewState.modelPath = path;
    window.viewport->setState(viewState);
    while (!window.viewport->hasStandIn())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    spin(400); // the first full frame
    // The camera moves as under a dragging hand: a step every 16 ms; frames are counted as
    // the viewport draws them.
    int frames = 0;
    double paint = 0;
    auto counting = QObject::connect(window.viewport, &ModelViewport::frameDrawn, [&](bool light) {
        if (light) {
            ++frames;
            paint += window.viewport->lastPaintMilliseconds();
        }
    });
    QTimer drag;
    drag.setInterval(16);
    QObject::connect(&drag, &QTimer::timeout, [&] { window.viewport->orbitBy(0.02f, 0.0f); });
    drag.start();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        spin(1000);
        seconds += clock.elapsed() / 1000.0;
    }
    drag.stop();
    QObject::disconnect(counting);
    const double fps = frames / std::max(seconds, 1e-9);
    state.counters["stand_in_fps"] = fps;
    state.counters["stand_in_paint_ms"] = paint / std::max(frames, 1);
    std::printf("Orbit, 1M-triangle textured model at 1280 x 800: %.1f frames a second of the 50,000-triangle stand-in at "
                "0.4 scale (%.1f ms a paint; goal: at least 30)\n",
                fps, paint / std::max(frames, 1));
}
BENCHMARK(BM_Orbit1MTriangles1280x800)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_FullFrameAfterStop1MTriangles(benchmark::State& state)
{
    const QString path = writeModel(QStringLiteral("million.glb"), 500, 1000, 2048);
    Window window(1280, 800);
    ViewportState viewState;
    viewState.modelPath = path;
    window.viewport->setState(viewState);
    while (!window.viewport->hasStandIn())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    spin(400);
    std::vector<double> afterStop, fullPaint;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            window.viewport->orbitBy(0.02f, 0.0f);
            window.viewport->repaint();
        }
        bool full = false;
        auto connection = QObject::connect(window.viewport, &ModelViewport::frameDrawn, [&](bool light) { full = !light; });
        QElapsedTimer clock;
        clock.start();
        while (!full)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        afterStop.push_back(clock.elapsed() / 1000.0);
        fullPaint.push_back(window.viewport->lastPaintMilliseconds());
        state.SetIterationTime(afterStop.back());
        QObject::disconnect(connection);
    }
    const double paint = sculptory::bench::detail::median(fullPaint);
    const double stop = sculptory::bench::detail::median(afterStop);
    state.counters["full_paint_ms"] = paint;
    state.counters["full_fps"] = paint > 0 ? 1000.0 / paint : 0.0;
    state.counters["full_after_stop_ms"] = stop * 1e3;
    std::printf("Full-quality frame of the 1M-triangle model at 1280 x 800: %.0f ms a paint (%.1f frames a second); the "
                "camera stopping to that frame: median %.0f ms (goal: under 1 s)\n",
                paint, paint > 0 ? 1000.0 / paint : 0.0, stop * 1e3);
}
BENCHMARK(BM_FullFrameAfterStop1MTriangles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The viewport is a window: run under xvfb-run (or any X server).
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_models = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sculptory-bench-XXXXXX"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_models.reset(); // the model files go with the run
    return 0;
}
