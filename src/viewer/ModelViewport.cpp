/*
 * Turns a viewport state into drawn frames. setState stores the state and compares it with the
 * m_applied values, so only stages whose inputs differ run again; a new path, a new reload token
 * or a switch to the textured look goes through load instead. load works on a pool thread and
 * hands its result to adoptModel on the widget's thread, where a generation number discards
 * outdated results. Camera input funnels into cameraMoved, whose clock makes paintGL choose
 * between the lighter and the full frame. The GL objects live from initializeGL until releaseGl.
 */
#include "viewer/ModelViewport.h"

#include "core/LongWorkPool.h"
#include "viewer/ModelLoading.h"
#include "viewer/SceneGLWidget.h"
#include "viewer/ViewportDressing.h"
#include "viewer/ViewportNodes.h"

#include "render/EnvironmentImages.h"
#include "render/LookMaterial.h"
#include "render/RenderFrame.h"
#include "render/SceneRenderer.h"

#include "scene/Scene.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <cmath>

namespace sculptory::viewer {

namespace {

// Radians of turn per point of drag.
constexpr float kOrbitRate = 0.008f;
// The lighter frame's share of the full frame's pixels per side.
constexpr double kLightFrameScale = 0.4;
// The lighter frame's shadow map, in texels per side.
constexpr int kLightShadowMapSize = 512;

const QString kStandInName = QStringLiteral("sculptory.standin");

// Calls `visit` for every node of the model (the root's children that are not the
// viewport's own) and of the lighter copy.
template <typename Visit>
void forEachModelNode(scene::Scene& scene, Visit visit)
{
    for (const auto& child : scene.rootNode().children()) {
        if (ViewportNodes::isViewportNode(child->name) && child->name != kStandInName)
            continue;
        child->forEach([&](scene::Node& node) { visit(node); });
    }
}

} // namespace

ModelViewport::ModelViewport(QWidget* parent) : QOpenGLWidget(parent)
{
    // QOpenGLWidget reads its format when it creates the context, so it must be set before the
    // widget is first shown.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    setFormat(format);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Single shot: a start while it is pending begins the wait again, so a run of camera moves
    // yields one repaint after the last of them.
    m_restTimer.setSingleShot(true);
    m_restTimer.setTimerType(Qt::PreciseTimer);
    m_restTimer.setInterval(kRestMilliseconds);
    connect(&m_restTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

ModelViewport::~ModelViewport()
{
    // This must happen here, while the QOpenGLWidget base and its context still exist; the base
    // destructor would be too late for members of this class.
    releaseGl();
}

void ModelViewport::releaseGl()
{
    // Both the destructor and the context's aboutToBeDestroyed lead here, so a second call must
    // find nothing to do.
    if (!m_renderer && !m_lightTarget)
        return;
    if (!context())
        return;
    // Deleting GL objects needs their own context to be current, and outside paintGL it need not
    // be.
    makeCurrent();
    m_renderer.reset();
    m_lightTarget.reset();
    doneCurrent();
}

bool ModelViewport::hasModel() const
{
    // A scene can load without a box when it holds no geometry, so both are tested.
    return m_scene && m_modelBox;
}

// ---- State ----------------------------------------------------------------------------

void ModelViewport::setState(const ViewportState& state)
{
    // Stored before anything else because load and the apply methods read m_state, not the
    // argument.
    m_state = state;
    update(); // the background may have changed
    // The token forces the same path to be read again, for instance after the file changed on
    // disk.
    if (!m_loadedPath || *m_loadedPath != state.modelPath || m_loadedToken != state.reloadToken) {
        load();
        return;
    }
    // After a failed load there is no scene either, so further states are only stored until the
    // path or token changes.
    if (m_loading || !m_scene)
        return; // the load in flight applies the newest state when it lands

    if (!m_appliedMode || *m_appliedMode != state.mode) {
        if (state.mode == render::PreviewMode::textured) {
            // Looks rewrite materials in place; the file's own come back only by reading it.
            load();
            return;
        }
        applyMode();
        m_appliedMode = state.mode;
    }
    // The shadow floor is drawn against this colour, so a change of background alone must redo it
    // below.
    const scene::Color background =
        ViewportDressing::resolvedBackground(state.lighting, state.previewBackground, state.dark);
    if (!m_appliedLighting || *m_appliedLighting != state.lighting
        || m_appliedLightingScale != state.previewLightingScale || m_appliedDark != state.dark) {
        applyLighting();
        // The ground shadow takes the lighting as input too; emptying its record makes the next
        // test succeed even if the shadow switch itself did not change.
        m_appliedShadow.reset();
    }
    if (!m_appliedShadow || *m_appliedShadow != state.groundShadow || m_appliedFloorBackground != background)
        applyGroundShadow();
    // Two layers of optional: an empty outer one means nothing was applied yet, an empty inner one
    // means "no crop box" was applied.
    if (!m_appliedCropBox || *m_appliedCropBox != state.cropBox)
        applyCropOverlay();
}

void ModelViewport::load()
{
    // Recorded when the load starts, not when it succeeds, so a file that fails is not read again
    // at every setState.
    m_loadedPath = m_state.modelPath;
    m_loadedToken = m_state.reloadToken;
    m_loading = true;
    // With load 1 still running when load 2 starts, the counter stands at 2, and the result
    // carrying 1 is dropped on arrival.
    const int generation = ++m_loadGeneration;
    // The worker gets copies of what it needs, so it never touches m_state, which the GUI thread
    // may replace meanwhile.
    const QString path = m_state.modelPath;
    const render::ViewerEnvironment environment = m_state.lighting.environment;
    const bool blurred = m_state.lighting.environmentAsBackground && m_state.lighting.blurBackground;
    auto future = QtConcurrent::run(core::longWorkPool(), [path, environment, blurred] {
        // The sky is painted here too, the first time, so the GUI never waits for it.
        render::EnvironmentImages::sharp(environment);
        if (blurred)
            render::EnvironmentImages::blurred(environment);
        return ModelLoading::load(path);
    });
    // Passing `this` as context runs the continuation on the widget's thread, so adoptModel can
    // change members without a lock.
    future.then(this, [this, generation](LoadedModel model) { adoptModel(std::move(model), generation); });
}

void ModelViewport::adoptModel(LoadedModel model, int generation)
{
    if (generation != m_loadGeneration)
        return; // a newer load has taken over
    m_loading = false;
    // The old copy belongs to the scene about to be replaced, and the new scene gets its own
    // later, if at all.
    m_standIn.reset();
    m_scene = std::move(model.scene);
    m_modelBox = model.box;
    m_loadError = model.error;
    // Everything counts as not yet applied to the new scene, whatever was applied to the previous
    // one.
    m_appliedMode.reset();
    m_appliedLighting.reset();
    m_appliedShadow.reset();
    m_appliedCropBox.reset();
    if (!m_scene) {
        m_modelBox.reset();
        update();
        emit modelLoaded(false);
        return;
    }
    // A widget that has no height yet is framed as a square, which avoids a division by zero.
    const double aspect = height() > 0 ? double(width()) / double(height()) : 1.0;
    // Must precede applyLighting: install resets the lens to 50 mm and applyLens scales the
    // distance from there, so a 100 mm look doubles it.
    m_camera.install(m_modelBox ? modelSphere(*m_modelBox) : ModelSphere{}, aspect);
    applyMode();
    m_appliedMode = m_state.mode;
    applyLighting();
    applyGroundShadow();
    applyCropOverlay();
    update();
    emit modelLoaded(true);
    emit cameraChanged();

    // Strictly more than the limit: at the default, 50,000 triangles get no copy and 50,001 do.
    if (model.triangles > m_standInTriangles) {
        // Gathered on this thread before the worker starts; the worker receives this input and the
        // budget, never m_scene.
        auto input = ModelLoading::standInInput(*m_scene);
        const std::int64_t budget = m_standInTriangles;
        auto future =
            QtConcurrent::run(core::longWorkPool(), [input, budget] { return ModelLoading::makeStandIn(*input, budget); });
        future.then(this, [this, generation](scene::NodePtr standIn) {
            // A newer load may have replaced the scene while the copy was being made; attaching it
            // then would show the wrong model.
            if (generation != m_loadGeneration || !standIn || !m_scene)
                return;
            standIn->name = kStandInName;
            // Hidden until setStandInShown swaps it in for a lighter frame; otherwise it would be
            // drawn on top of the full model.
            standIn->hidden = true;
            standIn->castsShadow = false;
            m_standIn = standIn;
            m_scene->rootNode().addChild(standIn);
            // The copy was taken after the look was applied; apply the newest again.
            const scene::Color background =
                ViewportDressing::resolvedBackground(m_state.lighting, m_state.previewBackground, m_state.dark);
            // m_appliedMode holds a value here: only adoptModel empties it, and it fills it again
            // whenever it keeps a scene.
            standIn->forEach([&](scene::Node& node) {
                render::LookMaterial::applyToNode(*m_appliedMode, node, background, m_state.lighting.textureBrightness);
            });
            emit standInReady();
        });
    }
}

void ModelViewport::applyMode()
{
    if (!m_scene)
        return;
    const scene::Color background =
        ViewportDressing::resolvedBackground(m_state.lighting, m_state.previewBackground, m_state.dark);
    forEachModelNode(*m_scene, [&](scene::Node& node) {
        render::LookMaterial::applyToNode(m_state.mode, node, background, m_state.lighting.textureBrightness);
    });
}

void ModelViewport::applyLighting()
{
    if (!m_scene)
        return;
    ViewportDressing::applyGroundGrid(*m_scene, m_state.lighting, m_modelBox);
    // Materials depend on the background and the texture brightness, which come from the lighting,
    // so the look is applied again.
    applyMode();
    ViewportDressing::applyLights(*m_scene, m_state.lighting, m_state.previewLightingScale);
    m_camera.applyLens(m_state.lighting.lens, m_state.lighting.orthographic);
    m_appliedLighting = m_state.lighting;
    m_appliedLightingScale = m_state.previewLightingScale;
    m_appliedDark = m_state.dark;
    // applyLens may have moved the camera. The signal is sent directly, not through cameraMoved,
    // so relighting does not by itself start a spell of lighter frames.
    emit cameraChanged();
}

void ModelViewport::applyGroundShadow()
{
    if (!m_scene)
        return;
    const scene::Color background =
        ViewportDressing::resolvedBackground(m_state.lighting, m_state.previewBackground, m_state.dark);
    ViewportDressing::applyGroundShadow(*m_scene, m_state.groundShadow, m_state.lighting, background, m_modelBox);
    m_appliedShadow = m_state.groundShadow;
    m_appliedFloorBackground = background;
}

void ModelViewport::applyCropOverlay()
{
    if (!m_scene)
        return;
    ViewportDressing::applyCropOverlay(*m_scene, m_state.cropBox, m_modelBox);
    m_appliedCropBox = m_state.cropBox;
}

// ---- Camera ---------------------------------------------------------------------------

void ModelViewport::cameraMoved()
{
    // The clock tells paintGL that the camera moved recently; the timer asks for the repaint that
    // follows once it rests. Both must restart together, or the last lighter frame could stay on
    // screen.
    m_sinceMove.restart();
    m_restTimer.start();
    update();
    emit cameraChanged();
}

void ModelViewport::setCameraTransform(const QMatrix4x4& transform)
{
    m_camera.setTransform(transform);
    cameraMoved();
}

void ModelViewport::lookFrom(const QVector3D& position, const QVector3D& target)
{
    m_camera.lookFrom(position, target);
    cameraMoved();
}

void ModelViewport::orbitBy(float yaw, float pitch)
{
    m_camera.orbit(yaw, pitch);
    cameraMoved();
}

void ModelViewport::dollyBy(float factor)
{
    m_camera.dolly(factor);
    cameraMoved();
}

void ModelViewport::pinchBy(float magnification)
{
    m_camera.pinch(magnification);
    cameraMoved();
}

void ModelViewport::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_cameraControl) {
        QOpenGLWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastMouse = event->position();
    event->accept();
}

void ModelViewport::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_cameraControl) {
        QOpenGLWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - m_lastMouse;
    m_lastMouse = event->position();
    // Dragging right by 100 points gives a yaw of -0.8 radians, so the model seems to follow the
    // pointer. Widget y grows downwards, so dragging down gives a positive pitch and raises the
    // camera.
    orbitBy(-float(delta.x()) * kOrbitRate, float(delta.y()) * kOrbitRate);
    event->accept();
}

void ModelViewport::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared even if camera control was switched off during the drag, so no drag outlives its
    // button.
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QOpenGLWidget::mouseReleaseEvent(event);
}

