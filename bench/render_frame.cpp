// Offscreen rendering on the headless context (llvmpipe on a machine without a GPU): one
// 1920 × 1080 textured frame of a model of a million triangles, beside the floor the same
// machine sets (a bare OpenGL program drawing the same triangles with the same texture, the
// same 4× multisampling and the same read-back of the picture, in the same context), and the
// library card's 20-frame, 448-pixel turntable bake of a lighter model read from a file.
// The ratio of the frame to the floor closes the run (goal: at most 1.3). The export path's
// frame (stills, clip frames and thumbnails make every material double-sided) is compared
// with the floor on a million-triangle torus in processor time, with the renderer culling the
// back faces a closed model hides and with every back face drawn. The first frame of a
// process (shaders, the sky's image-based lighting) is timed in fresh processes, with the
// render cache empty and then filled by an earlier run.
//
// The process locks its memory first. On a virtual machine whose host reclaims idle pages
// (or watches them by faulting them back in), a frame otherwise pays for tens of thousands of
// page faults, and how many depends on where the allocator happened to put the big buffers:
// a change to one shader moved both sides by up to half again, and the ratio with them.

#include "export/ModelSnapshotRenderer.h"
#include "export/TurntableBakery.h"

#include "render/EnvironmentImages.h"
#include "render/LookMaterial.h"
#include "render/RenderThread.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "BenchMeshes.h"
#include "BenchSupport.h"
#include "PairedRuns.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <QMatrix4x4>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The 1024 × 1024 checker both sides draw with, made once per process.
const QImage& checkerImage()
{
    static const QImage checker = [] {
        QImage image(1024, 1024, QImage::Format_RGBA8888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, ((x / 64 + y / 64) % 2) ? QColor(214, 92, 60) : QColor(240, 232, 214));
        return image;
    }();
    return checker;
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
    const QImage& checker = checkerImage();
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

// 1920 × 1080 in the studio sky, the camera where the floor's is.
render::RenderFrame texturedFrame()
{
    render::RenderFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    frame.camera.camera.fieldOfView = 40;
    frame.camera.camera.automaticallyAdjustsZRange = true;
    frame.camera.worldTransform = render::lookAtTransform({0, 0.8f, 3.2f}, {0, 0, 0}, {0, 1, 0});
    frame.environment.lighting = render::EnvironmentImages::studio();
    return frame;
}

void BM_TexturedFrame1080p(benchmark::State& state)
{
    const scene::Scene scene = texturedSphereScene(500, 1000); // 1,000,000 triangles
    const render::RenderFrame frame = texturedFrame();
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

const char* const kFloorVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexcoord;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec2 vTexcoord;
void main()
{
    vNormal = aNormal;
    vTexcoord = aTexcoord;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* const kFloorFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vTexcoord;
uniform sampler2D uTexture;
out vec4 fragColor;
void main()
{
    float light = max(dot(normalize(vNormal), normalize(vec3(0.4, 0.7, 0.6))), 0.0) * 0.8 + 0.2;
    fragColor = vec4(texture(uTexture, vTexcoord).rgb * light, 1.0);
}
)";

GLuint compiledProgram()
{
    const auto shader = [](GLenum type, const char* source) {
        const GLuint name = glCreateShader(type);
        glShaderSource(name, 1, &source, nullptr);
        glCompileShader(name);
        return name;
    };
    const GLuint program = glCreateProgram();
    const GLuint vertex = shader(GL_VERTEX_SHADER, kFloorVertex), fragment = shader(GL_FRAGMENT_SHADER, kFloorFragment);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// The floor: the same million triangles and texture, drawn by the plainest program that
// shows them lit and textured, into a 4× multisampled 1920 × 1080 target that is resolved and
// read back as the renderer's frames are. Runs on the renderer's own thread and context.
class FloorProgram {
public:
    explicit FloorProgram(SphereMesh mesh = sphereMesh(500, 1000), int width = 1920, int height = 1080)
        : m_width(width), m_height(height), m_mesh(std::move(mesh)),
          m_picture(width, height, QImage::Format_RGBA8888_Premultiplied)
    {
        m_viewProjection.perspective(40, float(m_width) / m_height, 0.1f, 10);
        m_viewProjection.lookAt({0, 0.8f, 3.2f}, {0, 0, 0}, {0, 1, 0});
        const QImage& checker = checkerImage();
        render::RenderThread::shared().run([&](render::SceneRenderer&) { setUp(checker); });
        // A warm-up, as the renderer's first frame is.
        drawFrame();
    }
    ~FloorProgram()
    {
        render::RenderThread::shared().run([&](render::SceneRenderer&) {
            glDeleteFramebuffers(1, &m_multisampled);
            glDeleteFramebuffers(1, &m_resolved);
            const GLuint renderbuffers[] = {m_colour, m_depth, m_resolvedColour};
            glDeleteRenderbuffers(3, renderbuffers);
            glDeleteTextures(1, &m_texture);
            glDeleteBuffers(4, m_buffers);
            glDeleteVertexArrays(1, &m_vertexArray);
            glDeleteProgram(m_program);
        });
    }

    bool ready() const { return m_program != 0; }

    void drawFrame()
    {
        render::RenderThread::shared().run([&](render::SceneRenderer&) {
            glBindFramebuffer(GL_FRAMEBUFFER, m_multisampled);
            glViewport(0, 0, m_width, m_height);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glUseProgram(m_program);
            glUniformMatrix4fv(glGetUniformLocation(m_program, "uViewProjection"), 1, GL_FALSE,
                               m_viewProjection.constData());
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, m_texture);
            glBindSampler(0, 0);
            glBindVertexArray(m_vertexArray);
            glDrawElements(GL_TRIANGLES, GLsizei(m_mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
            glBindVertexArray(0);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_multisampled);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolved);
            glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, m_resolved);
            glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, m_picture.bits());
        });
    }

private:
    void setUp(const QImage& checker)
    {
        m_program = compiledProgram();
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        glGenBuffers(4, m_buffers);
        const std::vector<float>* attributes[] = {&m_mesh.positions, &m_mesh.normals, &m_mesh.texcoords};
        for (GLuint i = 0; i < 3; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, m_buffers[i]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(attributes[i]->size() * sizeof(float)), attributes[i]->data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(i);
            glVertexAttribPointer(i, i == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[3]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_mesh.indices.size() * 4), m_mesh.indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, checker.width(), checker.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, checker.constBits());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Trilinear with the driver's 4× anisotropic filter where it has one: the filtering the
        // renderer asks of a graphics card (on software rasterizers its shader does the same).
        if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
        glGenRenderbuffers(1, &m_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA16F, m_width, m_height);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, m_width, m_height);
        glGenFramebuffers(1, &m_multisampled);
        glBindFramebuffer(GL_FRAMEBUFFER, m_multisampled);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        glGenRenderbuffers(1, &m_resolvedColour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_resolvedColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_width, m_height);
        glGenFramebuffers(1, &m_resolved);
        glBindFramebuffer(GL_FRAMEBUFFER, m_resolved);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_resolvedColour);
    }

    int m_width, m_height;
    SphereMesh m_mesh;
    QImage m_picture;
    QMatrix4x4 m_viewProjection;
    GLuint m_program = 0, m_vertexArray = 0, m_buffers[4] = {}, m_texture = 0;
    GLuint m_multisampled = 0, m_resolved = 0, m_colour = 0, m_depth = 0, m_resolvedColour = 0;
};

