/*
 * Builds small glTF and GLB files in memory, writes them to a temporary folder, reads them back
 * and compares the scene with the numbers that went in. A fixture is filled from the bottom up,
 * materials and meshes first, then the nodes that place them, then the scene that lists the nodes,
 * because each step hands back the index the next one takes. The refusal tests start from content
 * that is otherwise readable, so a failed read points at the one thing that was changed.
 */
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include "scene/GltfReader.h"
#include "scene/SceneReader.h"

#include <QColor>

#include <gtest/gtest.h>

namespace st = sculptory::testing;
using namespace sculptory::scene;
using sculptory::core::AppError;
using st::FixtureMaterial;
using st::FixturePrimitive;
using st::GltfFixture;

namespace {

// One triangle in the z = 0 plane.
FixturePrimitive triangle(float x = 0.0f)
{
    // The corners run counter-clockwise seen from +z, which agrees with the (0, 0, 1) normals a
    // test adds later. `x` shifts the whole triangle and leaves its size alone.
    FixturePrimitive p;
    p.positions = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
    p.indices = {0, 1, 2};
    return p;
}

// Flattens one source of a geometry into plain floats; `set` picks among several with the same
// semantic, such as the two UV sets. A source that is absent, or that can't be given with this
// many components, comes back as an empty list, so the caller's comparison fails instead of the
// lookup running out of range.
std::vector<float> floats(const Geometry& geometry, GeometrySource::Semantic semantic, int components, int set = 0)
{
    const auto sources = geometry.sourcesWith(semantic);
    if (std::size_t(set) >= sources.size())
        return {};
    return sources[set]->floatVectors(components).value_or(std::vector<float>{});
}

// A failed read is recorded with its explanation and an empty scene is returned. It uses EXPECT
// because a gtest ASSERT can't return from a function that has a value to give back. The calling
// test therefore carries on after a failure.
Scene readOk(const QString& path)
{
    auto result = GltfReader::read(path);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().explanation().toStdString());
    if (!result.ok())
        return Scene();
    return std::move(result).value();
}

} // namespace

TEST(GltfReader, BuildsTheDefaultSceneOrFailsWhenItIsMissing)
{
    struct Case {
        const char* name;
        int scenes;
        std::optional<int> sceneValue;
        std::optional<QString> expectedRootName; // none: the read fails
    };
    const Case cases[] = {
        {"no scene value gives the first scene", 2, std::nullopt, QStringLiteral("first")},
        {"scene 1 of two gives the second", 2, 1, QStringLiteral("second")},
        {"scene value out of range fails", 2, 5, std::nullopt},
        {"no scenes array fails", 0, std::nullopt, std::nullopt},
    };
    st::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GltfFixture fixture;
        // Both nodes and their mesh are made in every case, so the case without a scenes array
        // fails for that reason and not for want of content.
        const int mesh = fixture.addMesh({triangle()});
        const int first = fixture.addNode("first", mesh);
        const int second = fixture.addNode("second", mesh);
        // Scene 0 holds "first" and scene 1 holds "second", so the name of the root's one child
        // tells which scene was built.
        if (c.scenes > 0) {
            fixture.addScene({first});
            fixture.addScene({second});
        }
        if (c.sceneValue)
            fixture.setDefaultScene(*c.sceneValue);
        const QString path = dir.writeFile(QStringLiteral("scenes.glb"), fixture.glb());
        auto result = GltfReader::read(path);
        // This has to stop the test on a mismatch: the branches below take the value or the error,
        // and each exists in just one of the two outcomes.
        ASSERT_EQ(result.ok(), c.expectedRootName.has_value());
        if (c.expectedRootName) {
            ASSERT_EQ(result->rootNode().children().size(), 1u);
            EXPECT_EQ(result->rootNode().children()[0]->name, *c.expectedRootName);
        } else {
            EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("scenes.glb")));
        }
    }
}

