// Material behaviour checked against values worked out by hand on small probe models: a unit
// quad facing the camera, lit by one light whose direction is known, so that each pixel's
// expected colour follows from the shading formula.
#include "RenderTestScenes.h"

#include "render/LookMaterial.h"
#include "render/Transforms.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sculptory;
namespace helpers = sculptory::testing;

namespace {

using scene::Color;
using scene::GeometrySource;
using scene::Material;

QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

float linearOf(int byte) { return Color::srgbToLinear(float(byte) / 255.0f); }

// A 2 × 2 quad in the z = 0 plane facing +z, with u running right and v running down the
// image as glTF's texture coordinates do:
//
//   (0,0) ┌────┐ (1,0)
//         │    │
//   (0,1) └────┘ (1,1)
std::shared_ptr<scene::Geometry> makeProbeQuad(bool withNormals = true)
{
    auto geometry = std::make_shared<scene::Geometry>();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex,
                                                           {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3));
    if (withNormals)
        geometry->sources.push_back(
            GeometrySource::fromFloats(GeometrySource::Semantic::normal, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3));
    geometry->sources.push_back(
        GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, {0, 1, 1, 1, 1, 0, 0, 0}, 2));
    geometry->elements.push_back(scene::GeometryElement::triangles({0, 1, 2, 0, 2, 3}));
    return geometry;
}

