#pragma once

#include "scene/Color.h"
#include "scene/Node.h"

#include <QImage>
#include <QMatrix4x4>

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
};

// Vertical field of view in degrees of a lens of `focalLength` millimetres on a sensor
// `sensorHeight` millimetres high (24 mm, the convention of the viewer's lens control).
double fieldOfViewForLens(double focalLength, double sensorHeight = 24.0);

} // namespace sculptory::render
