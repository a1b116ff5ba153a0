#pragma once

#include "render/PreviewMode.h"
#include "render/RenderFrame.h"
#include "render/ViewerLighting.h"

#include "scene/Color.h"
#include "scene/Scene.h"

#include <QImage>

#include <optional>

namespace sculptory::exporting {

// The viewer's look carried into a still or a video: its environment picture, a key light
// with strength, direction and colour temperature, an ambient fill, the render mode's
// materials and the texture brightness. Built once from the viewer's lighting; every value
// is fixed then.
struct ExportLook {
    QImage environment; // null: the scene's lighting environment is left alone
    double environmentIntensity = 1;
    double keyIntensity = 800;
    double keyElevation = 0; // radians the key light points down
    double keyAzimuth = 0;   // radians about the vertical axis
    double keyTemperature = 6500;
    double fillIntensity = 150;
    render::PreviewMode material = render::PreviewMode::textured;
    double textureBrightness = 1;

    // Exposure scales every intensity by 2^exposure; night halves the environment and
    // gives the fill 60 instead of 150 per unit.
    static ExportLook from(const render::ViewerLighting& lighting, render::PreviewMode material);

    // Adds the key and fill lights to the scene (scaled by `intensity`: 1 for stills, a
    // video's lighting intensity for videos), lights `environment` with the look's picture
    // and gives every material the look's mode. `background` is the picture's background
    // colour, which picks the wireframe's line colour.
    void apply(scene::Scene& scene, render::SceneEnvironment& environment, double intensity,
               std::optional<scene::Color> background) const;
};

} // namespace sculptory::exporting
