/*
 * Converts the viewer's lighting settings into plain light values once, then applies them to a
 * scene as an environment, a directional key light and an ambient fill light. Build the look with
 * from() and call apply() once per scene, because each call adds two more light nodes.
 */
#include "export/ExportLook.h"

#include "render/EnvironmentImages.h"
#include "render/LightUnits.h"
#include "render/LookMaterial.h"
#include "render/Transforms.h"

#include <cmath>
#include <numbers>

namespace sculptory::exporting {

ExportLook ExportLook::from(const render::ViewerLighting& lighting, render::PreviewMode material)
{
    // Exposure counts in stops: 1 doubles the light and -1 halves it. It is multiplied into
    // environment, key and fill alike, which keeps their balance.
    const double x = std::pow(2.0, lighting.exposure);
    ExportLook look;
    look.environment = render::EnvironmentImages::sharp(lighting.environment);
    look.environmentIntensity = lighting.environmentStrength * render::environmentLightFactor(lighting.environment) * x;
    look.keyIntensity = lighting.intensity * x;
    // The settings hold degrees and the rotation takes radians, so 90 becomes about 1.571.
    look.keyElevation = lighting.elevationDegrees * std::numbers::pi / 180.0;
    look.keyAzimuth = lighting.azimuthDegrees * std::numbers::pi / 180.0;
    look.keyTemperature = lighting.warmth;
    // With exposure 1 and fill 0.5 the factors cancel, leaving the environment's base value.
    look.fillIntensity = x * render::fillBaseIntensity(lighting.environment) * lighting.fill;
    look.material = material;
    look.textureBrightness = lighting.textureBrightness;
    return look;
}

void ExportLook::apply(scene::Scene& scene, render::SceneEnvironment& sceneEnvironment, double intensity,
                       std::optional<scene::Color> background) const
{
    // Without an environment image the scene keeps whatever lighting it had.
    if (!environment.isNull()) {
        sceneEnvironment.lighting = environment;
        sceneEnvironment.lightingIntensity = environmentIntensity * intensity;
    }
    auto key = scene::Node::make();
    key->light = std::make_shared<scene::Light>();
    key->light->type = scene::Light::Type::directional;
    render::setLightColorTemperature(*key->light, keyIntensity * intensity, keyTemperature);
    key->transform = render::eulerRotation(float(-keyElevation), float(keyAzimuth), 0);
    scene.rootNode().addChild(key);

    auto fill = scene::Node::make();
    fill->light = std::make_shared<scene::Light>();
    fill->light->type = scene::Light::Type::ambient;
    fill->light->intensity = float(intensity * fillIntensity);
    scene.rootNode().addChild(fill);

    render::LookMaterial::apply(material, scene, background, textureBrightness);
}

} // namespace sculptory::exporting
