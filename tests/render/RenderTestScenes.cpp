/*
 * Builds the meshes, scenes and frames that the render tests draw, runs the drawing on the shared
 * render thread, and measures how far the resulting pictures are apart. Scenes and geometry are
 * made afresh on each call, so a test may change what it gets without affecting another. A typical
 * test pairs a scene with a frame, passes both to renderOnThread, and checks pixels or hands the
 * picture to compareWithReference.
 */
#include "RenderTestScenes.h"

#include "render/EnvironmentImages.h"
#include "render/LookMaterial.h"
#include "render/RenderThread.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <numbers>

namespace sculptory::testing {

using scene::GeometryElement;
using scene::GeometrySource;

// Lays out a grid of (rings + 1) × (segments + 1) vertices, 1225 with the default counts, and
// joins neighbours into two triangles per cell. Both counts must be at least 1, because the angles
// are divided by them. No material is attached; callers add their own.
std::shared_ptr<scene::Geometry> makeSphere(float radius, int rings, int segments)
{
    std::vector<float> positions, normals, texcoords;
    for (int ring = 0; ring <= rings; ++ring) {
        // Runs from 0 at the top pole (+y) to pi at the bottom one, so the texture's v coordinate
        // grows downwards.
        const float theta = std::numbers::pi_v<float> * float(ring) / float(rings);
        // The last column repeats the first one's positions with u = 1 instead of 0. Sharing those
        // vertices would squeeze the whole texture backwards into the final strip of cells.
        for (int segment = 0; segment <= segments; ++segment) {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(segment) / float(segments);
            const float x = std::sin(theta) * std::sin(phi);
            const float y = std::cos(theta);
            const float z = std::sin(theta) * std::cos(phi);
            positions.insert(positions.end(), {x * radius, y * radius, z * radius});
            normals.insert(normals.end(), {x, y, z});
            texcoords.insert(texcoords.end(), {float(segment) / float(segments), float(ring) / float(rings)});
        }
    }
    std::vector<std::uint32_t> indices;
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            // `b` sits one ring below `a`. With 48 segments a row has 49 vertices, so ring 1,
            // segment 0 gives a = 49 and b = 98.
            const std::uint32_t a = std::uint32_t(ring * (segments + 1) + segment);
            const std::uint32_t b = a + std::uint32_t(segments + 1);
            // Counter-clockwise seen from outside.
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, texcoords, 2));
    geometry->elements.push_back(GeometryElement::triangles(indices));
    return geometry;
}

