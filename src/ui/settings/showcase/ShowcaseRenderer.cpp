/*
 * Puts one model into a scene and renders it square, either as a step of a full turn or as a
 * studio picture. Both public calls load the key first, which sets the scene, the turntable node,
 * the radius and the centre height that drawing relies on. Drawing alters the kept scene by
 * setting the turntable's rotation and adding lights, and takes the lights out again before it
 * returns. The rendering itself runs through the shared render thread.
 */
#include "ui/settings/showcase/ShowcaseRenderer.h"

#include "export/StudioEnvironment.h"
#include "render/RenderFrame.h"
#include "render/RenderThread.h"
#include "render/SceneBounds.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"
#include "ui/settings/showcase/ShowcaseModels.h"

#include <cmath>

namespace sculptory::ui::showcase {

namespace {

constexpr float kFieldOfView = 30.0f;
constexpr float kFramingMargin = 1.04f;
constexpr float kTurnElevation = 12.0f;
constexpr float kPhotoElevation = 6.0f;
constexpr float kPhotoTurn = -28.0f;

} // namespace

ShowcaseRenderer::ShowcaseRenderer() = default;
ShowcaseRenderer::~ShowcaseRenderer() = default;

bool ShowcaseRenderer::load(const QString& key)
{
    // The key alone is not enough: after a failed load it is stored but the scene is empty, so the
    // same key is looked up again.
    if (m_scene && m_key == key)
        return true;
    m_scene.reset();
    m_key = key;
    std::optional<scene::Scene> model = makeShowcaseModel(key);
    if (!model)
        return false;
    const render::BoundingSphere sphere = render::boundingSphere(*model);
    // The floor keeps the camera distance above zero for a model without extent.
    m_radius = std::max(sphere.radius, 0.01f);
    m_centreHeight = sphere.centre.y();

    // The model's parts move under one turntable node, turned about the vertical axis; the
    // camera and lights stay where they are, as on a real turntable.
    m_scene.emplace();
    m_turntable = scene::Node::make(QStringLiteral("turntable"));
    // The loop runs over its own copy of the list, so moving a part to a new parent cannot disturb
    // the iteration.
    std::vector<scene::NodePtr> parts = model->rootNode().children();
    for (scene::NodePtr& part : parts)
        m_turntable->addChild(std::move(part));
    m_scene->rootNode().addChild(m_turntable);
    return true;
}

QImage ShowcaseRenderer::draw(float turnDegrees, float elevationDegrees, bool studio, int side)
{
    if (side < 1)
        return {};
    // Reset first, since rotate multiplies onto the matrix already there and the angles would add
    // up from picture to picture.
    m_turntable->transform.setToIdentity();
    m_turntable->transform.rotate(turnDegrees, 0, 1, 0);

    render::RenderFrame frame;
    frame.width = frame.height = side;
    frame.samples = 4;
    const float elevation = elevationDegrees * 3.14159265f / 180.0f;
    // A sphere just fits the view at radius / sin(half the field of view), and the margin adds 4
    // percent: radius 1 gives 1 / sin 15° ≈ 3.86, then about 4.02.
    const float distance = m_radius / std::sin(kFieldOfView / 2 * 3.14159265f / 180.0f) * kFramingMargin;
    const QVector3D target(0, m_centreHeight, 0);
    frame.camera.camera.fieldOfView = kFieldOfView;
    frame.camera.camera.automaticallyAdjustsZRange = true;
    frame.camera.worldTransform = render::lookAtTransform(
        target + distance * QVector3D(0, std::sin(elevation), std::cos(elevation)), target, QVector3D(0, 1, 0));

    // Lights are added for this picture and taken away after it, so the turn and the photo
    // can share one scene.
    const std::size_t before = m_scene->rootNode().children().size();
    exporting::StudioEnvironment::apply(*m_scene, frame.environment, studio ? 1.15 : 1.0);
    if (studio) {
        const QImage sky = exporting::StudioEnvironment::image();
        if (!sky.isNull())
            frame.environment.background = sky;
        else
            frame.environment.background = scene::Color{0.86f, 0.85f, 0.83f};
    } else {
        frame.environment.background = scene::Color{kViewportRed, kViewportGreen, kViewportBlue};
    }
    // The lambda refers to the local frame and the kept scene, so both must stay untouched until
    // run returns with the picture.
    QImage picture = render::RenderThread::shared().run(
        [&](render::SceneRenderer& renderer) { return renderer.render(*m_scene, frame); });
    // Trims the root's children from the back to the count taken before the lights. Without this
    // each picture would add another set to the kept scene. It comes before the null check so that
    // a failed render cleans up too.
    while (m_scene->rootNode().children().size() > before)
        m_scene->rootNode().children().back()->removeFromParent();
    if (picture.isNull())
        return {};
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage ShowcaseRenderer::frame(const QString& key, int frame, int frameCount, int side)
{
    if (frameCount < 1 || !load(key))
        return {};
    // Frames past the end wrap around: frame 90 of 72 becomes 18, which is 360 * 18 / 72 = 90
    // degrees.
    return draw(360.0f * float(frame % frameCount) / float(frameCount), kTurnElevation, false, side);
}

QImage ShowcaseRenderer::source(const QString& key, int side)
{
    if (!load(key))
        return {};
    return draw(kPhotoTurn, kPhotoElevation, true, side);
}

} // namespace sculptory::ui::showcase
