/*
 * Checks what applying a preview mode does to a scene's materials: which properties are reset,
 * which take the mode's own values and which stay as the model had them. The tests build a small
 * sphere with one known material, change it where the case needs it, apply a mode with a
 * background colour and a number, and read the same material back. The mode works on the scene in
 * place, so modes applied in a row see what the earlier ones left, which the last test relies on.
 */
#include "RenderTestScenes.h"

#include "render/LookMaterial.h"
#include "render/ShaderModifiers.h"

#include <gtest/gtest.h>

using namespace sculptory;
namespace helpers = sculptory::testing;
using scene::Color;
using scene::Material;

namespace {

// A sphere whose one material starts from `setUp`.
struct Model {
    // Declared as a member with its own initializer, so the scene with its sphere exists before
    // the constructor body reaches into it through geometry().
    scene::Scene scene = helpers::sceneWith(helpers::makeSphere(1.0f, 4, 6));
    // Takes the first material of the first child's geometry. front() needs a non-empty list,
    // which the constructor ensures by adding one.
    Material& material() { return *scene.rootNode().children().front()->geometry->materials.front(); }
    scene::Geometry& geometry() { return *scene.rootNode().children().front()->geometry; }

    Model()
    {
        // The tests compare against these numbers: 0.6 is the metalness and 0.2 the roughness a
        // mode leaves behind when it sets neither.
        auto m = helpers::makeMaterial({0.2f, 0.3f, 0.4f, 1}, 0.6f, 0.2f);
        geometry().materials.push_back(m);
    }
};

// The pixels don't matter: the test only asks whether the diffuse contents are still an image
// afterwards.
scene::MaterialImagePtr someImage()
{
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::green);
    return scene::MaterialImage::fromImage(image, QStringLiteral("green.png"));
}

TEST(LookMaterial, EveryModeStartsFromTheSameReset)
{
    for (auto mode : render::kAllPreviewModes) {
        SCOPED_TRACE(render::toRaw(mode).toStdString());
        Model model;
        // The reference is taken before the mode is applied and read after it, so the mode has to
        // edit this very material, not put another in its place.
        Material& m = model.material();
        // Starting values that differ from what the checks expect, so a property the reset missed
        // shows up. A transparency scaled instead of replaced would show too: glass would give 0.2
        // × 0.35 = 0.07, not 0.35.
        m.transparency = 0.2f;
        m.blendMode = Material::BlendMode::multiply;
        m.emission.contents = Color{1, 0, 0, 1};
        m.shaderModifiers[Material::ShaderEntryPoint::surface] = QStringLiteral("x");
        m.doubleSided = false;
        render::LookMaterial::apply(mode, model.scene, Color::black(), 1.3);
        // These two modes keep the model's red emission; the others turn it black.
        const bool ownLook = mode == render::PreviewMode::textured || mode == render::PreviewMode::toon;
        // Sidedness is the file's; only x-ray needs both sides.
        EXPECT_EQ(m.doubleSided, mode == render::PreviewMode::xray);
        // The fallback colour avoids dereferencing an empty optional when the emission holds no
        // plain colour.
        EXPECT_EQ(m.emission.color() ? *m.emission.color() : Color{}, (ownLook ? Color{1, 0, 0, 1} : Color::black()));
        // The model's surface modifier goes in every mode, even in the two that keep its emission.
        EXPECT_EQ(m.shaderModifiers.count(Material::ShaderEntryPoint::surface), 0u);
        const bool xray = mode == render::PreviewMode::xray;
        const bool glass = mode == render::PreviewMode::glass;
        EXPECT_EQ(m.blendMode, xray ? Material::BlendMode::add : Material::BlendMode::alpha);
        EXPECT_EQ(m.writesToDepthBuffer, !xray) << "glass still writes depth";
        EXPECT_FLOAT_EQ(m.transparency, xray ? 0.5f : glass ? 0.35f : 1.0f);
        EXPECT_EQ(m.fillMode, mode == render::PreviewMode::wireframe ? Material::FillMode::lines : Material::FillMode::fill);
    }
}