void BM_BareOpenGLFloor1080p(benchmark::State& state)
{
    FloorProgram floor;
    if (!floor.ready()) {
        state.SkipWithError("the floor's shaders did not build");
        return;
    }
    for (auto _ : state)
        floor.drawFrame();
    state.counters["triangles"] = 1'000'000;
}
BENCHMARK(BM_BareOpenGLFloor1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

double pairedMedianRatio = 0; // set by BM_FrameToFloorRatio, printed at the end

// The ratio of the two, from frames drawn in pairs whose order alternates (renderer first in
// one pair, the floor in the next), so that a machine whose load changes during the run
// changes both sides of each pair alike and neither always draws right after the other. The
// time column is the median of the pairs' ratios, as a number (not milliseconds).
void BM_FrameToFloorRatio(benchmark::State& state)
{
    const scene::Scene scene = texturedSphereScene(500, 1000);
    const render::RenderFrame frame = texturedFrame();
    FloorProgram floor;
    auto& thread = render::RenderThread::shared();
    if (!floor.ready() || !thread.run([&](render::SceneRenderer& renderer) { return !renderer.render(scene, frame).isNull(); })) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    std::vector<double> ratios, rendererTimes, floorTimes;
    bool rendererFirst = true;
    for (auto _ : state) {
        double renderer = 0, floorTime = 0;
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer timer;
            timer.start();
            if ((side == 0) == rendererFirst) {
                thread.run([&](render::SceneRenderer& renderer) { return renderer.render(scene, frame); });
                renderer = double(timer.nsecsElapsed());
            } else {
                floor.drawFrame();
                floorTime = double(timer.nsecsElapsed());
            }
        }
        rendererFirst = !rendererFirst;
        ratios.push_back(renderer / floorTime);
        rendererTimes.push_back(renderer / 1e6);
        floorTimes.push_back(floorTime / 1e6);
        state.SetIterationTime(0.001 * ratios.back()); // shown in "ms": the ratio itself
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    pairedMedianRatio = median(ratios);
    state.counters["median_ratio"] = pairedMedianRatio;
    state.counters["renderer_ms"] = median(rendererTimes);
    state.counters["floor_ms"] = median(floorTimes);
}
BENCHMARK(BM_FrameToFloorRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The torus of the model benchmarks (500 × 1000: a million triangles), in the sphere's form.
SphereMesh torusMesh(int rings = 500, int segments = 1000)
{
    bench::BenchMesh torus = bench::torus(rings, segments);
    return {std::move(torus.positions), std::move(torus.normals), std::move(torus.uvs), std::move(torus.indices)};
}

// The torus, checker-textured and key-lit as the sphere is, with its materials prepared as
// stills, clip frames and thumbnails prepare them (double-sided).
scene::Scene exportedTorusScene(int rings = 500, int segments = 1000)
{
    const SphereMesh mesh = torusMesh(rings, segments);
    scene::Scene scene = texturedSphereScene(1, 3);
    auto geometry = scene.rootNode().children().front()->geometry;
    using scene::GeometrySource;
    geometry->sources = {GeometrySource::fromFloats(GeometrySource::Semantic::vertex, mesh.positions, 3),
                         GeometrySource::fromFloats(GeometrySource::Semantic::normal, mesh.normals, 3),
                         GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, mesh.texcoords, 2)};
    geometry->elements = {scene::GeometryElement::triangles(mesh.indices)};
    exporting::ModelSnapshotRenderer::prepareMaterials(scene, false);
    return scene;
}

double processorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage); // every thread: the render thread and the rasteriser's
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3
        + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

