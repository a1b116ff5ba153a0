/*
 * Checks how viewer lighting settings become the lights and the environment of an exported scene.
 * ExportLook::from turns the settings into plain numbers, apply puts them into a scene and its
 * environment, and the tests read the result back from both. The studio lighting is checked the
 * same way, without viewer settings in between. Pictures are compared by QImage::cacheKey, which
 * asks for the same shared image and not merely for equal pixels.
 */
#include "export/ExportLook.h"
#include "export/StudioEnvironment.h"

#include "render/EnvironmentImages.h"
#include "render/Transforms.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace sculptory;
using exporting::ExportLook;

namespace {

// Walks the whole tree, so lights count wherever they hang. The pointers are shared with the
// nodes, and a test can read the intensity that apply set.
std::vector<scene::LightPtr> lightsOf(const scene::Scene& scene, scene::Light::Type type)
{
    std::vector<scene::LightPtr> lights;
    scene.rootNode().forEach([&](const scene::Node& node) {
        if (node.light && node.light->type == type)
            lights.push_back(node.light);
    });
    return lights;
}

TEST(LookExport, FromTheViewerLighting)
{
    const ExportLook look = ExportLook::from(render::ViewerLighting(), render::PreviewMode::gold);
    EXPECT_EQ(look.environment.cacheKey(), render::EnvironmentImages::sharp(render::ViewerEnvironment::studio).cacheKey());
    EXPECT_DOUBLE_EQ(look.environmentIntensity, 1.0);
    EXPECT_DOUBLE_EQ(look.keyIntensity, 800);
    // Angles are kept in radians: 40 degrees is about 0.698 and 315 degrees about 5.498.
    EXPECT_DOUBLE_EQ(look.keyElevation, 40 * std::numbers::pi / 180);
    EXPECT_DOUBLE_EQ(look.keyAzimuth, 315 * std::numbers::pi / 180);
    EXPECT_DOUBLE_EQ(look.keyTemperature, 6500);
    EXPECT_DOUBLE_EQ(look.fillIntensity, 150);
    EXPECT_EQ(look.material, render::PreviewMode::gold);

    render::ViewerLighting lighting;
    lighting.exposure = -1;
    lighting.environment = render::ViewerEnvironment::night;
    lighting.elevationDegrees = 30;
    lighting.fill = 2;
    lighting.environmentStrength = 3;
    lighting.textureBrightness = 0.7;
    const ExportLook night = ExportLook::from(lighting, render::PreviewMode::textured);
    // Exposure counts in stops, so -1 scales everything by 0.5: the key falls from 800 to 400. The
    // strength of 3 is also halved once more for the night picture, giving 0.75.
    EXPECT_DOUBLE_EQ(night.environmentIntensity, 3 * 0.5 * 0.5);
    EXPECT_DOUBLE_EQ(night.keyIntensity, 400);
    EXPECT_DOUBLE_EQ(night.fillIntensity, 0.5 * 60 * 2);
    EXPECT_NEAR(night.keyElevation, 0.5235988, 1e-7);
    EXPECT_DOUBLE_EQ(night.textureBrightness, 0.7);

    lighting.exposure = 1;
    EXPECT_DOUBLE_EQ(ExportLook::from(lighting, render::PreviewMode::textured).keyIntensity, 1600);
}

TEST(LookExport, ApplyAddsTwoLightsToTheModelsOwn)
{
    scene::Scene scene;
    auto own = scene::Node::make();
    own->light = std::make_shared<scene::Light>();
    own->light->type = scene::Light::Type::directional;
    scene.rootNode().addChild(own);
    render::SceneEnvironment environment;
    const QImage earlier = render::EnvironmentImages::sharp(render::ViewerEnvironment::day);
    environment.lighting = earlier;

    ExportLook look = ExportLook::from(render::ViewerLighting(), render::PreviewMode::clay);
    // A null picture must not replace the environment set above.
    look.environment = QImage();
    look.apply(scene, environment, 0.5, scene::Color::white());
    EXPECT_EQ(environment.lighting.cacheKey(), earlier.cacheKey()) << "no picture leaves the scene's own";
    // One is the scene's own light and one the added key.
    ASSERT_EQ(lightsOf(scene, scene::Light::Type::directional).size(), 2u);
    const auto fill = lightsOf(scene, scene::Light::Type::ambient);
    ASSERT_EQ(fill.size(), 1u);
    // The third argument scales the lights: 150 x 0.5 = 75.
    EXPECT_FLOAT_EQ(fill.front()->intensity, 75);

    const ExportLook withSky = ExportLook::from(render::ViewerLighting(), render::PreviewMode::clay);
    withSky.apply(scene, environment, 2.0, scene::Color::white());
    EXPECT_EQ(environment.lighting.cacheKey(), withSky.environment.cacheKey());
    EXPECT_DOUBLE_EQ(environment.lightingIntensity, 2.0);
}

TEST(LookExport, StudioLighting)
{
    scene::Scene scene;
    render::SceneEnvironment environment;
    exporting::StudioEnvironment::apply(scene, environment, 2.0);
    EXPECT_EQ(environment.lighting.cacheKey(), exporting::StudioEnvironment::image().cacheKey());
    EXPECT_DOUBLE_EQ(environment.lightingIntensity, 2.0);
    const auto key = lightsOf(scene, scene::Light::Type::directional);
    const auto fill = lightsOf(scene, scene::Light::Type::ambient);
    ASSERT_EQ(key.size(), 1u);
    ASSERT_EQ(fill.size(), 1u);
    // A scale of 2 doubles the default key of 800 and fill of 150.
    EXPECT_FLOAT_EQ(key.front()->intensity, 1600);
    EXPECT_FLOAT_EQ(fill.front()->intensity, 300);
    EXPECT_FALSE(key.front()->castsShadow);
    // These are -40 and 315 degrees in radians. The elevation goes in negated, and the key light
    // has to be the root's first child.
    const QMatrix4x4 expected = render::eulerRotation(-0.6981317007977318f, 5.497787143782138f, 0);
    EXPECT_TRUE(qFuzzyCompare(scene.rootNode().children().front()->transform, expected));
}

} // namespace
