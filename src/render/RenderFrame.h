#pragma once

#include "scene/Color.h"
#include "scene/Geometry.h"
#include "scene/Node.h"

#include <QImage>
#include <QMatrix4x4>
#include <QVector3D>

#include <optional>
#include <variant>

namespace sculptory::render {

// What a scene is drawn with besides its own nodes: the picture that lights it (image-based
// lighting) and what stands behind it. Sky pictures are cube strips as EnvironmentImages
// makes them (six square faces stacked +X, −X, +Y, −Y, +Z, −Z).
struct SceneEnvironment {
    // The lighting environment; a null image lights with the scene's lights alone.
    QImage lighting;
    double lightingIntensity = 1.0;

    // Behind the model: nothing (the frame's clear colour shows), a colour (sRGB) or a sky.
    std::variant<std::monostate, scene::Color, QImage> background;
};

// Where a frame is seen from: a camera's settings and the world transform of the node that
// carries it (the camera looks along that node's −Z axis, +Y up).
struct RenderCamera {
    scene::Camera camera;
    QMatrix4x4 worldTransform;

    // The camera of `node` (its settings and world transform), or nothing without one.
    static std::optional<RenderCamera> fromNode(const scene::Node& node);
};

// One frame to draw.
struct RenderFrame {
    int width = 0;
    int height = 0;
    RenderCamera camera;
    SceneEnvironment environment;
    // Shown where nothing is drawn and no background is set; transparent by default, so a
    // still without background keeps alpha 0 around the model.
    scene::Color clearColor{0, 0, 0, 0};
    // Stops of exposure on everything lit (not on the background).
    double exposure = 0;
    // Draws every mesh's edges over the shaded model.
    bool wireframeOverlay = false;
    // Multisampling samples per pixel, at most 4; 1 draws without (quicker, for frames that
    // are replaced at once, such as an interactive view's while its camera moves).
    int samples = 4;
};

// The matrices a frame is drawn with. `sceneBounds` are the world bounds of what is drawn
// (see SceneRenderer::lastDrawnBounds); a camera that adjusts its depth range fits it to
// them. Points are carried to the screen exactly as the renderer carries them, so overlays
// and picking that project through these matrices match the picture.
struct FrameMatrices {
    QMatrix4x4 view;
    QMatrix4x4 projection;
    QVector3D position; // the camera's, in world space
};
FrameMatrices frameMatrices(const RenderFrame& frame, const std::optional<scene::Geometry::Bounds>& sceneBounds);

// Vertical field of view in degrees of a lens of `focalLength` millimetres on a sensor
// `sensorHeight` millimetres high (24 mm, the convention of the viewer's lens control).
double fieldOfViewForLens(double focalLength, double sensorHeight = 24.0);

} // namespace sculptory::render
