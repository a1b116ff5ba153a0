#include "RenderTestScenes.h"

#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace sculptory;
namespace helpers = sculptory::testing;

namespace {

// A white unlit floor at y = 0 (catching shadows, casting none), a 0.5 cube floating at
// y = 1, and a directional light shining down at 45° towards +x, so the cube's shadow lies on
// the floor around x = 1, beside the cube as seen from straight above.
scene::Scene floatingCube(bool lightCastsShadow, float darkness)
{
    scene::Scene scene;
    auto floorMaterial = std::make_shared<scene::Material>();
    floorMaterial->lightingModel = scene::Material::LightingModel::constant;
    floorMaterial->diffuse.contents = scene::Color{1, 1, 1, 1};
    auto floorGeometry = helpers::makeCube(1.0f);
    std::erase_if(floorGeometry->sources, [](const scene::GeometrySource& source) {
        return source.semantic == scene::GeometrySource::Semantic::color; // a plain white floor
    });
    floorGeometry->materials.push_back(floorMaterial);
    auto floor = scene::Node::make(QStringLiteral("floor"));
    floor->geometry = floorGeometry;
    floor->castsShadow = false;
    floor->transform.translate(0, -0.01f, 0);
    floor->transform.scale(4, 0.02f, 4);
    scene.rootNode().addChild(floor);

    auto cube = scene::Node::make(QStringLiteral("cube"));
    cube->geometry = helpers::makeCube(0.5f);
    cube->geometry->materials.push_back(helpers::makeMaterial({0.8f, 0.3f, 0.2f, 1}));
    cube->transform.translate(0, 1, 0);
    scene.rootNode().addChild(cube);

    auto light = std::make_shared<scene::Light>();
    light->type = scene::Light::Type::directional;
    light->castsShadow = lightCastsShadow;
    light->shadowColor = {0, 0, 0, darkness};
    light->shadowRadius = 2;
    auto lightNode = scene::Node::make(QStringLiteral("key"));
    lightNode->light = light;
    lightNode->transform = render::lookAtTransform({0, 0, 0}, {1, -1, 0}, {0, 1, 0});
    scene.rootNode().addChild(lightNode);
    return scene;
}

// Straight down from above, orthographic, 2 units of world above and below the centre:
// world x maps to pixel 32 + 16x, world z to pixel 32 + 16z.
render::RenderFrame topFrame(int samples = 4)
{
    render::RenderFrame frame;
    frame.width = 64;
    frame.height = 64;
    frame.samples = samples;
    frame.camera.camera.usesOrthographicProjection = true;
    frame.camera.camera.orthographicScale = 2;
    frame.camera.camera.automaticallyAdjustsZRange = true;
    frame.camera.worldTransform = render::lookAtTransform({0, 5, 0}, {0, 0, 0}, {0, 0, -1});
    return frame;
}

} // namespace

TEST(RenderShadow, DirectionalLightCastsItsShadowOnAnUnlitFloor)
{
    const QImage shadowed = helpers::renderOnThread(floatingCube(true, 0.5f), topFrame());
    const QImage plain = helpers::renderOnThread(floatingCube(false, 0.5f), topFrame());
    helpers::saveTestOutput(shadowed, QStringLiteral("shadow-floating-cube"));

    // Beside the cube on the light's far side: the shadow, half-way to black.
    const QColor inShadow = shadowed.pixelColor(48, 32);
    EXPECT_LT(inShadow.red(), 215);
    EXPECT_GT(inShadow.red(), 150) << "darkness 0.5 mixes half-way to black (in linear light)";
    // On the light's side the floor stays white, and without a shadow-casting light so does
    // the shadow's place.
    EXPECT_GE(shadowed.pixelColor(16, 32).red(), 250);
    EXPECT_GE(plain.pixelColor(48, 32).red(), 250);
    // The cube itself looks the same either way seen from the light's direction.
    EXPECT_NEAR(shadowed.pixelColor(32, 32).red(), plain.pixelColor(32, 32).red(), 3);
}

TEST(RenderShadow, ShadowStrengthFollowsTheShadowColoursAlpha)
{
    const QImage light = helpers::renderOnThread(floatingCube(true, 0.2f), topFrame());
    const QImage dark = helpers::renderOnThread(floatingCube(true, 0.9f), topFrame());
    EXPECT_GT(light.pixelColor(48, 32).red(), dark.pixelColor(48, 32).red() + 60);
}