// Uses 24 vertices, four for each face, because a corner shared between faces could not carry
// three different flat normals. There are vertex colours but no texture coordinates.
std::shared_ptr<scene::Geometry> makeCube(float size)
{
    const float h = size / 2;
    // Each face: normal, then two axes u, v with u × v = normal.
    const float faces[6][9] = {
        {1, 0, 0, 0, 0, -1, 0, 1, 0}, {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0},
    };
    std::vector<float> positions, normals, colors;
    std::vector<std::uint32_t> indices;
    for (const auto& f : faces) {
        // Taken before the face's corners are added: the third face starts after 24 floats, at
        // vertex 8.
        const std::uint32_t base = std::uint32_t(positions.size() / 3);
        // This corner order goes counter-clockwise seen from outside only because u × v is the
        // normal; flipping one axis in the table would turn that face inside out.
        for (const auto& [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            // For the +X face of a unit cube, the corner (-1, -1) becomes 0.5 * (1, -1, 1) = (0.5,
            // -0.5, 0.5).
            for (int axis = 0; axis < 3; ++axis)
                positions.push_back(h * (f[axis] + su * f[3 + axis] + sv * f[6 + axis]));
            normals.insert(normals.end(), {f[0], f[1], f[2]});
            // Opposite faces get the same colour, as only the size of the normal's components
            // counts: both X faces are (1, 0.5, 0.5).
            colors.insert(colors.end(), {0.5f + 0.5f * std::abs(f[0]), 0.5f + 0.5f * std::abs(f[1]),
                                         0.5f + 0.5f * std::abs(f[2])});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::color, colors, 3));
    geometry->elements.push_back(GeometryElement::triangles(indices));
    return geometry;
}

scene::MaterialPtr makeMaterial(scene::Color color, float metalness, float roughness)
{
    auto material = std::make_shared<scene::Material>();
    material->diffuse.contents = color;
    material->metalness.contents = metalness;
    material->roughness.contents = roughness;
    return material;
}

scene::Scene sceneWith(std::shared_ptr<scene::Geometry> geometry)
{
    scene::Scene scene;
    auto node = scene::Node::make(QStringLiteral("model"));
    node->geometry = std::move(geometry);
    scene.rootNode().addChild(node);
    return scene;
}

scene::Scene makeSampleModel()
{
    scene::Scene scene;
    // Squares of 8 texels, eight each way, starting with the light colour at (0, 0).
    QImage checker(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixelColor(x, y, ((x / 8 + y / 8) % 2) ? QColor(214, 92, 60) : QColor(240, 232, 214));
    auto sphere = makeSphere(0.5f);
    auto sphereMaterial = std::make_shared<scene::Material>();
    sphereMaterial->diffuse.contents = scene::MaterialImage::fromImage(checker, QStringLiteral("checker.png"));
    sphereMaterial->diffuse.wrapS = scene::MaterialProperty::WrapMode::repeat;
    sphereMaterial->diffuse.wrapT = scene::MaterialProperty::WrapMode::repeat;
    sphereMaterial->roughness.contents = 0.45f;
    sphere->materials.push_back(sphereMaterial);
    auto sphereNode = scene::Node::make(QStringLiteral("ball"));
    sphereNode->geometry = sphere;
    // Puts the ball's lowest point at y = 0, where the block's top face also lies, so the two
    // touch at the origin that the cameras look at.
    sphereNode->transform.translate(0, 0.5f, 0);

    auto cube = makeCube(1.0f);
    auto cubeMaterial = std::make_shared<scene::Material>();
    cubeMaterial->roughness.contents = 0.7f;
    cube->materials.push_back(cubeMaterial);
    auto cubeNode = scene::Node::make(QStringLiteral("block"));
    cubeNode->geometry = cube;
    // Each call multiplies on the right, so vertices are scaled first, then turned, then moved.
    // Scaling before the turn keeps the block's corners square.
    cubeNode->transform.translate(0, -0.5f, 0);
    cubeNode->transform.rotate(30, 0, 1, 0);
    cubeNode->transform.scale(1.2f, 1.0f, 1.2f);

    scene.rootNode().addChild(sphereNode);
    scene.rootNode().addChild(cubeNode);
    return scene;
}

// The camera looks along its local −z, so moving it along +z is enough to face the origin. Callers
// that pass a distance of 0 replace the whole transform afterwards.
render::RenderFrame frontFrame(int width, int height, float distance)
{
    render::RenderFrame frame;
    frame.width = width;
    frame.height = height;
    frame.camera.camera.fieldOfView = 40;
    frame.camera.camera.automaticallyAdjustsZRange = true;
    frame.camera.worldTransform.translate(0, 0, distance);
    return frame;
}

scene::Scene keyLitSampleModel(render::PreviewMode mode)
{
    auto scene = makeSampleModel();
    // Applied before the key light is added, so the look is set up on the bare model alone.
    render::LookMaterial::apply(mode, scene, std::nullopt, 1.0);
    auto key = scene::Node::make();
    key->light = std::make_shared<scene::Light>();
    key->light->type = scene::Light::Type::directional;
    key->light->intensity = 800;
    // The angles are -40° and 315° in radians, which makes the light shine down towards +x and −z.
    key->transform = render::eulerRotation(-0.6981317f, 5.4977871f, 0);
    scene.rootNode().addChild(key);
    return scene;
}

render::RenderFrame sampleModelFrame()
{
    auto frame = frontFrame(96, 96, 0);
    frame.camera.worldTransform = render::lookAtTransform({2.4f, 1.6f, 3.2f}, {0, 0, 0}, {0, 1, 0});
    frame.environment.lighting = render::EnvironmentImages::studio();
    return frame;
}

// The lambda borrows `scene`, `frame` and `error`, which works because run() hands back the
// finished picture before they go out of scope. A failure is recorded without stopping the test,
// and the null image is still returned, so callers must cope with one.
QImage renderOnThread(const scene::Scene& scene, const render::RenderFrame& frame)
{
    QString error;
    QImage image = render::RenderThread::shared().run(
        [&](render::SceneRenderer& renderer) { return renderer.render(scene, frame, &error); });
    EXPECT_FALSE(image.isNull()) << error.toStdString() << render::RenderThread::shared().contextError().toStdString();
    return image;
}

double imageDifference(const QImage& a, const QImage& b)
{
    // Equal sizes with `a` not null mean that `b` is not null either, so both conversions below
    // have pixels to work on. Two null images count as fully different.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    // Premultiplying makes colour hidden under zero alpha compare as equal.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = x.constScanLine(row);
        const auto* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    // Alpha counts as a fourth channel, so opaque black against opaque white gives 0.75, not 1.
    return sum / (255.0 * x.width() * x.height() * 4);
}

// Asserts nothing itself: the caller has to check the returned difference against its tolerance. A
// missing reference loads as a null image, which imageDifference scores as 1.
double compareWithReference(const QImage& actual, const QString& name, double tolerance)
{
    const QImage reference(fixturePath(QStringLiteral("render/")) + name + QStringLiteral(".png"));
    const double difference = imageDifference(actual, reference);
    if (difference > tolerance)
        saveTestOutput(actual, name + QStringLiteral("-actual"));
    return difference;
}

} // namespace sculptory::testing