void ModelViewport::wheelEvent(QWheelEvent* event)
{
    if (!m_cameraControl) {
        // Ignoring the event lets a parent, such as a scroll area, use the wheel instead.
        event->ignore();
        return;
    }
    // A touchpad reports pixels, a wheel notches of 120; both zoom by the same feel.
    const double steps = !event->pixelDelta().isNull() ? event->pixelDelta().y() / 40.0 : event->angleDelta().y() / 120.0;
    // One notch up, or 40 pixels, multiplies the distance by 0.85; one notch down by 1 / 0.85,
    // about 1.18, so within the distance limits they cancel out. A purely horizontal scroll gives
    // 0 and moves nothing.
    if (steps != 0)
        dollyBy(float(std::pow(0.85, steps)));
    event->accept();
}

bool ModelViewport::event(QEvent* event)
{
    // Qt has no separate handler for native gestures, so they are picked out here; those not used
    // go on to the base class.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && m_cameraControl && hasModel()) {
            pinchBy(float(gesture->value()));
            return true;
        }
    }
    return QOpenGLWidget::event(event);
}

ViewProjection ModelViewport::viewProjection() const
{
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, int(std::lround(width() * ratio)));
    const int h = std::max(1, int(std::lround(height() * ratio)));
    // Sized exactly as paintGL sizes the full frame, so projected points match it even while a
    // lighter frame is showing.
    const render::RenderFrame frame = frameFor(w, h, false);
    // The bounds of the last drawing feed the matrices; before the first initializeGL there is no
    // renderer to ask.
    return ViewProjection(render::frameMatrices(frame, m_renderer ? m_renderer->lastDrawnBounds() : std::nullopt),
                          QSizeF(width(), height()));
}

