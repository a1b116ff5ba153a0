#pragma once

#include <QOpenGLWidget>

#include <memory>

namespace sculptory::render {
class SceneRenderer;
}

namespace sculptory::viewer {

// A widget that draws scenes with the scene renderer in an OpenGL 3.3 core context. The
// renderer is made with the context and let go while that context is still current (when
// the context goes away, or with the widget), so its GL objects never leak or outlive it.
class SceneGLWidget : public QOpenGLWidget {
    Q_OBJECT

public:
    enum class Background { opaque, transparent };

    explicit SceneGLWidget(Background background, QWidget* parent = nullptr);
    ~SceneGLWidget() override;

protected:
    // Null until the context exists, and again after it has gone.
    render::SceneRenderer* renderer() const { return m_renderer.get(); }
    void initializeGL() override;

private:
    void releaseRenderer();

    std::unique_ptr<render::SceneRenderer> m_renderer;
};

} // namespace sculptory::viewer
