/*
 * Renders small scenes offscreen and judges the result by its pixels: colour, alpha, and the area
 * covered. A typical test builds a scene around a sphere, cube or quad, applies a material or a
 * preview look, adds lights if it needs them, and passes the scene with a camera frame to the
 * helper that renders on the render thread. Expected values come from arithmetic where the shading
 * allows it, and otherwise from comparing two renders or two parts of one image. Several tests
 * also save their pictures for viewing, and the last one compares some with reference pictures.
 */
#include "RenderTestScenes.h"

#include "render/EnvironmentImages.h"
#include "render/LightUnits.h"
#include "render/LookMaterial.h"
#include "render/RenderThread.h"
#include "render/SceneRenderer.h"
#include "render/Transforms.h"

#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

using namespace sculptory;
namespace helpers = sculptory::testing;

using sculptory::testing::coverage;

namespace {

using scene::Color;
using scene::Material;


// Adds no light of its own, so a test that needs shading has to bring a light or an environment.
// The material goes to the geometry of the root's first child, which is where sceneWith is
// expected to put the sphere. Fewer rings and segments give larger facets and wider gaps between
// wireframe lines.
scene::Scene litSphere(scene::MaterialPtr material, int rings = 24, int segments = 48)
{
    auto scene = helpers::sceneWith(helpers::makeSphere(1.0f, rings, segments));
    scene.rootNode().children().front()->geometry->materials.push_back(std::move(material));
    return scene;
}

// With an even size there is no exact middle: for 64 × 64 this reads pixel (32, 32), just right of
// and below the centre.
QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

TEST(RenderScene, DrawsHeadlessWithoutAWindowSystem)
{
    // An empty error string means that the shared thread got its graphics context; the other tests
    // here depend on that.
    EXPECT_TRUE(render::RenderThread::shared().contextError().isEmpty());
    EXPECT_FALSE(render::RenderThread::shared().rendererName().isEmpty());
}

TEST(RenderScene, TransparentClearKeepsCornersClearAndColoursPremultiplied)
{
    const QImage image = helpers::renderOnThread(litSphere(helpers::makeMaterial({0.84f, 0.82f, 0.79f, 1})),
                                                 helpers::frontFrame(96, 64, 4));
    // The loop below reads raw bytes as red, green, blue, alpha, so another format must stop the
    // test here.
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    for (const QPoint corner : {QPoint(0, 0), QPoint(95, 0), QPoint(0, 63), QPoint(95, 63)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0);
    EXPECT_EQ(centre(image).alpha(), 255);
    bool partial = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const auto* p = line + 4 * x;
            // In premultiplied form no colour channel can exceed alpha. A half-covered edge pixel
            // stored as red 200 with alpha 128 would mean that the colour was left unmultiplied.
            ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << x << "," << y;
            // Looks for at least one pixel that is neither empty nor full. Without one, the
            // premultiplication check would have seen only the trivial cases.
            partial |= p[3] > 0 && p[3] < 255;
        }
    }
    EXPECT_TRUE(partial) << "multisampled edges blend into the clear background";
}

TEST(RenderScene, BackgroundColoursAreExact)
{
    // The colours are sRGB values that must reach the image without shading or a second encoding:
    // 0.09 × 255 = 22.95 gives 23, and 0.2, 0.4, 0.6 give 51, 102, 153.
    const Color colours[] = {{0.09f, 0.09f, 0.09f, 1}, {0.96f, 0.96f, 0.96f, 1}, {0.2f, 0.4f, 0.6f, 1}};
    for (const Color& colour : colours) {
        auto frame = helpers::frontFrame(16, 16, 4);
        frame.environment.background = colour;
        const QImage image = helpers::renderOnThread(scene::Scene(), frame);
        const QColor pixel = image.pixelColor(3, 3);
        EXPECT_EQ(pixel.red(), int(std::lround(colour.r * 255)));
        EXPECT_EQ(pixel.green(), int(std::lround(colour.g * 255)));
        EXPECT_EQ(pixel.blue(), int(std::lround(colour.b * 255)));
        EXPECT_EQ(pixel.alpha(), 255);
    }
}

