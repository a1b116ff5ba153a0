/*
 * Lights a scene for offscreen pictures by setting the sky picture on the environment and adding
 * two new light nodes to the scene's root, so a second call on the same scene adds a second pair.
 */
#include "export/StudioEnvironment.h"

#include "render/EnvironmentImages.h"
#include "render/Transforms.h"

namespace sculptory::exporting::StudioEnvironment {

QImage image() { return render::EnvironmentImages::studio(); }

void apply(scene::Scene& scene, render::SceneEnvironment& environment, double intensity)
{
    // Without a sky the environment keeps its former lighting and intensity; the two lights are
    // still added.
    if (const QImage sky = image(); !sky.isNull()) {
        environment.lighting = sky;
        environment.lightingIntensity = intensity;
    }
    auto key = scene::Node::make();
    key->light = std::make_shared<scene::Light>();
    key->light->type = scene::Light::Type::directional;
    // An intensity of 0.5 gives a key light of 400 and a fill of 75.
    key->light->intensity = float(kKeyIntensity * intensity);
    key->transform = render::eulerRotation(kKeyEulerX, kKeyEulerY, 0);
    scene.rootNode().addChild(key);

    auto fill = scene::Node::make();
    fill->light = std::make_shared<scene::Light>();
    fill->light->type = scene::Light::Type::ambient;
    fill->light->intensity = float(intensity * kFillIntensity);
    scene.rootNode().addChild(fill);
}

} // namespace sculptory::exporting::StudioEnvironment
