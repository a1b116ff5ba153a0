#include "ModelImageRenderer.h"

#include "HalvedPicture.h"

#include "core/Formatting.h"
#include "render/LightUnits.h"
#include "render/OffscreenContext.h"
#include "render/RenderFrame.h"
#include "render/SceneBounds.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"
#include "scene/SceneReader.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace sculptory::thumbnails {

namespace {

constexpr float kFieldOfView = 35.0f;
constexpr float kSineOfHalfFieldOfView = 0.30070576f; // sin 17.5°
constexpr float kFramingMargin = 1.08f;
constexpr float kMinimumRadius = 0.0001f;
// A model of more triangles than a quarter of the thumbnail's pixels is drawn at twice the
// size and halved rather than multisampled (see renderThumbnail).
constexpr std::int64_t kPixelsPerTriangleToSupersample = 4;
const QVector3D kUp{0, 1, 0};

std::int64_t triangleCount(const scene::Scene& scene)
{
    std::int64_t count = 0;
    scene.rootNode().forEach([&](const scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& element : node.geometry->elements) {
            using Type = scene::GeometryElement::PrimitiveType;
            if (element.primitiveType == Type::triangles || element.primitiveType == Type::triangleStrip
                || element.primitiveType == Type::polygon)
                count += std::max<std::int64_t>(0, element.primitiveCount);
        }
    });
    return count;
}

bool hasGeometry(const scene::Scene& scene)
{
    bool found = false;
    scene.rootNode().forEach([&](const scene::Node& node) { found = found || node.geometry != nullptr; });
    return found;
}

// Makes every material physically based and double-sided.
void prepareMaterials(scene::Scene& scene)
{
    scene.rootNode().forEach([&](scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& material : node.geometry->materials) {
            if (!material)
                continue;
            material->lightingModel = scene::Material::LightingModel::physicallyBased;
            material->doubleSided = true;
        }
    });
}

QString quoted(const QString& path)
{
    return QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName());
}

// Why `scene`, read from `path`, cannot make a thumbnail, or nothing when it can.
std::optional<QString> undrawable(const scene::Scene& scene, const QString& path, const ThumbnailLimits& limits)
{
    const std::int64_t triangles = triangleCount(scene);
    if (triangles > limits.maximumTriangles)
        return QStringLiteral("%1 has %2 triangles, more than the %3 a thumbnail draws.")
            .arg(quoted(path))
            .arg(triangles)
            .arg(limits.maximumTriangles);
    if (!hasGeometry(scene))
        return quoted(path) + QStringLiteral(" holds no mesh to draw.");
    if (triangles == 0)
        return quoted(path) + QStringLiteral(" holds points or lines but no surfaces to draw.");
    return std::nullopt;
}

// A directional light placed at `position` and aimed at the world origin, so it shines
// along −position.
scene::NodePtr directionalLight(const QVector3D& position, double intensity, double kelvins)
{
    auto light = std::make_shared<scene::Light>();
    light->type = scene::Light::Type::directional;
    render::setLightColorTemperature(*light, intensity, kelvins);
    auto node = scene::Node::make();
    node->light = std::move(light);
    node->transform = render::lookAtTransform(position.normalized(), QVector3D(0, 0, 0), kUp);
    return node;
}

void addStudio(scene::Scene& scene, const render::BoundingSphere& sphere, render::RenderFrame& frame)
{
    const float distance = std::max(sphere.radius, kMinimumRadius) / kSineOfHalfFieldOfView * kFramingMargin;
    const QVector3D cameraPosition = sphere.centre + distance * QVector3D(0.55f, 0.42f, 1.0f).normalized();

    auto camera = std::make_shared<scene::Camera>();
    camera->fieldOfView = kFieldOfView;
    camera->automaticallyAdjustsZRange = true;
    auto cameraNode = scene::Node::make();
    cameraNode->camera = camera;
    cameraNode->transform = render::lookAtTransform(cameraPosition, sphere.centre, kUp);
    scene.rootNode().addChild(cameraNode);

    scene.rootNode().addChild(directionalLight({0.4f, 0.6f, 0.7f}, 900, 6200));
    scene.rootNode().addChild(directionalLight({-0.6f, 0.2f, 0.3f}, 450, 7000));
    auto ambient = std::make_shared<scene::Light>();
    ambient->type = scene::Light::Type::ambient;
    ambient->intensity = 300;
    auto ambientNode = scene::Node::make();
    ambientNode->light = std::move(ambient);
    scene.rootNode().addChild(ambientNode);

    frame.camera = render::RenderCamera{*camera, cameraNode->worldTransform()};
}

} // namespace

QImage renderThumbnail(const QString& path, double maximumPixels, const ThumbnailLimits& limits, QString* refusal)
{
    const auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    const QFileInfo file(path);
    if (!file.exists())
        return refuse(quoted(path) + QStringLiteral(" does not exist."));
    if (!file.isFile())
        return refuse(quoted(path) + QStringLiteral(" is not a file."));
    if (file.size() > limits.maximumFileBytes)
        return refuse(QStringLiteral("%1 is larger than the %2 a thumbnail reads.")
                          .arg(quoted(path), core::formatByteCount(limits.maximumFileBytes)));

    // The reader's explanation is its one sentence; its suggestion is for the application.
    auto loaded = scene::SceneReader::read(path);
    if (!loaded)
        return refuse(loaded.error().explanation());
    scene::Scene& scene = loaded.value();
    if (const std::optional<QString> why = undrawable(scene, path, limits))
        return refuse(*why);
    prepareMaterials(scene);
    const std::int64_t triangles = triangleCount(scene);

    // The sphere is taken before the camera and lights join the scene; they carry no
    // geometry, so they would not move it anyway.
    const render::BoundingSphere sphere = render::boundingSphere(scene);
    const int side = int(std::lround(maximumPixels));
    // Four samples a pixel either way. Mesa's software rasterizer, which draws where there is
    // no graphics card, multisamples a triangle at several times the cost of drawing it
    // plainly: a model whose triangles are mostly smaller than a few pixels draws sooner at
    // twice the size without multisampling, the 2 × 2 pixels then averaged in linear light as
    // the multisample resolve does. A coarser model fills more pixels than it has triangles,
    // and multisampling it at the thumbnail's size is the cheaper.
    const bool supersampled = triangles * kPixelsPerTriangleToSupersample >= std::int64_t(side) * side;
    render::RenderFrame frame;
    frame.width = supersampled ? 2 * side : side;
    frame.height = frame.width;
    frame.samples = supersampled ? 1 : 4;
    frame.clearColor = {0, 0, 0, 0};
    addStudio(scene, sphere, frame);

    auto context = render::OffscreenContext::create();
    if (!context || !context->makeCurrent())
        return refuse(QStringLiteral("No OpenGL context could be made to draw %1.").arg(quoted(path)));
    QImage image;
    {
        render::SceneRenderer renderer; // made and dropped while the context is current
        image = renderer.render(scene, frame);
    }
    context->doneCurrent();
    if (supersampled)
        image = halvedInLinearLight(image);
    if (image.isNull())
        return refuse(QStringLiteral("OpenGL could not draw %1.").arg(quoted(path)));
    return image;
}

} // namespace sculptory::thumbnails
