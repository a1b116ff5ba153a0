#include "viewer/SceneGLWidget.h"

#include "render/SceneRenderer.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace sculptory::viewer {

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

void SceneGLWidget::releaseRenderer()
{
    if (!m_renderer || !context())
        return;
    makeCurrent();
    m_renderer.reset();
    doneCurrent();
}

} // namespace sculptory::viewer
