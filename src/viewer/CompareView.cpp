/*
 * Shows two models side by side in one scene and turns them together. setModels reads both files
 * on a worker pool, then builds a new scene on the widget's thread with a pivot for each model,
 * two lights and a camera. Mouse, wheel and pinch input goes into m_orbit, and applyOrbit writes
 * that into the pivots and the camera node that paintGL draws from.
 */
#include "viewer/CompareView.h"

#include "core/LongWorkPool.h"
#include "viewer/ModelBounds.h"
#include "viewer/ModelLoading.h"

#include "render/RenderFrame.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "scene/Scene.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numbers>

namespace sculptory::viewer {

namespace {

// The scale has already been applied to the node below the pivot; it is not one still to be
// applied.
struct ComparePivot {
    scene::NodePtr pivot;
    float scale = 1;
};

// A pivot at x holding the model, scaled so its largest extent is 1 and centred on the
// pivot; nothing when the file cannot be read. Runs on a worker thread.
std::optional<ComparePivot> makePivot(const QString& path, float x)
{
    LoadedModel model = ModelLoading::load(path);
    if (!model.scene)
        return std::nullopt;
    auto content = scene::Node::make(QStringLiteral("model"));
    // A copy, so the loop stays valid even if addChild takes the node out of the root's own list.
    const std::vector<scene::NodePtr> children = model.scene->rootNode().children();
    for (const auto& child : children)
        content->addChild(child);
    content->forEach([](scene::Node& node) {
        if (!node.geometry)
            return;
        for (const auto& material : node.geometry->materials) {
            if (!material)
                continue;
            // Drawn opaque: a translucent base colour would let one model show through.
            material->transparency = 1.0f;
            // The new colour is complete before the assignment, as color may point into the
            // contents being replaced.
            if (const scene::Color* color = material->diffuse.color(); color && color->a < 1.0f)
                material->diffuse.contents = scene::Color{color->r, color->g, color->b, 1.0f};
        }
    });
    float scale = 1;
    if (model.box) {
        const QVector3D extent = model.box->max - model.box->min;
        // The 0.001 bounds the divisor, so a box without size gives 1000 and not infinity. A box
        // of 4 by 2 by 1 gives 0.25.
        scale = 1.0f / std::max({0.001f, extent.x(), extent.y(), extent.z()});
        const QVector3D offset = -0.5f * (model.box->min + model.box->max) * scale;
        // Each call multiplies on the right, so points are scaled first and then moved, and the
        // offset has to be in scaled units. A box from 0 to 4 in x has scale 0.25 and offset -0.5,
        // and ends up from -0.5 to 0.5.
        content->transform.translate(offset);
        content->transform.scale(scale);
    }
    auto pivot = scene::Node::make(QStringLiteral("pivot"));
    pivot->transform.translate(x, 0, 0);
    // Centring and scale stay in the child node, which lets applyOrbit overwrite the pivot's
    // transform as a whole.
    pivot->addChild(content);
    return ComparePivot{pivot, scale};
}

} // namespace

CompareView::CompareView(QWidget* parent)
    : SceneGLWidget(Background::opaque, parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

CompareView::~CompareView() = default;

void CompareView::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
}

void CompareView::setModels(const QString& leftPath, const QString& rightPath)
{
    if (m_leftPath == leftPath && m_rightPath == rightPath)
        return;
    m_leftPath = leftPath;
    m_rightPath = rightPath;
    m_loading = true;
    // Marks this load. If a second call starts before the first load is done, the first result no
    // longer matches m_generation and is dropped, and m_loading stays true for the second.
    const int generation = ++m_generation;
    // The worker gets its own copies of the paths and uses no member, so it never touches the
    // widget.
    auto future = QtConcurrent::run(core::longWorkPool(), [leftPath, rightPath] {
        return std::pair{makePivot(leftPath, -float(CompareOrbit::kPivotX)), makePivot(rightPath, float(CompareOrbit::kPivotX))};
    });
    // With this as context the continuation runs on the widget's thread, and does not run if the
    // widget is destroyed first.
    future.then(this, [this, generation](std::pair<std::optional<ComparePivot>, std::optional<ComparePivot>> pivots) {
        if (generation != m_generation)
            return;
        m_loading = false;
        m_scene = std::make_shared<scene::Scene>();
        // A file that could not be read leaves its side null, and the other model is still shown.
        m_left = pivots.first ? pivots.first->pivot : nullptr;
        m_right = pivots.second ? pivots.second->pivot : nullptr;
        for (const auto& pivot : {m_left, m_right})
            if (pivot)
                m_scene->rootNode().addChild(pivot);
        auto ambient = scene::Node::make(QStringLiteral("ambient"));
        ambient->light = std::make_shared<scene::Light>();
        ambient->light->type = scene::Light::Type::ambient;
        ambient->light->intensity = 500;
        m_scene->rootNode().addChild(ambient);
        auto key = scene::Node::make(QStringLiteral("key"));
        key->light = std::make_shared<scene::Light>();
        key->light->type = scene::Light::Type::directional;
        key->light->intensity = 850;
        key->transform = render::eulerRotation(-std::numbers::pi_v<float> / 4, std::numbers::pi_v<float> / 5, 0);
        // The light hangs from the root and not from a pivot, so it stays still while the models
        // turn.
        m_scene->rootNode().addChild(key);
        m_cameraNode = scene::Node::make(QStringLiteral("camera"));
        m_cameraNode->camera = std::make_shared<scene::Camera>();
        // At the closest distance, 1.4, a model of largest extent 1 reaches at most about 0.87
        // towards the camera, so this near plane does not cut it.
        m_cameraNode->camera->zNear = 0.01f;
        m_cameraNode->camera->automaticallyAdjustsZRange = false;
        m_scene->rootNode().addChild(m_cameraNode);
        m_orbit = CompareOrbit();
        // Has to follow the creation of the pivots and the camera, which it places; it also asks
        // for the repaint.
        applyOrbit();
        emit modelsLoaded();
    });
}

std::optional<QVector3D> CompareView::pivotPosition(bool left) const
{
    const auto& pivot = left ? m_left : m_right;
    if (!pivot)
        return std::nullopt;
    return pivot->transform.column(3).toVector3D();
}

std::optional<float> CompareView::modelScale(bool left) const
{
    const auto& pivot = left ? m_left : m_right;
    if (!pivot || pivot->children().empty())
        return std::nullopt;
    // The model node is the pivot's only child, and the length of its first column is the uniform
    // scale from makePivot, or 1 when the model had no box.
    return pivot->children().front()->transform.column(0).toVector3D().length();
}

void CompareView::applyOrbit()
{
    if (!m_scene)
        return;
    if (m_cameraNode) {
        m_cameraNode->transform.setToIdentity();
        m_cameraNode->transform.translate(0, 0, float(m_orbit.distance));
    }
    for (const auto& [pivot, base] : {std::pair{m_left, -CompareOrbit::kPivotX}, std::pair{m_right, CompareOrbit::kPivotX}}) {
        if (!pivot)
            continue;
        // Built afresh from the angles, so rounding does not add up over a long drag. The position
        // is set after the rotation, so each model turns about its own centre; at distance 6.4 the
        // pivots stand at ±1.4.
        pivot->transform = render::eulerRotation(float(m_orbit.pitch), float(m_orbit.yaw), 0);
        pivot->transform.setColumn(3, QVector4D(float(m_orbit.pivotX(base)), 0, 0, 1));
    }
    update();
}

void CompareView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // Without this the first move would turn the models by the whole way from the last drag's end.
    m_lastMouse = event->position();
    event->accept();
}