TEST(RenderScene, UnlitSurfacesShowTheirColourExactly)
{
    auto material = helpers::makeMaterial({0.5f, 0.25f, 0.75f, 1});
    material->lightingModel = Material::LightingModel::constant;
    const QImage image = helpers::renderOnThread(litSphere(material), helpers::frontFrame(32, 32, 4));
    const QColor pixel = centre(image);
    // The channels are 255 times the material's values: 127.5, 63.75 and 191.25. The tolerance of
    // 1 leaves room for rounding, as with the first, which lies exactly between two bytes.
    EXPECT_NEAR(pixel.red(), 128, 1);
    EXPECT_NEAR(pixel.green(), 64, 1);
    EXPECT_NEAR(pixel.blue(), 191, 1);
}

TEST(RenderScene, LookShadersFollowTheirRules)
{
    // `background`: the colour behind the model, given to the look and drawn behind it.
    auto renderMode = [](render::PreviewMode mode, std::optional<Color> background = std::nullopt,
                         Color surface = {0.84f, 0.82f, 0.79f, 1}) {
        // A coarse sphere, so that its wireframe leaves room between the lines.
        auto scene = litSphere(helpers::makeMaterial(surface), 8, 12);
        render::LookMaterial::apply(mode, scene, background, 1.0);
        auto key = scene::Node::make();
        key->light = std::make_shared<scene::Light>();
        key->light->type = scene::Light::Type::directional;
        key->transform = render::eulerRotation(-0.7f, 5.5f, 0);
        scene.rootNode().addChild(key);
        auto frame = helpers::frontFrame(64, 64, 4);
        frame.environment.lighting = render::EnvironmentImages::studio();
        if (background)
            frame.environment.background = *background;
        const QImage image = helpers::renderOnThread(scene, frame);
        // The suffix is added for any background; white is the only one passed below.
        helpers::saveTestOutput(image, QStringLiteral("sphere-") + render::toRaw(mode).toLower()
                                           + (background ? QStringLiteral("-on-white") : QString()));
        return image;
    };
    // Ratios between channels and luminance weights hold only in linear light, so bytes are
    // decoded before they are used in either.
    const auto linear = [](int byte) { return double(Color::srgbToLinear(float(byte) / 255.0f)); };

    // Normals: the common encoding, byte for byte; the sphere's centre faces the camera.
    const QColor normal = centre(renderMode(render::PreviewMode::normals));
    // A normal component n is stored as 0.5 + 0.5 n. Facing the camera is (0, 0, 1), which gives
    // 127.5, 127.5 and 255.
    EXPECT_NEAR(normal.red(), 128, 4) << "the coarse sphere's facet at the centre tilts a little";
    EXPECT_NEAR(normal.green(), 128, 4);
    EXPECT_NEAR(normal.blue(), 255, 1);

    // Toon on an orange surface: lightness comes in a few bands, and every pixel keeps the
    // hue the same surface has when shaded without bands (rounding each channel on its own
    // would turn the orange's channels into unrelated steps).
    const Color orange{0.8f, 0.6f, 0.4f, 1};
    const QImage toon = renderMode(render::PreviewMode::toon, std::nullopt, orange);
    // Same sphere, light and surface as the toon picture, so the two can be compared pixel by
    // pixel.
    const QImage smooth = renderMode(render::PreviewMode::textured, std::nullopt, orange);
    int opaque = 0;
    int offHue = 0;
    int inBands = 0;
    for (int y = 0; y < toon.height(); ++y) {
        for (int x = 0; x < toon.width(); ++x) {
            const QColor c = toon.pixelColor(x, y), s = smooth.pixelColor(x, y);
            // Edge pixels are only partly covered, and in dark pixels one byte step shifts the
            // channel ratios a lot. Both would count as errors that the shader did not make.
            if (c.alpha() < 255 || s.alpha() < 255 || c.red() < 60 || s.red() < 60)
                continue;
            ++opaque;
            const double r = linear(c.red()), g = linear(c.green()), b = linear(c.blue());
            // The hue is compared as green over red and blue over red, which stay the same when a
            // colour is only made lighter or darker. The comparison yields a bool, so each
            // deviating pixel adds one.
            offHue += std::abs(g / r - linear(s.green()) / linear(s.red())) > 0.04
                      || std::abs(b / r - linear(s.blue()) / linear(s.red())) > 0.04;
            // Luminance is weighed in linear light and then encoded, because the bands are even
            // steps of sRGB lightness. A lightness of 0.745 gives 2.98, within 0.04 of a whole
            // number, and counts; 0.65 gives 2.6 and does not. Evenly spread values would pass
            // only about 8 % of the time, far below the three quarters asked for.
            const double lightness = Color::linearToSrgb(float(0.2126 * r + 0.7152 * g + 0.0722 * b));
            inBands += std::abs(lightness * 4 - std::round(lightness * 4)) < 0.04;
        }
    }
    // The two limits below are shares of this count, so enough pixels must have been judged for
    // them to mean anything. The picture has 4096.
    EXPECT_GT(opaque, 1000);
    EXPECT_LT(offHue, opaque / 10) << "the hue of the surface is kept";
    EXPECT_GT(inBands, opaque * 3 / 4) << "lightness sits on quarter steps";

    // X-ray: both layers of the double-sided sphere add up to full cover in its colour.
    const QColor xray = centre(renderMode(render::PreviewMode::xray));
    EXPECT_EQ(xray.alpha(), 255);
    // The expected bytes are 0.4, 0.8 and 1.0 of 255.
    EXPECT_NEAR(xray.red(), 102, 2);
    EXPECT_NEAR(xray.green(), 204, 2);
    EXPECT_NEAR(xray.blue(), 255, 2);

    // Glass: two layers of 35 % cover.
    const int glass = centre(renderMode(render::PreviewMode::glass)).alpha();
    // One wall of the sphere covers 0.35, and the other covers 0.35 of the 0.65 left over: 0.5775
    // in total, or an alpha of 147.
    EXPECT_NEAR(glass, std::lround(255 * (0.35 + 0.65 * 0.35)), 3);

    // On a white background, x-ray and glass stay readable: clearly darker than the white
    // around them rather than fading into it (x-ray in its blue).
    for (const render::PreviewMode mode : {render::PreviewMode::xray, render::PreviewMode::glass}) {
        SCOPED_TRACE(render::toRaw(mode).toStdString());
        const QColor onWhite = centre(renderMode(mode, Color::white()));
        EXPECT_EQ(onWhite.alpha(), 255);
        const double luminance =
            0.2126 * linear(onWhite.red()) + 0.7152 * linear(onWhite.green()) + 0.0722 * linear(onWhite.blue());
        // White has a luminance of 1. The limit of 0.6 is linear and corresponds to a grey of
        // about 203 in bytes, so the model has to stand out visibly.
        EXPECT_LT(luminance, 0.6);
        if (mode == render::PreviewMode::xray) {
            EXPECT_GT(onWhite.blue(), onWhite.red() + 30);
        }
    }

    // Wire: inside the sphere's outline the lines leave gaps where nothing is drawn.
    const QImage wire = renderMode(render::PreviewMode::wireframe);
    // Clay serves as the mask of the sphere's outline: where it is fully opaque, a pixel is
    // inside, and partly covered edge pixels are left out.
    const QImage clay = renderMode(render::PreviewMode::clay);
    int inside = 0;
    int gaps = 0;
    for (int y = 0; y < clay.height(); ++y) {
        for (int x = 0; x < clay.width(); ++x) {
            if (clay.pixelColor(x, y).alpha() == 255) {
                ++inside;
                // Only fully empty pixels count as gaps; the soft rim of an antialiased line does
                // not.
                gaps += wire.pixelColor(x, y).alpha() == 0;
            }
        }
    }
    EXPECT_GT(gaps, inside / 10);

    // Mirror and gold: metals reflect the sky, gold warmer than chrome.
    const QColor gold = centre(renderMode(render::PreviewMode::gold));
    const QColor mirror = centre(renderMode(render::PreviewMode::mirror));
    EXPECT_GT(gold.red(), gold.blue() + 40);
    // The mirror's red and blue need not match, since it reflects whatever tint the sky has. It
    // only has to be more neutral than gold under the same sky.
    EXPECT_LT(std::abs(mirror.red() - mirror.blue()), std::abs(gold.red() - gold.blue()));
}

