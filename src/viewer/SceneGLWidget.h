#pragma once

#include <QOpenGLWidget>

#include <memory>

class QString;

namespace sculptory::render {
class SceneRenderer;
struct RenderFrame;
} // namespace sculptory::render

namespace sculptory::scene {
class Scene;
}

namespace sculptory::viewer {

// Leaves the context of `widget` as Qt expects it for composing the widget after the scene
// renderer drew: no sampler, texture, vertex array or program bound, unit 0 active, the
// widget's framebuffer bound, and blending, depth test and culling off with depth writes on.
void handContextBackToQt(QOpenGLWidget& widget);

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
    // Draws `scene` into the widget's framebuffer and hands the context back to Qt; false
    // (with the reason in `error`) when there is no renderer yet or it could not draw.
    bool drawScene(const scene::Scene& scene, const render::RenderFrame& frame, QString* error = nullptr);

private:
    void releaseRenderer();

    std::unique_ptr<render::SceneRenderer> m_renderer;
};

} // namespace sculptory::viewer
