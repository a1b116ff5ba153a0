#pragma once

#include "viewer/CropHandles.h"
#include "viewer/ModelBounds.h"

#include "mesh/CropBox.h"

#include <QMatrix4x4>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVector2D>
#include <QVector3D>

#include <optional>
#include <vector>

namespace sculptory::viewer {

class ModelViewport;

// A point of the model on the overlay: overlay points with the origin at the top left, and
// the normalised depth of the projection (what unproject needs to carry a drag back).
struct OverlayPoint {
    QPointF point;
    double depth = 0;
};

// The handle through which other screens aim, spin, scrub and measure a viewport's camera.
// It holds the viewport weakly and does nothing (or answers nothing) once it is gone. All of
// it runs on the GUI thread.
class ModelPreviewController : public QObject {
    Q_OBJECT

public:
    // The fixed orbit centre and distance the video scrubber moves the camera on.
    struct ScrubRig {
        QVector3D centre;
        float distance = 0;
    };

    explicit ModelPreviewController(QObject* parent = nullptr);
    ~ModelPreviewController() override;

    void setView(ModelViewport* view);
    ModelViewport* view() const;

    // Stops a running spin and gives camera control back; nothing when no spin runs.
    void stopPreview();
    bool isSpinning() const { return m_spinTimer.isActive(); }
    // Places the camera on the ray from the centre along `direction` at a distance that frames
    // the model (2.4 radii × `distanceScale` at a 60° view), looking at the centre.
    void pointCamera(const QVector3D& direction, float distanceScale);
    // Orbits the camera about the vertical axis through the centre, 60 ticks a second, one
    // turn per max(secondsPerTurn, 0.5) seconds, until stopped.
    void previewSpin(bool clockwise, double secondsPerTurn);

    std::optional<ModelSphere> modelBounds() const;
    std::optional<QVector3D> viewDirection() const;
    std::optional<QVector3D> viewUp() const;
    std::optional<float> viewDistance() const;
    std::optional<QVector2D> framedOffset(double guideAspect) const;
    std::optional<float> framedWorldHeight(double guideAspect, double inset) const;

    // World ↔ overlay (origin top left, points).
    std::optional<OverlayPoint> project(const QVector3D& world) const;
    std::optional<QVector3D> unproject(const QPointF& point, double depth, double viewHeight) const;
    // The camera transform at `position` looking at the centre.
    QMatrix4x4 lookTransform(const QVector3D& position) const;
    // Puts the viewport's camera at a keyframe.
    void setCameraTransform(const QMatrix4x4& transform);
    void setCameraPosition(const QVector3D& position, const QVector3D& target);

    const std::optional<ScrubRig>& scrubRig() const { return m_scrubRig; }
    // Holds the camera for the scrubber: camera control off, the rig stored.
    void beginScrub(const ScrubRig& rig);
    // Clears the rig and gives camera control back; nothing when no scrub runs.
    void endScrub();

    // Screen handles of the crop box's faces, in the order of `sides`, leaving out faces
    // seen nearly end-on. They lie on the model's box, the one the cut uses.
    std::vector<CropHandle> cropHandles(const mesh::CropBox& box, const std::vector<int>& sides) const;

signals:
    // true when a spin starts, false when stopPreview stops one.
    void previewStateChanged(bool spinning);

private:
    QVector3D centreOrOrigin() const;

    QPointer<ModelViewport> m_view;
    QTimer m_spinTimer;
    std::optional<ScrubRig> m_scrubRig;
};

} // namespace sculptory::viewer