// A clay sphere lit by nothing but each studio sky: Warm must light it warmer than Studio and
// Cool cooler (blue over red of the lit clay), and Studio must leave it neither washed out
// nor dim: its mean sRGB lightness between 0.45 and 0.85, its top (under the sky) brighter
// than its bottom (over the floor).
TEST(RenderScene, StudioSkiesLightClayAsTheirNamesSay)
{
    // Averages over the fully covered pixels of one render: the ratio in linear light, the other
    // three in sRGB lightness.
    struct Lit {
        double blueOverRed = 0, lightness = 0, top = 0, bottom = 0;
    };
    const auto light = [](render::ViewerEnvironment environment) {
        auto scene = litSphere(helpers::makeMaterial({0.84f, 0.82f, 0.79f, 1}));
        render::LookMaterial::apply(render::PreviewMode::clay, scene, std::nullopt, 1.0);
        auto frame = helpers::frontFrame(64, 64, 4);
        // No light node is added, so any difference between two results comes from this
        // environment picture.
        frame.environment.lighting = render::EnvironmentImages::sharp(environment);
        const QImage image = helpers::renderOnThread(scene, frame);
        helpers::saveTestOutput(image, QStringLiteral("clay-under-") + render::toRaw(environment).toLower());
        Lit lit;
        double red = 0, blue = 0, lightness = 0, top = 0, bottom = 0;
        int count = 0, topCount = 0, bottomCount = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 255)
                    continue;
                // The weights are applied to the encoded channels here, because the limits below
                // are in sRGB lightness. Red and blue are decoded first, since their ratio is
                // meant to compare amounts of light.
                const double l = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
                red += Color::srgbToLinear(float(c.redF()));
                blue += Color::srgbToLinear(float(c.blueF()));
                lightness += l;
                ++count;
                // In 64 rows, the top third is rows 0 to 20 and the bottom third rows 43 to 63.
                // The rows between count towards the overall mean but towards neither end.
                if (y < image.height() / 3) {
                    top += l;
                    ++topCount;
                } else if (y > image.height() * 2 / 3) {
                    bottom += l;
                    ++bottomCount;
                }
            }
        // Dividing the sums lets bright pixels weigh more than dark ones, where a ratio per pixel
        // would be noisy. If nothing was drawn, the divisions give NaN and the comparisons below
        // fail.
        lit.blueOverRed = blue / red;
        lit.lightness = lightness / count;
        lit.top = top / topCount;
        lit.bottom = bottom / bottomCount;
        return lit;
    };
    const Lit studio = light(render::ViewerEnvironment::studio);
    const Lit warm = light(render::ViewerEnvironment::warm);
    const Lit cool = light(render::ViewerEnvironment::cool);
    // The limits are relative to Studio, so its own tint cancels out. With a Studio ratio of 0.90,
    // Warm would have to stay below 0.765 and Cool above 0.99.
    EXPECT_LT(warm.blueOverRed, studio.blueOverRed * 0.85);
    EXPECT_GT(cool.blueOverRed, studio.blueOverRed * 1.1);
    EXPECT_GT(studio.lightness, 0.45);
    EXPECT_LT(studio.lightness, 0.85);
    EXPECT_GT(studio.top, studio.bottom);
}