double exportPairedRatio[2] = {0, 0}; // by culling off / on; printed at the end

// A 1080p frame of the export path against the floor drawing the same torus, in pairs whose
// order alternates, each side timed in processor time of the whole process. The argument
// is 1 for the renderer as it draws, 0 with every back face drawn (as before the renderer
// culled those a closed model hides). The time column is the median ratio, as a number.
void BM_ExportFrameToFloorRatio(benchmark::State& state)
{
    const bool culls = state.range(0) != 0;
    const scene::Scene scene = exportedTorusScene();
    const render::RenderFrame frame = texturedFrame();
    FloorProgram floor(torusMesh());
    auto& thread = render::RenderThread::shared();
    const auto renderFrame = [&] {
        return thread.run([&](render::SceneRenderer& renderer) {
            renderer.setCullsHiddenBackFaces(culls);
            const QImage picture = renderer.render(scene, frame);
            renderer.setCullsHiddenBackFaces(true);
            return !picture.isNull();
        });
    };
    if (!floor.ready() || !renderFrame()) {
        state.SkipWithError("no offscreen OpenGL context");
        return;
    }
    std::vector<double> ratios, rendererTimes, floorTimes;
    bool rendererFirst = true;
    for (auto _ : state) {
        double renderer = 0, floorTime = 0;
        for (int side = 0; side < 2; ++side) {
            const double start = processorMilliseconds();
            if ((side == 0) == rendererFirst) {
                renderFrame();
                renderer = processorMilliseconds() - start;
            } else {
                floor.drawFrame();
                floorTime = processorMilliseconds() - start;
            }
        }
        rendererFirst = !rendererFirst;
        ratios.push_back(renderer / std::max(floorTime, 1e-3));
        rendererTimes.push_back(renderer);
        floorTimes.push_back(floorTime);
        state.SetIterationTime(0.001 * ratios.back());
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    exportPairedRatio[culls ? 1 : 0] = median(ratios);
    state.counters["median_ratio"] = median(ratios);
    state.counters["renderer_cpu_ms"] = median(rendererTimes);
    state.counters["floor_cpu_ms"] = median(floorTimes);
}
BENCHMARK(BM_ExportFrameToFloorRatio)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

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

// Run in a child process: a fresh render thread draws its first frame (a textured sphere of
// 40,000 triangles at 448 × 448 in the studio sky); prints the milliseconds it took.
int firstFrame()
{
    const scene::Scene scene = texturedSphereScene(100, 200);
    render::RenderFrame frame;
    frame.width = 448;
    frame.height = 448;
    frame.camera.camera.fieldOfView = 40;
    frame.camera.camera.automaticallyAdjustsZRange = true;
    frame.camera.worldTransform = render::lookAtTransform({0, 0.8f, 3.2f}, {0, 0, 0}, {0, 1, 0});
    frame.environment.lighting = render::EnvironmentImages::studio();
    QElapsedTimer timer;
    timer.start();
    render::RenderThread thread;
    const bool drawn = thread.run([&](render::SceneRenderer& renderer) { return !renderer.render(scene, frame).isNull(); });
    if (!drawn)
        return 1;
    std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e6);
    return 0;
}