// ---- Drawing --------------------------------------------------------------------------

render::RenderFrame ModelViewport::frameFor(int width, int height, bool light) const
{
    render::RenderFrame frame;
    frame.width = width;
    frame.height = height;
    frame.camera.camera = m_camera.camera();
    frame.camera.worldTransform = m_camera.transform();
    const scene::Color background =
        ViewportDressing::resolvedBackground(m_state.lighting, m_state.previewBackground, m_state.dark);
    frame.environment = ViewportDressing::environment(m_state.lighting, m_state.previewBackground, background);
    frame.clearColor = background;
    frame.wireframeOverlay = m_state.lighting.wireframeOnTop;
    // The full frame is multisampled four times; the lighter one takes a single sample per pixel.
    frame.samples = light ? 1 : 4;
    return frame;
}

void ModelViewport::setStandInShown(bool shown)
{
    // Without a copy nothing is swapped, and the lighter frame draws the model itself at the
    // reduced size.
    if (!m_scene || !m_standIn)
        return;
    for (const auto& child : m_scene->rootNode().children()) {
        if (child == m_standIn)
            child->hidden = !shown;
        else if (!ViewportNodes::isViewportNode(child->name))
            child->hidden = shown;
    }
}

void ModelViewport::initializeGL()
{
    m_renderer = std::make_unique<render::SceneRenderer>();
    // The connection is direct so that the release runs inside the signal, while the context can
    // still be made current. If Qt makes a new context later, initializeGL runs again and builds a
    // new renderer.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ModelViewport::releaseGl, Qt::DirectConnection);
}

