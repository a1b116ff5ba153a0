#pragma once

#include <QElapsedTimer>
#include "viewer/SceneGLWidget.h"
#include <QString>

#include <memory>

namespace sculptory::render {
class SceneRenderer;
}
namespace sculptory::scene {
class Scene;
class Node;
}

namespace sculptory::ui {

// The point cloud a running engine writes while the shape forms, as small blue points turning
// once every 14 seconds about the vertical axis, drawn by the application's renderer. The file
// is read again (off the GUI thread) whenever the coordinator reports a new version of it; a
// version that cannot be read leaves the cloud already shown. Dragging turns the cloud by hand;
// the spin goes on from there.
class PointCloudPreview : public viewer::SceneGLWidget {
    Q_OBJECT

public:
    static constexpr double kSecondsPerTurn = 14.0;

    explicit PointCloudPreview(QWidget* parent = nullptr);
    ~PointCloudPreview() override;

    // The coordinator's point file and its version; reads the file when the version is new.
    void setSource(const QString& path, int version);

    int loadedVersion() const { return m_loadedVersion; }
    // Points in the cloud shown now.
    qint64 pointCount() const { return m_pointCount; }

signals:
    // A new cloud is in place.
    void cloudLoaded(qint64 points);

protected:
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void load();
    void showCloud(const QByteArray& points);

    QString m_path;
    int m_version = 0;
    int m_loadedVersion = -1;
    quint64 m_readSerial = 0;
    qint64 m_pointCount = 0;
    std::unique_ptr<scene::Scene> m_scene;
    std::shared_ptr<scene::Node> m_spinner;
    std::shared_ptr<scene::Node> m_points;
    std::shared_ptr<scene::Node> m_camera;
    QElapsedTimer m_clock;
    double m_dragAngle = 0;
    int m_lastDragX = 0;
};

} // namespace sculptory::ui