// The first frame of a new process, whose caches live in `cacheHome` (the XDG cache folder,
// which holds both the render cache and the OpenGL driver's own shader cache). Milliseconds,
// or a negative number when the child failed.
double firstFrameInChild(const QString& cacheHome)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-frame")});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double milliseconds = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? milliseconds : -1;
}

// Times the running iteration by a first frame in a child; false, with the run marked
// failed, when the child failed.
bool timedFirstFrame(benchmark::State& state, const QString& cacheHome)
{
    const double milliseconds = firstFrameInChild(cacheHome);
    if (milliseconds < 0) {
        state.SkipWithError("the first-frame child failed");
        return false;
    }
    state.SetIterationTime(milliseconds / 1000.0);
    return true;
}

// Run in a child process: the first frame of a fresh render thread, the export path's 10,000-
// triangle torus at 448 × 448 in the studio sky (`floor` false), or the bare OpenGL floor's
// first frame of the same torus at the same size (context, shaders, upload, draw, read-back).
// Prints the frame's wall and processor milliseconds.
int firstTorusFrame(bool floor)
{
    // What both sides are given: the mesh and the texture.
    checkerImage();
    SphereMesh mesh = torusMesh(50, 100);
    const scene::Scene scene = exportedTorusScene(50, 100);
    const double startCpu = processorMilliseconds();
    QElapsedTimer timer;
    timer.start();
    bool drawn = false;
    if (floor) {
        drawn = FloorProgram(std::move(mesh), 448, 448).ready();
    } else {
        render::RenderFrame frame = texturedFrame();
        frame.width = frame.height = 448;
        drawn = render::RenderThread::shared().run(
            [&](render::SceneRenderer& renderer) { return !renderer.render(scene, frame).isNull(); });
    }
    if (!drawn)
        return 1;
    std::printf("%.3f %.3f\n", double(timer.nsecsElapsed()) / 1e6, processorMilliseconds() - startCpu);
    return 0;
}

double firstFrameRatio = 0; // processor time, renderer ÷ floor; printed at the end