void ModelViewport::paintGL()
{
    if (!m_renderer)
        return;
    QElapsedTimer paintClock;
    paintClock.start();
    // With no model the renderer still gets a scene, so the background is drawn.
    static const scene::Scene kEmptyScene;
    const scene::Scene& scene = m_scene ? *m_scene : kEmptyScene;
    const qreal ratio = devicePixelRatioF();
    const int fullWidth = std::max(1, int(std::lround(width() * ratio)));
    const int fullHeight = std::max(1, int(std::lround(height() * ratio)));
    // The clock is invalid until the first move, so a view nobody has moved draws full frames. At
    // 100 ms after a move the frame is light, at 150 ms full.
    const bool light = m_sinceMove.isValid() && m_sinceMove.elapsed() < kRestMilliseconds && m_scene;
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    QString error;
    bool drawn = false;
    if (light) {
        // A 1000 by 600 frame becomes 400 by 240, which is 16 percent of the pixels.
        const int w = std::max(1, int(std::lround(fullWidth * kLightFrameScale)));
        const int h = std::max(1, int(std::lround(fullHeight * kLightFrameScale)));
        // Kept between frames and rebuilt only when the widget's size or pixel ratio changes its
        // dimensions.
        if (!m_lightTarget || m_lightTarget->size() != QSize(w, h))
            m_lightTarget = std::make_unique<QOpenGLFramebufferObject>(w, h, QOpenGLFramebufferObject::NoAttachment,
                                                                       GL_TEXTURE_2D, GL_RGBA8);
        // `scene` refers to the same object, so the swap and the smaller shadow map below affect
        // this drawing. Both are undone right after it, whether or not it succeeded, so that full
        // frames do not inherit them.
        setStandInShown(true);
        auto key = m_scene->rootNode().childNode(ViewportNodes::kKeyLight, false);
        const int shadowSize = key && key->light ? key->light->shadowMapSize : 0;
        if (key && key->light)
            key->light->shadowMapSize = kLightShadowMapSize;
        drawn = m_renderer->renderToFramebuffer(scene, frameFor(w, h, true), m_lightTarget->handle(), &error);
        if (key && key->light)
            key->light->shadowMapSize = shadowSize;
        setStandInShown(false);
        if (drawn) {
            gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_lightTarget->handle());
            gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
            // Stretches the small picture over the whole widget; linear filtering softens the
            // enlarged pixels.
            gl->glBlitFramebuffer(0, 0, w, h, 0, 0, fullWidth, fullHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
    } else {
        drawn = m_renderer->renderToFramebuffer(scene, frameFor(fullWidth, fullHeight, false), defaultFramebufferObject(),
                                                &error);
    }
    if (!drawn)
        qWarning().noquote() << "Sculptory: the viewport could not draw:" << error;

    handContextBackToQt(*this);
    // handContextBackToQt leaves the viewport alone, and a lighter frame may have left it at the
    // reduced size.
    gl->glViewport(0, 0, fullWidth, fullHeight);

    if (light && !m_restTimer.isActive()) {
        // A timer that fired a little early found the camera not yet at rest: wait the rest.
        m_restTimer.start(int(std::max<qint64>(1, kRestMilliseconds - m_sinceMove.elapsed() + 1)));
    }
    m_lastFrameLight = light;
    ++(light ? m_lightFrames : m_fullFrames);
    gl->glFinish(); // so the time below is the drawing's, not the queue's
    m_lastPaintMilliseconds = double(paintClock.nsecsElapsed()) / 1e6;
    emit frameDrawn(light);
}

} // namespace sculptory::viewer

#include "moc_ModelViewport.cpp"
