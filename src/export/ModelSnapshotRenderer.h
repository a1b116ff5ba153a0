#pragma once

#include "export/ExportLook.h"
#include "export/RenderAngle.h"

#include "render/RenderFrame.h"

#include "scene/Color.h"
#include "scene/Scene.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVector2D>
#include <QVector3D>

#include <optional>

// Pictures of a model file without a window: a still from an angle or a view direction, or
// a ring of turntable frames. This is the one place that decides how a still is framed
// (direction, distance, 40° field of view, offset), what stands behind it, how it is lit and
// whether a soft contact shadow sits under it.
//
// The renders block the calling thread: call them from worker threads. Each parses its model
// into a scene of its own without the process-wide scene lock, holds the lock while it dresses
// that scene, and releases it before the drawing itself, which runs on the shared render
// thread. Failures give an empty result.
namespace sculptory::exporting::ModelSnapshotRenderer {

// Fixed values of every picture.
inline constexpr float kFieldOfView = 40.0f;            // vertical, degrees
inline constexpr float kTanHalfFieldOfView = 0.36397019f; // tan 20°
inline constexpr float kHeightToDistance = 0.7279404f;   // 2 × tan 20°
inline constexpr float kFramingMargin = 1.06f;
inline constexpr float kCloseUpFactor = 0.85f;
inline constexpr float kTurntableDistance = 4.1f;        // in bounding-sphere radii
inline constexpr float kTurntableHeight = 0.35f;
inline constexpr float kTurntableStartAngle = 0.46f;     // radians

// The model file as a new scene, or nothing when it cannot be read. Takes no lock, and needs
// none: nobody else sees the scene until it is returned.
std::optional<scene::Scene> loadScene(const QString& modelPath);

// Every material lit physically, opaque and double-sided; `clay` also replaces the surface
// with plain clay. The caller holds the scene lock.
void prepareMaterials(scene::Scene& scene, bool clay);

struct StillOptions {
    QSizeF size;                                // pixels; below 1 on either side gives nothing
    RenderAngle angle = RenderAngle::threeQuarter;
    RenderBackground background = RenderBackground::transparent;
    std::optional<scene::Color> customColor;    // replaces the background's colour
    std::optional<QVector3D> viewDirection;     // from the model's centre towards the camera
    std::optional<QVector3D> viewUp;            // the world direction shown upwards
    std::optional<float> framedHeight;          // world height shown at the model's centre
    std::optional<QVector2D> framedOffset;      // model shift from the centre: x right, y up
    bool clay = false;                          // plain clay materials, studio lighting
    bool shadow = false;                        // a soft contact shadow under the model
    std::optional<ExportLook> look;             // absent: studio lighting
};

// Where a still's camera stands, worked out from the model's bounds and the options.
struct StillFraming {
    QVector3D centre;    // of the model's world box (or bounding sphere without one)
    QVector3D direction; // unit, from the centre towards the camera
    QVector3D up;        // the up vector the camera is turned with
    QVector3D side;      // unit, to the left of the picture
    QVector3D screenUp;  // unit, up in the picture
    float distance = 0;  // from the target
    QVector3D target;    // what the camera looks at
    QVector3D position;  // where the camera stands
};

StillFraming frameStill(const scene::Scene& scene, const StillOptions& options);

// The colour behind a still: the custom colour, else the background's (clear, white 0.09
// or white 0.96).
scene::Color backgroundColor(const StillOptions& options);

QImage renderStill(const QString& modelPath, const StillOptions& options);

// `frames` pictures of `size` × `size` pixels, circling the model from 0.46 radians on, one
// turn in all; a frame that cannot be drawn is left out.
QList<QImage> renderTurntable(const QString& modelPath, int frames, double size);

// A flat, soft, oval shadow under the box (lo, hi), 1.5 times its footprint.
void addContactShadow(scene::Scene& scene, const QVector3D& lo, const QVector3D& hi);

// The 256 × 256 radial shadow picture the contact shadow uses (made once).
QImage shadowBlob();

} // namespace sculptory::exporting::ModelSnapshotRenderer