// The renderer's first frame with the caches of an earlier run (the render cache and the
// driver's shader cache, in one XDG cache folder both sides share) against the floor's, in
// fresh processes run in pairs whose order alternates. The time column is the renderer's
// median processor time.
void BM_FirstFrameToFloor(benchmark::State& state)
{
    QTemporaryDir cacheHome;
    const std::vector<std::string> environment = {"XDG_CACHE_HOME=" + cacheHome.path().toStdString(),
                                                  "QT_QPA_PLATFORM=offscreen"};
    const auto child = [&](const char* mode, double* cpu) {
        bench::ProcessOutput output;
        const bench::Measurement run = bench::runProcess({bench::selfPath(), mode}, &output, environment);
        double wall = -1;
        if (!run.ok || std::sscanf(output.out.c_str(), "%lf %lf", &wall, cpu) != 2)
            return -1.0;
        return wall;
    };
    double cpu = 0;
    if (child("--first-torus-frame", &cpu) < 0 || child("--first-floor-frame", &cpu) < 0) {
        state.SkipWithError("a first-frame child failed");
        return;
    }
    std::vector<double> ratios, wallRatios, ours, floors;
    for (auto _ : state) {
        for (int pair = 0; pair < bench::pairCount(); ++pair) {
            double oursCpu = 0, floorCpu = 0, oursWall = 0, floorWall = 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (pair % 2 == 0))
                    oursWall = child("--first-torus-frame", &oursCpu);
                else
                    floorWall = child("--first-floor-frame", &floorCpu);
            }
            if (oursWall < 0 || floorWall < 0) {
                state.SkipWithError("a first-frame child failed");
                return;
            }
            ratios.push_back(oursCpu / std::max(floorCpu, 1e-3));
            wallRatios.push_back(oursWall / std::max(floorWall, 1e-3));
            ours.push_back(oursCpu);
            floors.push_back(floorCpu);
        }
        state.SetIterationTime(bench::detail::median(ours) / 1e3);
    }
    firstFrameRatio = bench::detail::median(ratios);
    state.counters["cpu_ratio"] = firstFrameRatio;
    state.counters["wall_ratio"] = bench::detail::median(wallRatios);
    state.counters["renderer_cpu_ms"] = bench::detail::median(ours);
    state.counters["floor_cpu_ms"] = bench::detail::median(floors);
}
BENCHMARK(BM_FirstFrameToFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Each iteration starts from empty caches.
void BM_FirstFrameColdCache(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir cacheHome;
        if (!timedFirstFrame(state, cacheHome.path()))
            return;
    }
}
BENCHMARK(BM_FirstFrameColdCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Every iteration finds what an earlier process stored.
void BM_FirstFrameWarmCache(benchmark::State& state)
{
    QTemporaryDir cacheHome;
    if (firstFrameInChild(cacheHome.path()) < 0) {
        state.SkipWithError("the first-frame child failed");
        return;
    }
    for (auto _ : state) {
        if (!timedFirstFrame(state, cacheHome.path()))
            return;
    }
}
BENCHMARK(BM_FirstFrameWarmCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Images and fonts want a Qt application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1 && QByteArrayView(argv[1]) == "--first-frame")
        return firstFrame();
    if (argc > 1 && QByteArrayView(argv[1]) == "--first-torus-frame")
        return firstTorusFrame(false);
    if (argc > 1 && QByteArrayView(argv[1]) == "--first-floor-frame")
        return firstTorusFrame(true);
    // Not in the first-frame child: locking makes every allocation fault in at once, which
    // is not what a first frame pays.
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0)
        std::fprintf(stderr, "Memory not locked (%s): page faults may move the timings.\n", std::strerror(errno));
    benchmark::Initialize(&argc, argv);
    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double frame = reporter.realTime("BM_TexturedFrame1080p/min_time:3.000/real_time");
    const double floor = reporter.realTime("BM_BareOpenGLFloor1080p/min_time:3.000/real_time");
    if (frame > 0 && floor > 0)
        std::printf("1920 × 1080, a million textured triangles, 4× multisampling, read back: renderer %.1f ms, "
                    "bare OpenGL floor %.1f ms; ratio %.2f (goal: at most 1.3)\n",
                    frame, floor, frame / floor);
    if (pairedMedianRatio > 0)
        std::printf("The same, frames drawn in turn with the floor's: median ratio %.2f (goal: at most 1.3)\n",
                    pairedMedianRatio);
    if (exportPairedRatio[1] > 0)
        std::printf("Export path (double-sided materials), 1M-triangle torus at 1080p, processor time against the "
                    "floor's, pairs in turn: median ratio %.2f (goal: at most 1.3); %.2f with every back face drawn\n",
                    exportPairedRatio[1], exportPairedRatio[0]);
    if (firstFrameRatio > 0)
        std::printf("First frame of a process, 10,000-triangle torus at 448 × 448, caches of an earlier run: "
                    "processor time %.2f × the floor's first frame (goal: at most 1.5)\n",
                    firstFrameRatio);
    const double cold = reporter.realTime("BM_FirstFrameColdCache/iterations:5/manual_time");
    const double warm = reporter.realTime("BM_FirstFrameWarmCache/iterations:5/manual_time");
    if (cold > 0 && warm > 0)
        std::printf("First frame of a process: %.0f ms with empty caches, %.0f ms with the caches of an earlier run\n",
                    cold, warm);
    return 0;
}