TEST(RenderScene, XRayWritesNoDepthSoHiddenPartsShowThrough)
{
    auto withBlock = [](bool xray) {
        auto scene = helpers::sceneWith(helpers::makeCube(0.6f));
        scene.rootNode().children().front()->geometry->materials.push_back(helpers::makeMaterial({1, 0, 0, 1}));
        // Moves the red cube behind the sphere, which stays at the origin, as seen from the camera
        // on +z.
        scene.rootNode().children().front()->transform.translate(0, 0, -2);
        auto front = helpers::sceneWith(helpers::makeSphere(1.0f));
        auto node = front.rootNode().children().front();
        node->geometry->materials.push_back(helpers::makeMaterial({0.8f, 0.8f, 0.8f, 1}));
        // The sphere's node comes from a second scene that serves only to build it. It is added
        // after the cube and keeps its own geometry and material, so the look applied to this node
        // leaves the cube plain red.
        scene.rootNode().addChild(node);
        if (xray)
            render::LookMaterial::applyToNode(render::PreviewMode::xray, *node, std::nullopt, 1.0);
        // Ambient light reaches surfaces whatever way they face, so the cube's visible side is lit
        // without placing a lamp.
        auto ambient = scene::Node::make();
        ambient->light = std::make_shared<scene::Light>();
        ambient->light->type = scene::Light::Type::ambient;
        scene.rootNode().addChild(ambient);
        return centre(helpers::renderOnThread(scene, helpers::frontFrame(48, 48, 5)));
    };
    // The grey sphere's red is 0.8 × 255 = 204 at its full colour. A reading near 255 would mean
    // that the cube shows through.
    EXPECT_LT(withBlock(false).red(), 220);
    // The block's red adds to the x-ray's own colour (102 red where nothing lies behind).
    EXPECT_GT(withBlock(true).red(), 102 + 60);
}

