#pragma once

#include "viewer/CompareOrbit.h"
#include "viewer/SceneGLWidget.h"

#include "scene/Node.h"

#include <QString>

#include <memory>
#include <optional>

namespace sculptory::scene {
class Scene;
}
namespace sculptory::render {
class SceneRenderer;
}

namespace sculptory::viewer {

// Two model files side by side, each scaled so its largest extent is one unit, turned
// together by one drag and zoomed together by one scroll or pinch. Files are read off the
// GUI thread; one that cannot be read leaves its half empty. Translucent materials are drawn
// opaque.
class CompareView : public SceneGLWidget {
    Q_OBJECT

public:
    explicit CompareView(QWidget* parent = nullptr);
    ~CompareView() override;

    // Rebuilds only when either file changes; a rebuild resets the orbit.
    void setModels(const QString& leftPath, const QString& rightPath);
    void setDark(bool dark);

    const CompareOrbit& orbit() const { return m_orbit; }
    bool isLoading() const { return m_loading; }
    bool hasLeft() const { return m_left != nullptr; }
    bool hasRight() const { return m_right != nullptr; }
    // The pivots' current positions and the camera's distance, for tests.
    std::optional<QVector3D> pivotPosition(bool left) const;
    // The scale the loaded model under a pivot was given.
    std::optional<float> modelScale(bool left) const;

signals:
    void modelsLoaded();

protected:
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyOrbit();

    std::optional<QString> m_leftPath;
    std::optional<QString> m_rightPath;
    bool m_dark = false;
    bool m_loading = false;
    int m_generation = 0;
    std::shared_ptr<scene::Scene> m_scene;
    scene::NodePtr m_left;
    scene::NodePtr m_right;
    scene::NodePtr m_cameraNode;
    CompareOrbit m_orbit;
    QPointF m_lastMouse;
};

} // namespace sculptory::viewer
