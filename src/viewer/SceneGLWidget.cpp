/*
 * Offers a widget base that owns a scene renderer for as long as its GL context lives, and a
 * helper that resets the GL state the renderer may leave behind. drawScene renders into the
 * widget's own framebuffer and then calls the helper, which needs the widget's context to be
 * current.
 */
#include "viewer/SceneGLWidget.h"

#include "render/SceneRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

namespace sculptory::viewer {

void handContextBackToQt(QOpenGLWidget& widget)
{
    QOpenGLExtraFunctions* gl = widget.context()->extraFunctions();
    for (GLuint unit = 0; unit < 16; ++unit)
        gl->glBindSampler(unit, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glBindVertexArray(0);
    gl->glUseProgram(0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    // A depth mask left off would also stop later clears of the depth buffer.
    gl->glDepthMask(GL_TRUE);
}

SceneGLWidget::SceneGLWidget(Background background, QWidget* parent)
    : QOpenGLWidget(parent)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    if (background == Background::transparent) {
        // What lies behind shows around the drawing.
        format.setAlphaBufferSize(8);
        setAttribute(Qt::WA_AlwaysStackOnTop);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setFormat(format);
}

SceneGLWidget::~SceneGLWidget()
{
    releaseRenderer();
}

void SceneGLWidget::initializeGL()
{
    m_renderer = std::make_unique<render::SceneRenderer>();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SceneGLWidget::releaseRenderer,
            Qt::DirectConnection);
}

bool SceneGLWidget::drawScene(const scene::Scene& scene, const render::RenderFrame& frame, QString* error)
{
    // False before initializeGL has run; `error` is then left untouched.
    if (!m_renderer)
        return false;
    const bool drawn = m_renderer->renderToFramebuffer(scene, frame, defaultFramebufferObject(), error);
    handContextBackToQt(*this);
    return drawn;
}

void SceneGLWidget::releaseRenderer()
{
    // Reached from the destructor and from the context's signal, so the renderer may already be
    // gone.
    if (!m_renderer || !context())
        return;
    makeCurrent();
    m_renderer.reset();
    doneCurrent();
}

} // namespace sculptory::viewer

#include "moc_SceneGLWidget.cpp"
