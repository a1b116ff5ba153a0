// Offscreen rendering on the headless context (llvmpipe on a machine without a GPU): one
// 1920 × 1080 textured frame of a model of a million triangles, and the library card's
// 20-frame, 448-pixel turntable bake of a lighter model read from a file.

#include "export/TurntableBakery.h"

#include "render/EnvironmentImages.h"
#include "render/LookMaterial.h"
#include "render/RenderThread.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace sculptory;

namespace {

struct SphereMesh {
    std::vector<float> positions, normals, texcoords;
    std::vector<std::uint32_t> indices;
};

// A UV sphere of rings × segments × 2 triangles.
SphereMesh sphereMesh(int rings, int segments)
{
    SphereMesh mesh;
    for (int ring = 0; ring <= rings; ++ring) {
        const float theta = std::numbers::pi_v<float> * float(ring) / float(rings);
        for (int segment = 0; segment <= segments; ++segment) {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(segment) / float(segments);
            const float x = std::sin(theta) * std::sin(phi);
            const float y = std::cos(theta);
            const float z = std::sin(theta) * std::cos(phi);
            mesh.positions.insert(mesh.positions.end(), {x, y, z});
            mesh.normals.insert(mesh.normals.end(), {x, y, z});
            mesh.texcoords.insert(mesh.texcoords.end(), {float(segment) / float(segments), float(ring) / float(rings)});
        }
    }
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const auto a = std::uint32_t(ring * (segments + 1) + segment);
            const auto b = a + std::uint32_t(segments + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    return mesh;
}

scene::Scene texturedSphereScene(int rings, int segments)
{
    const SphereMesh mesh = sphereMesh(rings, segments);
    auto geometry = std::make_shared<scene::Geometry>();
    using scene::GeometrySource;
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, mesh.positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, mesh.normals, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, mesh.texcoords, 2));
    geometry->elements.push_back(scene::GeometryElement::triangles(mesh.indices));
    QImage checker(1024, 1024, QImage::Format_RGBA8888);
    for (int y = 0; y < checker.height(); ++y)
        for (int x = 0; x < checker.width(); ++x)
            checker.setPixelColor(x, y, ((x / 64 + y / 64) % 2) ? QColor(214, 92, 60) : QColor(240, 232, 214));
    auto material = std::make_shared<scene::Material>();
    material->diffuse.contents = scene::MaterialImage::fromImage(checker, QStringLiteral("checker.png"));
    geometry->materials.push_back(material);

    scene::Scene scene;
    auto node = scene::Node::make();
    node->geometry = geometry;
    scene.rootNode().addChild(node);
    render::LookMaterial::apply(render::PreviewMode::textured, scene, scene::Color::white(), 1.0);
    auto key = scene::Node::make();
    key->light = std::make_shared<scene::Light>();
    key->light->type = scene::Light::Type::directional;
    key->light->intensity = 800;
    key->transform = render::eulerRotation(-0.6981317f, 5.4977871f, 0);
    scene.rootNode().addChild(key);
    return scene;
}

// The sphere as an OBJ file, the form the bakery reads from a job folder.
QByteArray sphereObj(int rings, int segments)
{
    const SphereMesh mesh = sphereMesh(rings, segments);
    QByteArray text;
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3)
        text += "v " + QByteArray::number(mesh.positions[i]) + ' ' + QByteArray::number(mesh.positions[i + 1]) + ' '
            + QByteArray::number(mesh.positions[i + 2]) + '\n';
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3)
        text += "f " + QByteArray::number(mesh.indices[i] + 1) + ' ' + QByteArray::number(mesh.indices[i + 1] + 1)
            + ' ' + QByteArray::number(mesh.indices[i + 2] + 1) + '\n';
    return text;
}

void BM_TexturedFrame1080p(benchmark::State& state)
{
    const scene::Scene scene = texturedSphereScene(500, 1000); // 1,000,000 triangles
    render::RenderFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    frame.camera.camera.fieldOfView = 40;
    frame.camera.camera.automaticallyAdjustsZRange = true;
    frame.camera.worldTransform = render::lookAtTransform({0, 0.8f, 3.2f}, {0, 0, 0}, {0, 1, 0});
    frame.environment.lighting = render::EnvironmentImages::studio();
    auto& thread = render::RenderThread::shared();
    // The first frame uploads the mesh and the texture and prefilters the sky.
    const bool ready = thread.run([&](render::SceneRenderer& renderer) { return !renderer.render(scene, frame).isNull(); });
    if (!ready) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    state.SetLabel(thread.rendererName().toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(thread.run([&](render::SceneRenderer& renderer) { return renderer.render(scene, frame); }));
    // The time column is milliseconds per frame.
    state.counters["triangles"] = 1'000'000;
}
BENCHMARK(BM_TexturedFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_TurntableBake20x448(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString model = folder.filePath(QStringLiteral("model.obj"));
    QFile file(model);
    if (!file.open(QIODevice::WriteOnly) || file.write(sphereObj(100, 200)) < 0) {
        state.SkipWithError("cannot write the model file");
        return;
    }
    file.close();
    for (auto _ : state) {
        if (!exporting::TurntableBakery::shared().bake(model, folder.path(), 20))
            state.SkipWithError("the bake drew fewer than two frames");
    }
    state.counters["triangles"] = 40'000;
    state.counters["frames"] = 20;
}
BENCHMARK(BM_TurntableBake20x448)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Images and fonts want a Qt application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