void CompareView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF delta = event->position() - m_lastMouse;
    m_lastMouse = event->position();
    // Dragging down tips the models towards the viewer (their top comes forward).
    m_orbit.drag(QPointF(delta.x(), delta.y()));
    applyOrbit();
    event->accept();
}

void CompareView::wheelEvent(QWheelEvent* event)
{
    const bool precise = !event->pixelDelta().isNull();
    // A usual wheel notch reports 120, which becomes one line and moves the camera by 0.1.
    m_orbit.scroll(precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0, precise);
    applyOrbit();
    event->accept();
}

bool CompareView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_orbit.pinch(gesture->value());
            applyOrbit();
            return true;
        }
    }
    return SceneGLWidget::event(event);
}

void CompareView::paintGL()
{
    if (!renderer())
        return;
    static const scene::Scene kEmptyScene;
    const qreal ratio = devicePixelRatioF();
    render::RenderFrame frame;
    // Frame sizes are in device pixels: 400 wide at a ratio of 1.5 is 600. The lower bound of 1
    // keeps an empty widget from giving a zero size.
    frame.width = std::max(1, int(width() * ratio));
    frame.height = std::max(1, int(height() * ratio));
    // Until the first load finishes there is no camera node, so the empty scene is drawn from the
    // start distance.
    if (m_cameraNode && m_cameraNode->camera)
        frame.camera = {*m_cameraNode->camera, m_cameraNode->worldTransform()};
    else
        frame.camera.worldTransform.translate(0, 0, float(CompareOrbit::kStartDistance));
    const scene::Color background = m_dark ? scene::Color{0.114f, 0.114f, 0.122f, 1} : scene::Color{0.957f, 0.953f, 0.945f, 1};
    frame.environment.background = background;
    frame.clearColor = background;
    drawScene(m_scene ? *m_scene : kEmptyScene, frame);
}

} // namespace sculptory::viewer

#include "moc_CompareView.cpp"