QImage solidImage(QColor colour)
{
    QImage image(4, 4, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// A directional light of unit strength (a white matte surface facing it shows 1) shining
// from `from` towards the origin.
scene::NodePtr directionalLightFrom(QVector3D from)
{
    auto node = scene::Node::make();
    node->light = std::make_shared<scene::Light>();
    node->light->type = scene::Light::Type::directional;
    node->transform = render::lookAtTransform(from, {0, 0, 0}, std::abs(from.y()) > 0.99f * from.length()
                                                                 ? QVector3D(0, 0, 1)
                                                                 : QVector3D(0, 1, 0));
    return node;
}

TEST(RenderMaterial, NormalMapsWithoutTangentsTiltTowardsTheTopOfTheImage)
{
    // A normal map whose every texel leans its normal towards +Y of the image (its top):
    // m = (0, 0.6, 0.8). On the quad the top of the image is world +y, so a light from
    // above and in front (l = (0, 1, 1)/√2) meets n·l = 0.99 and one from below 0.14.
    auto material = helpers::makeMaterial(Color::fromLinear(0.5f, 0.5f, 0.5f), 0.0f, 1.0f);
    material->normal.contents = scene::MaterialImage::fromImage(
        solidImage(QColor(128, int(std::lround(255 * 0.8)), int(std::lround(255 * 0.9)))), QStringLiteral("n.png"));
    for (bool withNormals : {true, false}) {
        SCOPED_TRACE(withNormals ? "vertex normals" : "faceted normals");
        auto brightness = [&](QVector3D from) {
            auto geometry = makeProbeQuad(withNormals);
            geometry->materials.push_back(material);
            auto scene = helpers::sceneWith(geometry);
            scene.rootNode().addChild(directionalLightFrom(from));
            return linearOf(centre(helpers::renderOnThread(scene, helpers::frontFrame(32, 32, 4))).red());
        };
        const float above = brightness({0, 1, 1});
        const float below = brightness({0, -1, 1});
        // Diffuse 0.5 × n·l, give or take the rough specular lobe.
        EXPECT_NEAR(above, 0.5f * 0.99f, 0.08f);
        EXPECT_NEAR(below, 0.5f * 0.14f, 0.05f);
    }
}

TEST(RenderMaterial, AlphaModesOpaqueMaskAndBlend)
{
    // A white unlit quad whose texture's left half has alpha 0.2 and right half 0.8, in front
    // of a red quad. Expected (alpha, red shows through) per half:
    //   OPAQUE  both halves fully covered by white, the texture's alpha ignored
    //   MASK    left dropped (0.2 < 0.5): the red quad shows; right drawn solid white
    //   BLEND   the red behind blends in by 1 − alpha
    QImage picture(4, 4, QImage::Format_RGBA8888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixelColor(x, y, QColor(255, 255, 255, x < 2 ? 51 : 204));
    const auto texture = scene::MaterialImage::fromImage(picture, QStringLiteral("halves.png"));
    enum class Mode { opaque, mask, blend };
    for (Mode mode : {Mode::opaque, Mode::mask, Mode::blend}) {
        SCOPED_TRACE(int(mode));
        auto front = makeProbeQuad();
        auto material = std::make_shared<Material>();
        material->lightingModel = Material::LightingModel::constant;
        material->diffuse.contents = texture;
        if (mode == Mode::opaque)
            material->blendMode = Material::BlendMode::replace;
        if (mode == Mode::mask)
            material->alphaCutoff = 0.5f;
        front->materials.push_back(material);
        auto scene = helpers::sceneWith(front);
        // The red quad comes later in scene order, so only depth keeps it behind.
        auto back = makeProbeQuad();
        back->materials.push_back(helpers::makeMaterial({1, 0, 0, 1}));
        back->materials.front()->lightingModel = Material::LightingModel::constant;
        auto backNode = scene::Node::make();
        backNode->geometry = back;
        backNode->transform.translate(0, 0, -0.5f);
        backNode->transform.scale(2.0f);
        scene.rootNode().addChild(backNode);
        const QImage image = helpers::renderOnThread(scene, helpers::frontFrame(48, 48, 4));
        helpers::saveTestOutput(image, QStringLiteral("alpha-mode-%1").arg(int(mode)));
        const QColor left = image.pixelColor(18, 24);
        const QColor right = image.pixelColor(30, 24);
        EXPECT_EQ(left.alpha(), 255);
        EXPECT_EQ(right.alpha(), 255);
        switch (mode) {
        case Mode::opaque:
            EXPECT_EQ(left, QColor(Qt::white));
            EXPECT_EQ(right, QColor(Qt::white));
            break;
        case Mode::mask:
            EXPECT_EQ(left, QColor(Qt::red));
            EXPECT_EQ(right, QColor(Qt::white));
            break;
        case Mode::blend:
            // Linear blend of white over red: green = 0.2 and 0.8 of white, then encoded.
            EXPECT_NEAR(left.green(), std::lround(255 * Color::linearToSrgb(0.2f)), 3);
            EXPECT_NEAR(right.green(), std::lround(255 * Color::linearToSrgb(0.8f)), 3);
            break;
        }
    }
}

TEST(RenderMaterial, UnlitStaysUnshadedInTheTexturedLookAndClayIgnoresVertexColours)
{
    // An unlit quad of sRGB (128, 64, 191) lit from a grazing angle: unshaded, it shows its
    // colour exactly. The same quad with red vertex colours in the clay look shows clay grey.
    auto geometry = makeProbeQuad();
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::color,
                                                           {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, 3));
    auto material = helpers::makeMaterial({0.5f, 0.25f, 0.75f, 1});
    material->lightingModel = Material::LightingModel::constant;
    geometry->materials.push_back(material);
    auto scene = helpers::sceneWith(geometry);
    scene.rootNode().addChild(directionalLightFrom({1, 0, 0.2f}));
    geometry->sources.pop_back(); // vertex colours only for the clay case below
    render::LookMaterial::apply(render::PreviewMode::textured, scene, Color::white(), 1.0);
    const QColor unlit = centre(helpers::renderOnThread(scene, helpers::frontFrame(32, 32, 4)));
    EXPECT_NEAR(unlit.red(), 128, 1);
    EXPECT_NEAR(unlit.green(), 64, 1);
    EXPECT_NEAR(unlit.blue(), 191, 1);

    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::color,
                                                           {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, 3));
    render::LookMaterial::apply(render::PreviewMode::clay, scene, Color::white(), 1.0);
    const QColor clay = centre(helpers::renderOnThread(scene, helpers::frontFrame(32, 32, 4)));
    EXPECT_GT(clay.green(), 20) << "red vertex colours would leave green at 0";
    EXPECT_NEAR(clay.red(), clay.green(), 12);
}

} // namespace
