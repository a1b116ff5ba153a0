/*
 * Checks how a scene becomes a BakedMesh: one flat list of world-space vertices with 8-bit
 * colours, and the triangle indices into it. The tests before the last build a small glTF model in
 * memory, write it as a GLB to a temporary folder and load it back, so reading and baking are
 * exercised together; the last builds a Scene by hand and calls bake directly. The expected
 * colours follow an order: a usable texture first, then vertex colours tinted by the material,
 * then the flat material colour, then grey. A fixture is assembled from the inside out, image,
 * material, mesh, node, scene, because each step needs the index returned by the one before.
 */
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include "mesh/BakedMesh.h"
#include "scene/Scene.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using sculptory::mesh::BakedMesh;
namespace st = sculptory::testing;
namespace scene = sculptory::scene;

namespace {

// Four texels in a row on two rows: the top row red, green, blue, white; the bottom row
// black, so a flipped v would show at once.
QImage strip()
{
    QImage image(4, 2, QImage::Format_RGBA8888);
    const QColor top[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255)};
    for (int x = 0; x < 4; ++x) {
        image.setPixelColor(x, 0, top[x]);
        image.setPixelColor(x, 1, QColor(0, 0, 0));
    }
    return image;
}

// One right triangle in the z = 0 plane, with its corner at the origin. The uv list holds two
// floats per vertex, so six in all; left empty, the primitive has no texture coordinates.
st::FixturePrimitive triangle(std::vector<float> uv = {})
{
    st::FixturePrimitive p;
    p.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    p.indices = {0, 1, 2};
    p.uv0 = std::move(uv);
    return p;
}

// A failed load is recorded as a test failure with its explanation and yields an empty mesh, so
// callers must check the vertex count before they index into it.
BakedMesh load(const st::TempDir& dir, const st::GltfFixture& fixture, const QString& name = QStringLiteral("model.glb"))
{
    auto result = BakedMesh::load(dir.writeFile(name, fixture.glb()));
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().explanation().toStdString());
    return result.ok() ? std::move(result).value() : BakedMesh{};
}

std::array<int, 3> rgb(const BakedMesh::Vertex& v)
{
    return {v.r, v.g, v.b};
}

} // namespace

TEST(BakedMesh, SamplesTheTexelUnderEachVertexFromTheTopRow)
{
    st::GltfFixture fixture;
    st::FixtureMaterial textured;
    textured.baseColorTexture = fixture.addImage(strip());
    // u picks the column; v = 0 is the top row; (1.25, -0.25) wraps to (0.25, 0.75).
    st::FixturePrimitive p = triangle({0.0f, 0.0f, 0.3f, 0.0f, 1.25f, -0.25f});
    p.material = fixture.addMaterial(textured);
    fixture.addScene({fixture.addNode("n", fixture.addMesh({p}))});
    st::TempDir dir;
    const BakedMesh mesh = load(dir, fixture);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(rgb(mesh.vertices[0]), (std::array<int, 3>{255, 0, 0}));
    // u = 0.3 over four texels is 1.2, so column 1, green.
    EXPECT_EQ(rgb(mesh.vertices[1]), (std::array<int, 3>{0, 255, 0}));
    // The wrapped v = 0.75 over two rows is 1.5, so row 1. Clamping instead of wrapping would have
    // landed on the white texel at the end of the top row.
    EXPECT_EQ(rgb(mesh.vertices[2]), (std::array<int, 3>{0, 0, 0})); // column 1 of the bottom row
}