TEST(RenderShadow, SingleSampleFramesHaveHardEdges)
{
    auto scene = floatingCube(false, 0);
    scene.rootNode().childNode(QStringLiteral("floor"))->hidden = true;
    const QImage image = helpers::renderOnThread(scene, topFrame(1));
    int partial = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            partial += qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255;
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 255);
}

// A cut-out material casts its shadow only where it is drawn: a cube whose texture is fully
// transparent casts none when its alpha cuts out, and a full one when its alpha is ignored.
TEST(RenderShadow, CutOutSurfacesCastShadowsOnlyWhereTheyAreDrawn)
{
    const QImage plain = helpers::renderOnThread(floatingCube(false, 0.5f), topFrame());
    struct Case {
        const char* name;
        int textureAlpha;
        std::optional<float> cutoff;
        bool shadow;
    };
    const Case cases[] = {
        {"cut out everywhere", 0, 0.5f, false},
        {"kept everywhere", 255, 0.5f, true},
        {"alpha ignored (opaque)", 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene::Scene scene = floatingCube(true, 0.5f);
        auto cube = scene.rootNode().childNode(QStringLiteral("cube"), true);
        ASSERT_TRUE(cube);
        QImage texture(4, 4, QImage::Format_RGBA8888);
        texture.fill(QColor(200, 80, 40, c.textureAlpha));
        auto material = helpers::makeMaterial({1, 1, 1, 1});
        material->diffuse.contents = scene::MaterialImage::fromImage(texture, QStringLiteral("cutout.png"));
        material->alphaCutoff = c.cutoff;
        cube->geometry->materials = {material};
        const QImage image = helpers::renderOnThread(scene, topFrame());
        const int drop = plain.pixelColor(48, 32).red() - image.pixelColor(48, 32).red();
        if (c.shadow)
            EXPECT_GT(drop, 30);
        else
            EXPECT_LT(drop, 5);
    }
}

// The map is drawn again only when what it shows changes: one scene drawn frame after frame
// while its caster, the light and the cut-out state change must show each change at once,
// and a camera that moves alone keeps the same shadow.
TEST(RenderShadow, TheMapFollowsEachChangeOfItsCastersAndLight)
{
    scene::Scene scene = floatingCube(true, 0.5f);
    auto cube = scene.rootNode().childNode(QStringLiteral("cube"), true);
    auto key = scene.rootNode().childNode(QStringLiteral("key"), true);
    ASSERT_TRUE(cube && key);
    const auto shadowAt = [&](QPoint pixel) {
        return helpers::renderOnThread(scene, topFrame()).pixelColor(pixel).red() < 230;
    };
    ASSERT_TRUE(shadowAt({48, 32}));

    // The camera alone moves (rolled about its axis): the same shadow, seen turned.
    auto rolled = topFrame();
    rolled.camera.worldTransform = render::lookAtTransform({0, 5, 0}, {0, 0, 0}, {1, 0, 0});
    const QImage turned = helpers::renderOnThread(scene, rolled);
    EXPECT_LT(turned.pixelColor(32, 16).red(), 230) << "the shadow at world x = 1 now lies above the centre";

    struct Step {
        const char* what;
        std::function<void()> change;
        QPoint shadow;
        QPoint lit;
    };
    const Step steps[] = {
        {"the cube moves 1 towards −z", [&] { cube->transform.translate(0, 0, -1); }, {48, 16}, {48, 32}},
        {"the light turns to shine towards −x", [&] { key->transform = render::lookAtTransform({0, 0, 0}, {-1, -1, 0}, {0, 1, 0}); },
         {16, 16}, {48, 16}},
        {"the cube's texture is cut out everywhere",
         [&] {
             QImage clear(4, 4, QImage::Format_RGBA8888);
             clear.fill(Qt::transparent);
             auto material = helpers::makeMaterial({1, 1, 1, 1});
             material->diffuse.contents = scene::MaterialImage::fromImage(clear, QStringLiteral("clear.png"));
             material->alphaCutoff = 0.5f;
             cube->geometry->materials = {material};
         },
         {-1, -1}, {16, 16}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        if (step.shadow.x() >= 0) {
            EXPECT_TRUE(shadowAt(step.shadow));
        }
        EXPECT_FALSE(shadowAt(step.lit));
    }
}
