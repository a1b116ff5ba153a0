/*
 * Draws a lit, flat-shaded icosahedron on a transparent background. The scene is built once, when
 * the widget is made, and each paint changes only the mark node's transform and opacity. Two
 * inputs meet in paintGL(): the appearance, set from outside, gives size and opacity, and the
 * widget's own clock gives the spin. Since the angle comes from elapsed time, a late or dropped
 * frame does not slow the turn.
 */
#include "ui/onboarding/WelcomeSplashMark.h"

#include "render/LightUnits.h"
#include "render/RenderFrame.h"
#include "render/SceneRenderer.h"
#include "scene/GeometryElement.h"
#include "scene/GeometrySource.h"
#include "scene/Material.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QTimer>

#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace sculptory::ui::onboarding {

namespace {

constexpr double kPi = std::numbers::pi;

// The mark's resting angles, in radians.
constexpr float kMarkPitch = -0.32f;
constexpr float kMarkYaw = 0.4f;

// About 60 frames a second while the mark spins.
constexpr int kFrameMilliseconds = 16;

QMatrix4x4 eulerRotation(float pitch, float yaw, float roll)
{
    // Applied to a point: roll about z first, then yaw about y, then pitch about x.
    QMatrix4x4 rotation;
    // Each rotate() multiplies on the right, so the last call acts on a point first. Changing the
    // order changes every pose that uses more than one angle.
    rotation.rotate(qRadiansToDegrees(pitch), 1, 0, 0);
    rotation.rotate(qRadiansToDegrees(yaw), 0, 1, 0);
    rotation.rotate(qRadiansToDegrees(roll), 0, 0, 1);
    return rotation;
}

scene::NodePtr lightNode(const QString& name, scene::Light::Type type, double intensity, std::optional<double> kelvins,
                         float pitch, float yaw, float roll)
{
    auto light = std::make_shared<scene::Light>();
    light->type = type;
    light->name = name;
    light->intensity = float(intensity);
    // Comes after the plain intensity and is given the intensity as well. A light without a
    // temperature keeps its default colour and the value set above.
    if (kelvins)
        render::setLightColorTemperature(*light, intensity, *kelvins);
    auto node = scene::Node::make(name);
    node->light = light;
    node->transform = eulerRotation(pitch, yaw, roll);
    return node;
}

} // namespace

// A cubic Bézier with control points (0, 0) and (0.58, 1): it starts at a slope of about 1.7 and
// flattens out towards the end. The segment must finish at (1, 1) for the curve to be complete.
QEasingCurve easeOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Builds the solid with radius 1 from 20 faces of three vertices each. Corners are not shared
// between faces: 60 vertices stand for the 12 corners, so that each can carry its own face's
// normal and the faces look flat.
scene::GeometryPtr icosahedron()
{
    constexpr float phi = 1.618034f;
    std::array<QVector3D, 12> corners{{
        {-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0},
        {0, -1, phi}, {0, 1, phi}, {0, -1, -phi}, {0, 1, -phi},
        {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1},
    }};
    // The raw corners lie sqrt(1 + phi * phi), about 1.902, from the centre; normalizing puts them
    // on the unit sphere.
    for (QVector3D& corner : corners)
        corner.normalize();
    // Counter-clockwise seen from outside.
    static constexpr std::array<std::array<int, 3>, 20> kFaces{{
        {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11},
        {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
        {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9},
        {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1},
    }};

    std::vector<float> positions;
    std::vector<float> normals;
    positions.reserve(kFaces.size() * 9);
    normals.reserve(kFaces.size() * 9);
    for (const auto& face : kFaces) {
        const QVector3D& a = corners[std::size_t(face[0])];
        const QVector3D& b = corners[std::size_t(face[1])];
        const QVector3D& c = corners[std::size_t(face[2])];
        // Points outward only because the face runs counter-clockwise; swapping two corners in the
        // table would turn the normal inward.
        const QVector3D normal = QVector3D::crossProduct(b - a, c - a).normalized();
        for (const QVector3D* corner : {&a, &b, &c}) {
            positions.insert(positions.end(), {corner->x(), corner->y(), corner->z()});
            normals.insert(normals.end(), {normal.x(), normal.y(), normal.z()});
        }
    }
    // The vertices are already in drawing order, so the indices simply count from 0 to 59.
    std::vector<std::uint32_t> indices(kFaces.size() * 3);
    std::iota(indices.begin(), indices.end(), 0u);

    auto material = std::make_shared<scene::Material>();
    material->name = QStringLiteral("mark");
    material->lightingModel = scene::Material::LightingModel::physicallyBased;
    material->diffuse.contents = scene::Color{0.23f, 0.5f, 0.95f, 1.0f};
    material->metalness.contents = 0.25f;
    material->roughness.contents = 0.32f;
    // A single-sided material relies on the same winding as the normals.
    material->doubleSided = false;

    auto geometry = std::make_shared<scene::Geometry>();
    geometry->name = QStringLiteral("icosahedron");
    geometry->sources.push_back(scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::vertex, positions, 3));
    geometry->sources.push_back(scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::normal, normals, 3));
    geometry->elements.push_back(scene::GeometryElement::triangles(indices));
    geometry->materials.push_back(material);
    return geometry;
}