TEST(BakedMesh, FallsBackToTheFlatColourThenToGrey)
{
    struct Case {
        const char* name;
        std::vector<double> factor; // empty: no material
        bool hugeTexture;
        std::array<int, 3> expected;
    };
    const Case cases[] = {
        {"pure red material", {1, 0, 0, 1}, false, {255, 0, 0}},
        {"no material", {}, false, {200, 200, 200}},
        {"texture of 16384 texels falls back to the colour", {0, 0, 1, 1}, true, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st::GltfFixture fixture;
        // The huge texture gets valid coordinates, so a blue result can't come from their absence.
        st::FixturePrimitive p = triangle(c.hugeTexture ? std::vector<float>{0, 0, 0, 0, 0, 0} : std::vector<float>{});
        if (!c.factor.empty()) {
            st::FixtureMaterial material;
            material.baseColorFactor = c.factor;
            if (c.hugeTexture) {
                QImage wide(16384, 1, QImage::Format_RGB32);
                // Green differs from the blue factor, so a vertex coloured from this image would
                // fail the comparison.
                wide.fill(Qt::green);
                material.baseColorTexture = fixture.addImage(wide);
                // A texture hides the factor as the base colour; make the geometry's second
                // material carry it as a plain colour.
                st::FixtureMaterial plain;
                plain.baseColorFactor = c.factor;
                // Added before the textured material so that it takes index 0, which the second
                // primitive names below.
                fixture.addMaterial(plain);
            }
            p.material = fixture.addMaterial(material);
        }
        st::FixturePrimitive second = p;
        if (c.hugeTexture)
            second.material = 0;
        const int mesh = fixture.addMesh(c.hugeTexture ? std::vector<st::FixturePrimitive>{p, second} : std::vector<st::FixturePrimitive>{p});
        if (c.hugeTexture) // both primitives on one geometry
            fixture.json()["meshes"][mesh]["primitives"][1]["attributes"] = fixture.json()["meshes"][mesh]["primitives"][0]["attributes"];
        fixture.addScene({fixture.addNode("n", mesh)});
        st::TempDir dir;
        const BakedMesh baked = load(dir, fixture);
        // Without this, an empty mesh would pass the loop below with nothing compared.
        ASSERT_FALSE(baked.vertices.empty());
        for (const auto& v : baked.vertices)
            EXPECT_EQ(rgb(v), c.expected);
    }
}

// A scan holds its colour per vertex (linear in the scene): each vertex keeps its own, in
// sRGB, tinted by a flat material colour; a texture still wins over both. The print and PLY
// writers take their colours from here.
TEST(BakedMesh, VertexColoursColourTheirVertices)
{
    struct Case {
        const char* name;
        std::vector<double> factor; // empty: no material
        bool textured;
        std::array<int, 3> first;
    };
    // The tint is multiplied in linear light and encoded afterwards: red 1 × 0.5 gives 187,
    // whereas halving the encoded 255 would give about 128.
    const Case cases[] = {
        {"no material", {}, false, {255, 0, 128}},
        {"white material", {1, 1, 1, 1}, false, {255, 0, 128}},
        {"a darker red material", {0.5, 1, 1, 1}, false, {187, 0, 128}}, // linear 0.5 is sRGB 187
        {"a texture wins", {1, 1, 1, 1}, true, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st::GltfFixture fixture;
        // With a texture, all three vertices sample the top left texel, pure red. The vertex
        // colour there has blue 128, so the blue channel tells which of the two was used.
        st::FixturePrimitive p = triangle(c.textured ? std::vector<float>{0, 0, 0, 0, 0, 0} : std::vector<float>{});
        p.colors = {1, 0, 0.2158605f, 1, 0, 1, 0, 1, 0, 0, 0, 1}; // linear 0.2158605 is sRGB 128
        if (!c.factor.empty()) {
            st::FixtureMaterial material;
            material.baseColorFactor = c.factor;
            if (c.textured)
                material.baseColorTexture = fixture.addImage(strip());
            p.material = fixture.addMaterial(material);
        }
        fixture.addScene({fixture.addNode("n", fixture.addMesh({p}))});
        st::TempDir dir;
        const BakedMesh baked = load(dir, fixture);
        ASSERT_EQ(baked.vertices.size(), 3u);
        EXPECT_EQ(rgb(baked.vertices[0]), c.first);
        // The third vertex is black and stays black under any tint, which shows that the first
        // vertex's colour isn't spread over the triangle. A textured triangle is red here too, so
        // it is left out.
        if (!c.textured) {
            EXPECT_EQ(rgb(baked.vertices[2]), (std::array<int, 3>{0, 0, 0}));
        }
    }
}

TEST(BakedMesh, TheFirstImageOfAnyMaterialTexturesTheWholeGeometry)
{
    st::GltfFixture fixture;
    st::FixtureMaterial red;
    red.baseColorFactor = {1, 0, 0, 1};
    st::FixtureMaterial textured;
    textured.baseColorTexture = fixture.addImage(strip());
    // u = 0.9 over four texels is 3.6, so column 3, white: neither the red factor nor another
    // texel of the strip gives that colour.
    st::FixturePrimitive first = triangle({0.9f, 0, 0.9f, 0, 0.9f, 0});
    first.material = fixture.addMaterial(red);
    st::FixturePrimitive second = first;
    second.material = fixture.addMaterial(textured);
    const int mesh = fixture.addMesh({first, second});
    // Both primitives now refer to the same vertex data and so form one geometry. The image
    // belongs only to the second material, yet it has to colour the vertices the red primitive
    // uses as well.
    fixture.json()["meshes"][mesh]["primitives"][1]["attributes"] = fixture.json()["meshes"][mesh]["primitives"][0]["attributes"];
    fixture.addScene({fixture.addNode("n", mesh)});
    st::TempDir dir;
    const BakedMesh baked = load(dir, fixture);
    EXPECT_EQ(baked.triangleCount(), 2u);
    for (const auto& v : baked.vertices)
        EXPECT_EQ(rgb(v), (std::array<int, 3>{255, 255, 255}));
}

TEST(BakedMesh, BakesEveryNodeInWorldSpaceAndSharedMeshesOncePerNode)
{
    st::GltfFixture fixture;
    const int mesh = fixture.addMesh({triangle()});
    // The inner node is added first because the outer one lists it by index as a child; the scene
    // itself names only the outer node.
    const int inner = fixture.addNode("inner", mesh, {{"translation", {0, 0, 1}}});
    const int outer = fixture.addNode("outer", mesh, {{"translation", {10, 0, 0}}, {"scale", {2, 2, 2}}, {"children", {inner}}});
    fixture.addScene({outer});
    st::TempDir dir;
    // The upper-case extension also checks that the file type is recognised whatever its case.
    const BakedMesh baked = load(dir, fixture, QStringLiteral("NODES.GLB"));
    ASSERT_EQ(baked.vertices.size(), 6u);
    // The parent's copy comes first, so the child's indices are shifted by the three vertices
    // before them.
    EXPECT_EQ(baked.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // outer: scaled by 2 then moved 10 along x; inner: moved 1 along z inside it.
    EXPECT_FLOAT_EQ(baked.vertices[1].x, 12.0f);
    // The child's move of 1 along z is doubled by its parent's scale, giving 2.
    EXPECT_FLOAT_EQ(baked.vertices[3].z, 2.0f);
    EXPECT_FLOAT_EQ(baked.vertices[4].x, 12.0f);
}

TEST(BakedMesh, SkipsWhatHasNoTrianglesAndFailsWhenNothingIsLeft)
{
    struct Case {
        const char* name;
        int mode;
        int indexBytes;
    };
    const Case cases[] = {{"lines", 1, 2}, {"points", 0, 2}, {"one-byte indices", 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st::GltfFixture fixture;
        st::FixturePrimitive p = triangle();
        p.mode = c.mode;
        p.indices = {0, 1, 2, 0};
        p.indexBytes = c.indexBytes;
        // Mode 4 is triangles in glTF. Trimming to three indices leaves one whole triangle, so the
        // one-byte index width is the only thing that sets this case apart.
        if (c.mode == 4)
            p.indices.resize(3);
        fixture.addScene({fixture.addNode("n", fixture.addMesh({p}))});
        st::TempDir dir;
        auto result = BakedMesh::load(dir.writeFile(QStringLiteral("m.glb"), fixture.glb()));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().explanation(), QStringLiteral("The model has no mesh to export."));
    }

    st::TempDir dir;
    // Unreadable content and an unknown extension must give the same error, distinct from the one
    // for a model that loads but has no triangles.
    for (const QString& name : {QStringLiteral("model.glb"), QStringLiteral("model.xyz")}) {
        auto unreadable = BakedMesh::load(dir.writeFile(name, "not a model"));
        ASSERT_FALSE(unreadable.ok());
        EXPECT_EQ(unreadable.error().explanation(), QStringLiteral("The model couldn't be loaded for export."));
        EXPECT_EQ(unreadable.error().title(), QStringLiteral("Export failed"));
    }
}

TEST(BakedMesh, DropsNonFinitePositionsAndElementsPointingPastTheVertices)
{
    // Made in code: the readers never build elements that point past their vertices.
    scene::Scene model;
    auto geometry = std::make_shared<scene::Geometry>();
    // Five vertices, of which the one at index 3 has a NaN x.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, std::nanf(""), 0, 0, 1, 1, 0};
    geometry->sources.push_back(scene::GeometrySource::fromFloats(scene::GeometrySource::Semantic::vertex, positions, 3));
    geometry->elements.push_back(scene::GeometryElement::triangles({0, 1, 2, 1, 3, 2, 1, 4, 2}));
    // Index 7 lies past the five vertices, so this element must add nothing.
    geometry->elements.push_back(scene::GeometryElement::triangles({0, 1, 7}));
    auto node = scene::Node::make();
    node->geometry = geometry;
    model.rootNode().addChild(node);

    auto result = BakedMesh::bake(model);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->vertices.size(), 4u);
    // Dropping vertex 3 moves vertex 4 down to 3, so the surviving triangle 1, 4, 2 becomes 1, 3,
    // 2. It looks like the dropped triangle of the input but points at the finite vertex (1, 1,
    // 0).
    EXPECT_EQ(result->indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    for (const auto& v : result->vertices)
        EXPECT_TRUE(std::isfinite(v.x));
}