TEST(RenderScene, SingleSidedSurfacesVanishFromBehind)
{
    for (bool doubleSided : {false, true}) {
        auto scene = helpers::sceneWith(helpers::makeCube(1.0f));
        auto geometry = scene.rootNode().children().front()->geometry;
        geometry->materials.push_back(helpers::makeMaterial({0.5f, 0.5f, 0.5f, 1}));
        // Unlit, so the result depends on whether the face is drawn and not on how light meets its
        // back.
        geometry->materials.front()->lightingModel = Material::LightingModel::constant;
        geometry->materials.front()->doubleSided = doubleSided;
        // Keep only the face at −z, which looks away from a camera on +z.
        auto indices = *geometry->elements.front().indices();
        // Six faces of two triangles make 36 indices, so skipping 30 leaves the last face. This
        // relies on makeCube listing the −z face last; a different face order there would break
        // the test.
        geometry->elements.front() = scene::GeometryElement::triangles({indices.begin() + 30, indices.end()});
        const QImage image = helpers::renderOnThread(scene, helpers::frontFrame(32, 32, 4));
        // Alpha alone tells the cases apart: the clear background is 0 and a drawn face is 255.
        EXPECT_EQ(centre(image).alpha(), doubleSided ? 255 : 0);
    }
}

TEST(RenderScene, OrthographicScaleIsHalfTheVisibleHeight)
{
    auto scene = helpers::sceneWith(helpers::makeCube(1.0f));
    scene.rootNode().children().front()->geometry->materials.push_back(helpers::makeMaterial({1, 1, 1, 1}));
    auto frame = helpers::frontFrame(80, 60, 10);
    frame.camera.camera.usesOrthographicProjection = true;
    // A scale of 1 shows 2 units over the 60 rows, or 30 pixels per unit, so the unit cube covers
    // 30 × 30. The 80 columns only widen the view and must not stretch the cube.
    frame.camera.camera.orthographicScale = 1.0f;
    const QRect drawn = coverage(helpers::renderOnThread(scene, frame));
    EXPECT_NEAR(drawn.height(), 30, 1);
    EXPECT_NEAR(drawn.width(), 30, 1);
    // Both values follow 2 · atan(12 / lens) in degrees: atan(0.24) is 13.4955°, doubled to
    // 26.991, and atan(1) is 45°, doubled to exactly 90.
    EXPECT_NEAR(render::fieldOfViewForLens(50), 26.991, 1e-3);
    EXPECT_NEAR(render::fieldOfViewForLens(12), 90.0, 1e-9);
}