// The extra yaw is applied before the pitch, so the mark turns about its own axis while that axis
// keeps its lean of 0.32 radians, about 18 degrees.
QMatrix4x4 markRotation(double extraYaw)
{
    return eulerRotation(kMarkPitch, float(kMarkYaw + extraYaw), 0);
}

// IcosahedronMark finds its nodes by the names "mark" and "camera", so these must match the
// lookups in its constructor.
std::unique_ptr<scene::Scene> makeMarkScene()
{
    auto scene = std::make_unique<scene::Scene>();
    scene::Node& root = scene->rootNode();

    auto mark = scene::Node::make(QStringLiteral("mark"));
    mark->geometry = icosahedron();
    mark->castsShadow = false;
    mark->transform = markRotation();
    root.addChild(mark);

    using Type = scene::Light::Type;
    root.addChild(lightNode(QStringLiteral("key"), Type::directional, 1100, 6800, -0.9f, 0.3f, 0));
    root.addChild(lightNode(QStringLiteral("fill"), Type::directional, 380, 8200, 0.6f, -0.5f, 0.2f));
    root.addChild(lightNode(QStringLiteral("ambient"), Type::ambient, 260, std::nullopt, 0, 0, 0));

    auto camera = std::make_shared<scene::Camera>();
    camera->usesOrthographicProjection = true;
    camera->orthographicScale = 1.15f;
    camera->zNear = 1.0f;
    camera->zFar = 100.0f;
    auto cameraNode = scene::Node::make(QStringLiteral("camera"));
    cameraNode->camera = camera;
    // With an orthographic projection the distance does not affect the size. It only has to keep
    // the mark, which reaches from 5 to 7 units away, between the near and far planes.
    cameraNode->transform.translate(0, 0, 6);
    root.addChild(cameraNode);
    return scene;
}

// One quick turn that eases out, then slow turns at constant speed without end. The quick turn
// ends at 2 pi, where the slow one begins, so there is no jump; half a slow turn later the angle
// is 3 pi. The fmod keeps it below 4 pi however long the splash stays open, which preserves
// precision when the angle becomes a float.
double markSpinAngle(double seconds)
{
    if (seconds <= 0)
        return 0;
    static const QEasingCurve quick = easeOutCurve();
    if (seconds < kQuickTurnSeconds)
        return 2 * kPi * quick.valueForProgress(seconds / kQuickTurnSeconds);
    const double slow = std::fmod(seconds - kQuickTurnSeconds, kSlowTurnSeconds) / kSlowTurnSeconds;
    return 2 * kPi + 2 * kPi * slow;
}

// The two nodes are looked up in m_scene, so the class must declare m_scene before them. The clock
// starts here, so the spin counts from the mark's creation. Without spin there is no timer, and
// the mark repaints only when its appearance changes or Qt asks.
IcosahedronMark::IcosahedronMark(bool spin, QWidget* parent)
    : viewer::SceneGLWidget(Background::transparent, parent)
    , m_spin(spin)
    , m_scene(makeMarkScene())
    , m_mark(m_scene->rootNode().childNode(QStringLiteral("mark")))
    , m_camera(m_scene->rootNode().childNode(QStringLiteral("camera")))
{
    setObjectName(QStringLiteral("splashMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // the mark cannot be dragged

    m_mark->opacity = 0;
    m_clock.start();
    if (m_spin) {
        m_frames = new QTimer(this);
        connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_frames->start(kFrameMilliseconds);
    }
}

IcosahedronMark::~IcosahedronMark() = default;

// Only stores the clamped value; paintGL() applies it. An unchanged value causes no repaint.
void IcosahedronMark::setAppearance(double appearance)
{
    appearance = std::clamp(appearance, 0.0, 1.0);
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    update();
}

void IcosahedronMark::paintGL()
{
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    // Clears to full transparency before looking for the renderer, so that without one the widget
    // shows what lies behind it instead of old contents.
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_drawn = false;
    if (!renderer())
        return;

    const double spin = m_spin ? markSpinAngle(m_clock.elapsed() / 1000.0) : 0.0;
    // Grows from 86 percent to full size; an appearance of 0.5 gives 0.93.
    const float scale = float(0.86 + 0.14 * m_appearance);
    // Set afresh at each paint, so the scale that follows does not build up from frame to frame.
    m_mark->transform = markRotation(spin);
    m_mark->transform.scale(scale);
    m_mark->opacity = float(m_appearance);

    const qreal ratio = devicePixelRatioF();
    render::RenderFrame frame;
    // The frame is measured in device pixels: a width of 240 at a ratio of 1.5 gives 360. The
    // minimum of 1 keeps an empty widget from asking for a frame of size zero.
    frame.width = std::max(1, int(width() * ratio));
    frame.height = std::max(1, int(height() * ratio));
    // Dereferenced unchecked, so the node must carry a camera, as makeMarkScene() sees to.
    frame.camera = *render::RenderCamera::fromNode(*m_camera);
    frame.clearColor = {0, 0, 0, 0};
    m_drawn = drawScene(*m_scene, frame);
}

} // namespace sculptory::ui::onboarding

#include "moc_WelcomeSplashMark.cpp"
