#include "ui/generate/PointCloudPreview.h"

#include "render/RenderFrame.h"
#include "render/SceneRenderer.h"
#include "scene/Geometry.h"
#include "scene/GeometryElement.h"
#include "scene/GeometrySource.h"
#include "scene/Material.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "ui/generate/PointCloudFile.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <numbers>
#include <numeric>

namespace sculptory::ui {

namespace {

// The spin is slow (a turn in 14 s): 20 frames a second keep it smooth without starving the
// window on a software renderer.
constexpr int kFrameMilliseconds = 50;

} // namespace

PointCloudPreview::PointCloudPreview(QWidget* parent)
    : viewer::SceneGLWidget(Background::transparent, parent)
    , m_scene(std::make_unique<scene::Scene>())
{
    setObjectName(QStringLiteral("pointCloudPreview"));

    // The camera looks at the origin from 2.9 units in front of it, 0.9 up; the cloud is shown
    // as written, neither centred nor scaled.
    m_camera = scene::Node::make(QStringLiteral("camera"));
    auto camera = std::make_shared<scene::Camera>();
    camera->zNear = 0.1f;
    camera->zFar = 20.0f;
    m_camera->camera = camera;
    QMatrix4x4 view;
    view.lookAt(QVector3D(0, 0.9f, 2.9f), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    m_camera->transform = view.inverted();
    m_scene->rootNode().addChild(m_camera);
    m_spinner = scene::Node::make(QStringLiteral("spinner"));
    m_scene->rootNode().addChild(m_spinner);

    m_clock.start();
    auto* frames = new QTimer(this);
    connect(frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    frames->start(kFrameMilliseconds);
}

PointCloudPreview::~PointCloudPreview()
{
    ++m_readSerial; // a read still running is dropped
}

void PointCloudPreview::setSource(const QString& path, int version)
{
    m_path = path;
    m_version = version;
    if (version != m_loadedVersion)
        load();
}

void PointCloudPreview::load()
{
    // Noted first, so that a version whose file cannot be read is not tried again.
    m_loadedVersion = m_version;
    const quint64 serial = ++m_readSerial;
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QByteArray>>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        const std::optional<QByteArray> points = watcher->result();
        if (serial != m_readSerial || !points)
            return; // overtaken by a newer report, or unreadable: the cloud shown stays
        showCloud(*points);
    });
    const QString path = m_path;
    watcher->setFuture(QtConcurrent::run([path] { return PointCloudFile::read(path); }));
}

void PointCloudPreview::showCloud(const QByteArray& points)
{
    const qint64 count = points.size() / 12;
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->name = QStringLiteral("points");
    geometry->sources.push_back(scene::GeometrySource::fromPackedFloats(scene::GeometrySource::Semantic::vertex, points, 3));
    std::vector<std::uint32_t> indices(static_cast<std::size_t>(count));
    std::iota(indices.begin(), indices.end(), 0u);
    geometry->elements.push_back(
        scene::GeometryElement::make(scene::GeometryElement::PrimitiveType::point, indices, 4));
    auto material = std::make_shared<scene::Material>();
    material->lightingModel = scene::Material::LightingModel::constant;
    material->diffuse.contents = scene::Color{0.42f, 0.64f, 0.88f, 0.95f};
    geometry->materials.push_back(material);

    if (m_points)
        m_points->removeFromParent();
    m_points = scene::Node::make(QStringLiteral("cloud"));
    m_points->geometry = geometry;
    m_points->castsShadow = false;
    m_spinner->addChild(m_points);
    m_pointCount = count;
    update();
    emit cloudLoaded(count);
}

void PointCloudPreview::paintGL()
{
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!renderer())
        return;
    // One full turn every 14 seconds at constant speed, plus what the user dragged.
    const double angle = std::fmod(m_clock.elapsed() / 1000.0 / kSecondsPerTurn, 1.0) * 360.0 + m_dragAngle;
    m_spinner->transform.setToIdentity();
    m_spinner->transform.rotate(float(angle), 0, 1, 0);

    render::RenderFrame frame;
    frame.width = int(width() * devicePixelRatioF());
    frame.height = int(height() * devicePixelRatioF());
    frame.camera = *render::RenderCamera::fromNode(*m_camera);
    frame.samples = 1; // points need no multisampling
    // Unlit points of about two pixels (the renderer leaves the point size to the context).
    using PointSize = void (*)(float);
    if (auto pointSize = reinterpret_cast<PointSize>(context()->getProcAddress("glPointSize")))
        pointSize(float(2.0 * devicePixelRatioF()));
    drawScene(*m_scene, frame);
}

void PointCloudPreview::mousePressEvent(QMouseEvent* event)
{
    m_lastDragX = int(event->position().x());
}

void PointCloudPreview::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    m_dragAngle += (x - m_lastDragX) * 0.5;
    m_lastDragX = x;
    update();
}

} // namespace sculptory::ui

#include "moc_PointCloudPreview.cpp"