TEST(GltfReader, ReadsVertexDataIndexWidthsAndMaterials)
{
    GltfFixture fixture;
    // Four by two rather than square, so pixel (3, 1), checked below, is the far corner and exists
    // only if width and height were kept in order.
    QImage texture(4, 2, QImage::Format_RGBA8888);
    texture.fill(QColor(10, 20, 30));
    const int image = fixture.addImage(texture, "albedo.png");
    // Has both a texture and a colour factor, which the reader must keep apart: the image becomes
    // the diffuse contents and the factor goes to `multiply`.
    FixtureMaterial textured;
    textured.baseColorTexture = image;
    textured.metallicFactor = 0.25;
    textured.roughnessFactor = 0.5;
    textured.baseColorFactor = {0.5, 1, 1, 1};
    FixtureMaterial plain;
    plain.baseColorFactor = {1, 0, 0, 0.5};
    plain.alphaMode = "BLEND";
    plain.doubleSided = true;
    const int texturedIndex = fixture.addMaterial(textured);
    const int plainIndex = fixture.addMaterial(plain);

    FixturePrimitive p = triangle();
    p.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    p.uv0 = {0, 0, 1, 0, 0, 1};
    // Differs from the first UV set at every corner, so mixing up the two sets shows.
    p.uv1 = {0.5f, 0.5f, 0.25f, 0.75f, 1, 1};
    // Mid-range values: glTF colours are linear already, so any colour-space conversion shows.
    p.colors = {0.5f, 0.25f, 0.75f, 1, 0.2f, 0.6f, 0.4f, 1, 0.3f, 0.7f, 0.1f, 0.5f};
    p.colorsAsBytes = true;
    p.indexBytes = 2;
    p.material = texturedIndex;
    FixturePrimitive second = p; // shares no accessors, so it becomes a second geometry
    second.indexBytes = 1;
    second.material = plainIndex;
    const int mesh = fixture.addMesh({p, second});
    fixture.addScene({fixture.addNode("model", mesh)});
    st::TempDir dir;
    const Scene scene = readOk(dir.writeFile(QStringLiteral("model.glb"), fixture.glb()));

    const Node& model = *scene.rootNode().children().at(0);
    // Each primitive of the mesh becomes a child node with its own geometry, in file order.
    ASSERT_EQ(model.children().size(), 2u);
    const Geometry& geometry = *model.children()[0]->geometry;
    EXPECT_EQ(floats(geometry, GeometrySource::Semantic::vertex, 3), p.positions);
    EXPECT_EQ(floats(geometry, GeometrySource::Semantic::normal, 3), p.normals);
    EXPECT_EQ(floats(geometry, GeometrySource::Semantic::texcoord, 2, 0), p.uv0);
    EXPECT_EQ(floats(geometry, GeometrySource::Semantic::texcoord, 2, 1), p.uv1);
    const auto colors = floats(geometry, GeometrySource::Semantic::color, 4);
    ASSERT_EQ(colors.size(), 12u);
    // Stored as bytes, 0.5 is 127.5 and must round to 127 or 128, so a value can come back up to
    // 0.5 / 255 off. The limit of 0.6 / 255 leaves a little room for float error.
    for (std::size_t i = 0; i < colors.size(); ++i)
        EXPECT_NEAR(colors[i], p.colors[i], 0.6 / 255) << i; // byte rounding only
    ASSERT_EQ(geometry.elements.size(), 1u);
    EXPECT_EQ(geometry.elements[0].bytesPerIndex, 2);
    EXPECT_EQ(model.children()[1]->geometry->elements[0].bytesPerIndex, 1);
    EXPECT_EQ(geometry.elements[0].indices(), (std::vector<std::uint32_t>{0, 1, 2}));

    const Material& material = *geometry.materials.at(0);
    ASSERT_TRUE(material.diffuse.isImage());
    EXPECT_EQ(material.diffuse.image()->name(), QStringLiteral("albedo.png"));
    EXPECT_EQ(material.diffuse.image()->image().pixelColor(3, 1), QColor(10, 20, 30));
    EXPECT_EQ(material.diffuse.wrapS, MaterialProperty::WrapMode::repeat);
    ASSERT_TRUE(material.multiply.color());
    // Unlike vertex colours, material factors are converted from linear to sRGB: 0.5 comes back as
    // about 0.735.
    EXPECT_NEAR(material.multiply.color()->r, Color::linearToSrgb(0.5f), 1e-6);
    EXPECT_FLOAT_EQ(*material.metalness.number(), 0.25f);
    EXPECT_FLOAT_EQ(*material.roughness.number(), 0.5f);
    EXPECT_EQ(material.blendMode, Material::BlendMode::replace);

    const Material& red = *model.children()[1]->geometry->materials.at(0);
    ASSERT_TRUE(red.diffuse.color());
    // Exact equality works here because 0 and 1 are the same in linear and sRGB, and alpha is not
    // converted.
    EXPECT_EQ(*red.diffuse.color(), (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(red.blendMode, Material::BlendMode::alpha);
    EXPECT_TRUE(red.doubleSided);
}

TEST(GltfReader, PlacesNodesWithTheirTransformsAndSharesMeshes)
{
    GltfFixture fixture;
    const int mesh = fixture.addMesh({triangle()});
    // Added before its parent, whose `children` list needs this index.
    const int child = fixture.addNode("child", mesh, {{"translation", {0, 0, 5}}});
    const int moved = fixture.addNode("moved", mesh, {{"translation", {1, 2, 3}}, {"scale", {2, 2, 2}}, {"children", {child}}});
    // A quarter turn about z as a column-major matrix, then a shift by 10 along x.
    const int matrix = fixture.addNode("matrix", mesh, {{"matrix", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}}});
    // The child is left out of the roots; it is reached through "moved".
    fixture.addScene({moved, matrix});
    st::TempDir dir;
    const Scene scene = readOk(dir.writeFile(QStringLiteral("nodes.glb"), fixture.glb()));

    const NodePtr movedNode = scene.rootNode().childNode(QStringLiteral("moved"));
    const NodePtr childNode = scene.rootNode().childNode(QStringLiteral("child"));
    const NodePtr matrixNode = scene.rootNode().childNode(QStringLiteral("matrix"));
    ASSERT_TRUE(movedNode && childNode && matrixNode);
    EXPECT_EQ(childNode->parent(), movedNode.get());
    EXPECT_EQ(movedNode->geometry, matrixNode->geometry); // one mesh, one geometry
    // Scale comes before translation: (1, 0, 0) doubles to (2, 0, 0), then moves to (3, 2, 3). The
    // other order would give (4, 4, 6).
    EXPECT_EQ(movedNode->transform.map(QVector3D(1, 0, 0)), QVector3D(3, 2, 3));
    // The child's own shift gives (0, 0, 5); the parent doubles it to (0, 0, 10) and moves it to
    // (1, 2, 13).
    EXPECT_EQ(childNode->worldTransform().map(QVector3D(0, 0, 0)), QVector3D(1, 2, 13));
    // The first four numbers are the image of the x axis, (0, 1, 0), and the shift adds 10 along
    // x.
    EXPECT_TRUE(qFuzzyCompare(matrixNode->transform.map(QVector3D(1, 0, 0)), QVector3D(10, 1, 0)));
}

TEST(GltfReader, ResolvesBuffersOnlyInsideTheModelFolder)
{
    GltfFixture fixture;
    fixture.addScene({fixture.addNode("model", fixture.addMesh({triangle()}))});
    st::TempDir dir;
    // A real, complete buffer lies outside the folder, so the refusals below come from where it is
    // and not from a missing file.
    dir.writeFile(QStringLiteral("outside.bin"), fixture.binary());
    dir.writeFile(QStringLiteral("model/data/inside.bin"), fixture.binary());

    const QString inside = dir.writeFile(QStringLiteral("model/inside.gltf"), fixture.gltf("data/inside.bin"));
    EXPECT_TRUE(GltfReader::read(inside).ok());
    EXPECT_TRUE(SceneReader::read(inside).ok()); // ".gltf" goes to the glTF reader

    // The same outside file, named once by climbing up and once by its absolute path.
    for (const std::string& uri : {std::string("../outside.bin"), (dir.path() + "/outside.bin").toStdString()}) {
        SCOPED_TRACE(uri);
        const QString path = dir.writeFile(QStringLiteral("model/escape.gltf"), fixture.gltf(uri));
        EXPECT_FALSE(GltfReader::read(path).ok());
    }

    // A link inside the folder that leads out of it reads as missing, too.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.bin")), dir.filePath(QStringLiteral("model/link.bin"))));
    EXPECT_FALSE(GltfReader::read(dir.writeFile(QStringLiteral("model/link.gltf"), fixture.gltf("link.bin"))).ok());
}

TEST(GltfReader, DamagedFilesFailWithoutCrashing)
{
    GltfFixture fixture;
    FixturePrimitive p = triangle();
    p.uv0 = {0, 0, 1, 0, 0, 1};
    fixture.addScene({fixture.addNode("model", fixture.addMesh({p}))});
    const QByteArray whole = fixture.glb();
    st::TempDir dir;
    // The uncut file must read first, or the failures below would prove nothing.
    ASSERT_TRUE(GltfReader::read(dir.writeFile(QStringLiteral("whole.glb"), whole)).ok());
    // Steps of 7 drift against the 4-byte alignment of GLB chunks: lengths 0, 7, 14 and 21 leave
    // 0, 3, 2 and 1 bytes over, so cuts fall at every place within a word. Length 0 is the empty
    // file.
    for (qsizetype length = 0; length < whole.size(); length += 7) {
        SCOPED_TRACE(length);
        auto result = GltfReader::read(dir.writeFile(QStringLiteral("cut.glb"), whole.left(length)));
        if (result.ok()) { // a cut inside the padding may still read; the mesh must then be whole
            EXPECT_EQ(result->rootNode().children().at(0)->geometry->vertexCount(), 3);
        }
    }
    EXPECT_FALSE(GltfReader::read(dir.writeFile(QStringLiteral("garbage.glb"), QByteArray(300, '\x5a'))).ok());

    // The geometry stays readable; listing an unsupported extension as required is enough to
    // refuse the file, and the message must name it.
    GltfFixture compressed = fixture;
    compressed.json()["extensionsRequired"] = {"KHR_texture_basisu"};
    auto needsBasis = GltfReader::read(dir.writeFile(QStringLiteral("basis.glb"), compressed.glb()));
    ASSERT_FALSE(needsBasis.ok());
    EXPECT_TRUE(needsBasis.error().explanation().contains(QStringLiteral("KHR_texture_basisu")));
    EXPECT_FALSE(GltfReader::read(dir.filePath(QStringLiteral("missing.glb"))).ok());
}