TEST(LookMaterial, SurfacesOfTheModes)
{
    struct Case {
        render::PreviewMode mode;
        Color diffuse;
        float metalness, roughness;
        Material::LightingModel lighting;
    };
    const auto pbr = Material::LightingModel::physicallyBased;
    // Colours as expected over black. The x-ray row's 0.6 and 0.2 are the starting material's
    // metalness and roughness, which that mode leaves alone.
    const Case cases[] = {
        {render::PreviewMode::clay, {0.84f, 0.82f, 0.79f, 1}, 0, 0.7f, pbr},
        {render::PreviewMode::glass, {0.85f, 0.92f, 0.96f, 1}, 0, 0.04f, pbr},
        {render::PreviewMode::mirror, {0.95f, 0.95f, 0.95f, 1}, 1, 0.03f, pbr},
        {render::PreviewMode::gold, {1.0f, 0.78f, 0.34f, 1}, 1, 0.28f, pbr},
        {render::PreviewMode::xray, {0.4f, 0.8f, 1.0f, 1}, 0.6f, 0.2f, Material::LightingModel::constant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(render::toRaw(c.mode).toStdString());
        Model model;
        render::LookMaterial::apply(c.mode, model.scene, Color::black(), 1.0);
        EXPECT_EQ(*model.material().diffuse.color(), c.diffuse);
        EXPECT_FLOAT_EQ(*model.material().metalness.number(), c.metalness);
        EXPECT_FLOAT_EQ(*model.material().roughness.number(), c.roughness);
        EXPECT_EQ(model.material().lightingModel, c.lighting);
    }
    // Over a light background, glass and x-ray take a deeper tint, and x-ray blends instead of
    // adding (adding to white shows nothing).
    Model lightGlass, lightXRay, unknownXRay;
    render::LookMaterial::apply(render::PreviewMode::glass, lightGlass.scene, Color::white(), 1.0);
    // Not pure white, so the light-background choice has to cover near-white colours as well.
    render::LookMaterial::apply(render::PreviewMode::xray, lightXRay.scene, Color{0.9f, 0.9f, 0.92f, 1}, 1.0);
    render::LookMaterial::apply(render::PreviewMode::xray, unknownXRay.scene, std::nullopt, 1.0);
    EXPECT_EQ(*lightGlass.material().diffuse.color(), (Color{0.25f, 0.42f, 0.52f, 1}));
    EXPECT_EQ(*lightXRay.material().diffuse.color(), (Color{0.05f, 0.3f, 0.6f, 1}));
    EXPECT_EQ(lightXRay.material().blendMode, Material::BlendMode::alpha);
    EXPECT_EQ(unknownXRay.material().blendMode, Material::BlendMode::add) << "no known background: the glow";

    Model glass;
    render::LookMaterial::apply(render::PreviewMode::glass, glass.scene, Color::white(), 1.0);
    EXPECT_EQ(glass.material().transparencyMode, Material::TransparencyMode::dualLayer);
    EXPECT_EQ(*glass.material().specular.color(), Color::white());

    Model normals;
    render::LookMaterial::apply(render::PreviewMode::normals, normals.scene, Color::white(), 1.0);
    // at() throws when the entry is missing, so the test fails there instead of comparing with a
    // freshly inserted one.
    EXPECT_EQ(normals.material().shaderModifiers.at(Material::ShaderEntryPoint::fragment),
              QLatin1StringView(render::ShaderModifiers::kNormalsAsColor));
    EXPECT_EQ(normals.material().lightingModel, Material::LightingModel::constant);
}

TEST(LookMaterial, TexturedKeepsTexturesAndVertexColours)
{
    Model textured;
    textured.material().diffuse.contents = someImage();
    render::LookMaterial::apply(render::PreviewMode::textured, textured.scene, Color::white(), 1.5);
    EXPECT_TRUE(textured.material().diffuse.isImage());
    // The last argument of apply ends up as the intensity of the diffuse texture.
    EXPECT_FLOAT_EQ(textured.material().diffuse.intensity, 1.5f);
    EXPECT_FLOAT_EQ(*textured.material().metalness.number(), 0.6f) << "the model's own values stay";

    Model coloured;
    // Three floats for each vertex, matching the 3 components given to the source below.
    const std::vector<float> colours(std::size_t(coloured.geometry().vertexCount()) * 3, 0.5f);
    coloured.geometry().sources.push_back(
        scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::color, colours, 3));
    render::LookMaterial::apply(render::PreviewMode::textured, coloured.scene, Color::white(), 1.0);
    EXPECT_EQ(*coloured.material().diffuse.color(), (Color{0.2f, 0.3f, 0.4f, 1}));
    EXPECT_FLOAT_EQ(*coloured.material().metalness.number(), 0.6f);
    EXPECT_EQ(coloured.material().shaderModifiers.count(Material::ShaderEntryPoint::geometry), 0u)
        << "vertex colours show";

    // A plain-coloured part keeps its colour; only a surface with no colour at all is clay.
    Model plain;
    render::LookMaterial::apply(render::PreviewMode::textured, plain.scene, Color::white(), 1.0);
    EXPECT_EQ(*plain.material().diffuse.color(), (Color{0.2f, 0.3f, 0.4f, 1}));
    Model bare;
    // Empties the contents, so there is neither a colour nor an image; the expected result is the
    // same colour the clay mode gives.
    bare.material().diffuse.contents = {};
    render::LookMaterial::apply(render::PreviewMode::textured, bare.scene, Color::white(), 1.0);
    EXPECT_EQ(*bare.material().diffuse.color(), (Color{0.84f, 0.82f, 0.79f, 1}));

    // The one-surface looks paint over vertex colours.
    for (auto mode : {render::PreviewMode::clay, render::PreviewMode::gold, render::PreviewMode::mirror,
                      render::PreviewMode::glass}) {
        Model look;
        render::LookMaterial::apply(mode, look.scene, Color::white(), 1.0);
        EXPECT_EQ(look.material().shaderModifiers[Material::ShaderEntryPoint::geometry],
                  QString::fromLatin1(render::ShaderModifiers::kIgnoreVertexColor));
    }
}