TEST(RenderScene, TexturesKeepTheirTopRowAtVZero)
{
    // A quad facing the camera whose picture is red above and blue below.
    QImage picture(8, 8, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.setPixelColor(x, y, Qt::red);
    auto geometry = std::make_shared<scene::Geometry>();
    using scene::GeometrySource;
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex,
                                                           {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3));
    // The two lower corners get v = 1 and the two upper ones v = 0, so the picture's first row
    // belongs at the top. A flip during upload or sampling would swap red and blue.
    geometry->sources.push_back(
        GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, {0, 1, 1, 1, 1, 0, 0, 0}, 2));
    geometry->elements.push_back(scene::GeometryElement::triangles({0, 1, 2, 0, 2, 3}));
    auto material = std::make_shared<Material>();
    // Unlit, so the quad needs neither normals nor a light and the texture's colours can be
    // compared exactly.
    material->lightingModel = Material::LightingModel::constant;
    material->diffuse.contents = scene::MaterialImage::fromImage(picture, QStringLiteral("halves.png"));
    geometry->materials.push_back(material);
    const QImage image = helpers::renderOnThread(helpers::sceneWith(geometry), helpers::frontFrame(40, 40, 3));
    // Rows 14 and 26 lie six rows above and below the middle row 20, one on each side of the seam
    // between the colours.
    EXPECT_EQ(image.pixelColor(20, 14), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(20, 26), QColor(Qt::blue));
}

TEST(RenderScene, LightsExposureAndSkyBackground)
{
    // The scene and frame are reused through the whole test, so each step changes one thing and
    // compares with what came before.
    auto scene = litSphere(helpers::makeMaterial({0.8f, 0.8f, 0.8f, 1}, 0, 0.9f));
    auto key = scene::Node::make();
    key->light = std::make_shared<scene::Light>();
    key->light->type = scene::Light::Type::directional;
    key->transform = render::lookAtTransform({-1, 0, 0}, {0, 0, 0}, {0, 1, 0}); // shines towards +x
    scene.rootNode().addChild(key);
    auto frame = helpers::frontFrame(64, 64, 4);
    const QImage lit = helpers::renderOnThread(scene, frame);
    // Columns 22 and 42 lie ten pixels either side of the middle column 32, so only the light's
    // direction separates them.
    EXPECT_GT(lit.pixelColor(22, 32).red(), lit.pixelColor(42, 32).red() + 60) << "the left side faces the light";

    frame.exposure = 1;
    const QImage brighter = helpers::renderOnThread(scene, frame);
    EXPECT_GT(brighter.pixelColor(28, 32).red(), lit.pixelColor(28, 32).red());

    // Exposure goes back to 0 so that the next picture differs from the first only in the light.
    // The scene shares the light through a pointer, so changing it here changes the scene without
    // rebuilding it.
    frame.exposure = 0;
    render::setLightColorTemperature(*key->light, 1000, 2500);
    const QColor warm = helpers::renderOnThread(scene, frame).pixelColor(24, 32);
    EXPECT_GT(warm.red(), warm.blue() + 40);

    frame.environment.background = render::EnvironmentImages::sharp(render::ViewerEnvironment::day);
    const QImage sky = helpers::renderOnThread(scene, frame);
    // The corner was clear before; a sky background must fill it completely, as it lies outside
    // the sphere.
    EXPECT_EQ(sky.pixelColor(0, 0).alpha(), 255);
    EXPECT_GT(sky.pixelColor(0, 0).blue(), sky.pixelColor(0, 0).red()) << "a blue day sky above";
}

// The sample model in every mode, left in the test output folder for a person to look at;
// three of them are compared with reference pictures.
TEST(RenderScene, SampleModelInEveryMode)
{
    const std::set<render::PreviewMode> referenced{render::PreviewMode::textured, render::PreviewMode::clay,
                                                   render::PreviewMode::gold};
    for (auto mode : render::kAllPreviewModes) {
        const QString name = QStringLiteral("sample-") + render::toRaw(mode).toLower();
        SCOPED_TRACE(name.toStdString());
        // Builds a new scene for each mode, so nothing that one look changed carries over to the
        // next.
        const QImage image = helpers::renderOnThread(helpers::keyLitSampleModel(mode), helpers::sampleModelFrame());
        helpers::saveTestOutput(image, name);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(95, 95).alpha(), 0);
        // This holds for the wireframe too, so one of its lines has to touch the centre pixel. A
        // change to the sample model or its camera frame can break that mode alone.
        EXPECT_GT(centre(image).alpha(), 0);
        // The other modes are held only to the cover checks above, so a change in their colours
        // would not fail here.
        if (referenced.count(mode)) {
            EXPECT_LT(helpers::compareWithReference(image, name, 0.01), 0.01);
        }
    }
}

} // namespace