TEST(LookMaterial, WireColourFollowsTheBackground)
{
    // Black with zero alpha gets the same light lines as opaque black. With no background the
    // lines are dark, as on white, whereas x-ray without one keeps the additive look it has over
    // black.
    const std::pair<std::optional<Color>, Color> cases[] = {
        {Color::white(), {0.14f, 0.14f, 0.16f, 1}},
        {Color::black(), {0.86f, 0.87f, 0.91f, 1}},
        {Color{0, 0, 0, 0}, {0.86f, 0.87f, 0.91f, 1}},
        {std::nullopt, {0.14f, 0.14f, 0.16f, 1}},
    };
    for (const auto& [background, lines] : cases) {
        Model model;
        render::LookMaterial::apply(render::PreviewMode::wireframe, model.scene, background, 1.0);
        EXPECT_EQ(*model.material().diffuse.color(), lines);
        EXPECT_EQ(model.material().lightingModel, Material::LightingModel::constant);
    }
}

TEST(LookMaterial, LaterModesKeepWhatTheyLeaveBlank)
{
    Model model;
    render::LookMaterial::apply(render::PreviewMode::mirror, model.scene, Color::white(), 1.0);
    render::LookMaterial::apply(render::PreviewMode::toon, model.scene, Color::white(), 1.0);
    // Mirror's values, not the 0.6 and 0.2 the model began with: toon sets neither, and nothing
    // restores the originals between modes.
    EXPECT_FLOAT_EQ(*model.material().metalness.number(), 1.0f);
    EXPECT_FLOAT_EQ(*model.material().roughness.number(), 0.03f);

    // Unlike metalness and roughness, transparency and depth writing are reset each time, so
    // nothing of x-ray's see-through state may reach the textured look.
    render::LookMaterial::apply(render::PreviewMode::xray, model.scene, Color::white(), 1.0);
    render::LookMaterial::apply(render::PreviewMode::textured, model.scene, Color::white(), 1.0);
    EXPECT_EQ(model.material().blendMode, Material::BlendMode::alpha);
    EXPECT_FLOAT_EQ(model.material().transparency, 1.0f);
    EXPECT_TRUE(model.material().writesToDepthBuffer);

    // A node without materials is left alone.
    auto bare = helpers::sceneWith(helpers::makeCube(1));
    // The mode must not add a material to a geometry that has none. Model can't serve here, as its
    // constructor always adds one.
    render::LookMaterial::apply(render::PreviewMode::clay, bare, Color::white(), 1.0);
    EXPECT_TRUE(bare.rootNode().children().front()->geometry->materials.empty());
}

} // namespace
