/*
 * Feeds the reader files that are damaged, unusual or compressed, and checks that it either gives
 * the right triangles or fails with a sentence that explains why. Most cases start from one square
 * in a one-node scene, whose JSON is then edited while the binary data stays as it was, so the two
 * disagree in a known way. Where damage is the point, the intact file or a valid value is usually
 * read as well, to show that the damage causes the failure. The compression tests take their data
 * from the Draco library and the gltfpack tool rather than from bytes written by hand.
 */
#include "GltfFixture.h"
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "scene/GltfReader.h"

#include <QProcess>
#include <QStandardPaths>

#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;
using st::FixturePrimitive;
using st::GltfFixture;

namespace {

using Semantic = GeometrySource::Semantic;

// A square of four corners, drawn in whatever primitive mode a case needs.
//
//   3 ---- 2
//   |      |
//   0 ---- 1
FixturePrimitive square(std::vector<std::uint32_t> indices, int mode = 4)
{
    // Mode 4 is glTF's plain triangle list, 5 a strip and 6 a fan. There are four vertices
    // whatever the indices say, so any index from 4 up is out of range.
    FixturePrimitive p;
    p.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    p.indices = std::move(indices);
    p.mode = mode;
    return p;
}

// Calls with the same name write over the same file, and the file is read before the call returns,
// so a loop can reuse one folder.
sculptory::core::Result<Scene> readGlb(const st::TempDir& dir, const GltfFixture& fixture, const char* name = "model.glb")
{
    return GltfReader::read(dir.writeFile(QString::fromLatin1(name), fixture.glb()));
}

// Gives the smallest scene that opens: one node holding one mesh with these primitives in order.
GltfFixture sceneOf(const std::vector<FixturePrimitive>& primitives)
{
    GltfFixture fixture;
    fixture.addScene({fixture.addNode("model", fixture.addMesh(primitives))});
    return fixture;
}

} // namespace

TEST(GltfReaderRobustness, AnImageViewPastItsBufferFailsInsteadOfCopyingBeyondIt)
{
    st::TempDir dir;
    GltfFixture fixture = sceneOf({square({0, 1, 2})});
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    // Added last so that its view is the last in the list. No material here uses the image, yet
    // its bad view must still fail the read.
    fixture.addImage(image);
    ASSERT_TRUE(readGlb(dir, fixture).ok());
    // The image's view (the last one) runs 64 bytes, then 1 MiB, past the end of the buffer.
    for (int overrun : {64, 1 << 20}) {
        SCOPED_TRACE(overrun);
        // A fresh copy for each round; otherwise the second overrun would be added to the first.
        GltfFixture broken = fixture;
        auto& view = broken.json()["bufferViews"].back();
        view["byteLength"] = view["byteLength"].get<int>() + overrun;
        auto result = readGlb(dir, broken);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("image lies outside")))
            << result.error().explanation().toStdString();
    }
}

TEST(GltfReaderRobustness, AccessorsAndViewsPastTheirDataFailCleanly)
{
    st::TempDir dir;
    GltfFixture fixture = sceneOf({square({0, 1, 2, 0, 2, 3})});
    ASSERT_TRUE(readGlb(dir, fixture).ok());
    // The indices are looked up through the JSON rather than assumed, so the cases don't depend on
    // the order in which the fixture writes its accessors and views.
    const int positions = fixture.json()["meshes"][0]["primitives"][0]["attributes"]["POSITION"].get<int>();
    const int indices = fixture.json()["meshes"][0]["primitives"][0]["indices"].get<int>();
    const int positionView = fixture.json()["accessors"][positions]["bufferView"].get<int>();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> damage;
    };
    // The four packed positions take 48 bytes. An offset of 0xFFFFFFFFFFFFFFF0 is 16 short of
    // 2^64, so adding 48 in 64 bits wraps round to 32, which looks in range unless the check
    // avoids the sum. A stride of 252 needs 3 * 252 + 12 = 768 bytes. The lambdas hold the indices
    // above by reference, so they must run within this test.
    const std::vector<Case> cases = {
        {"positions counted past their view", [&](nlohmann::json& j) { j["accessors"][positions]["count"] = 5000; }},
        {"indices counted past their view", [&](nlohmann::json& j) { j["accessors"][indices]["count"] = 5000; }},
        {"accessor offset past its view", [&](nlohmann::json& j) { j["accessors"][positions]["byteOffset"] = 4096; }},
        {"accessor offset that wraps around", [&](nlohmann::json& j) { j["accessors"][positions]["byteOffset"] = 0xFFFFFFFFFFFFFFF0ull; }},
        {"stride that runs past the view", [&](nlohmann::json& j) { j["bufferViews"][positionView]["byteStride"] = 252; }},
        {"view longer than its buffer", [&](nlohmann::json& j) { j["bufferViews"][positionView]["byteLength"] = 1 << 20; }},
        {"view starting past its buffer", [&](nlohmann::json& j) { j["bufferViews"][positionView]["byteOffset"] = 1 << 20; }},
        {"view of a buffer that does not exist", [&](nlohmann::json& j) { j["bufferViews"][positionView]["buffer"] = 7; }},
        {"accessor of a view that does not exist", [&](nlohmann::json& j) { j["accessors"][positions]["bufferView"] = 99; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GltfFixture broken = fixture;
        c.damage(broken.json());
        auto result = readGlb(dir, broken);
        ASSERT_FALSE(result.ok());
        // Which check catches the damage differs from case to case, so the test asks for some
        // explanation and not for its wording.
        EXPECT_FALSE(result.error().explanation().isEmpty());
    }
}

TEST(GltfReaderRobustness, StripsAndFansBecomeTrianglesAndBadIndicesDropOnlyTheirTriangle)
{
    st::TempDir dir;
    struct Case {
        const char* name;
        FixturePrimitive primitive;
        std::vector<std::uint32_t> triangles;
    };
    const float inf = std::numeric_limits<float>::infinity();
    FixturePrimitive withInfinity = square({0, 1, 2, 0, 2, 3});
    // Element 9 is the x of corner 3. Triangle 0 2 3 uses that corner and is dropped, while 0 1 2
    // stays.
    withInfinity.positions[3 * 3] = inf; // corner 3 has no finite position
    // The strip 0 1 3 2 holds the triangles 0 1 3 and 1 3 2. The second runs clockwise, so its
    // first two corners are swapped to 3 1 2 and both face the same way. With index 9 in last
    // place the second triangle would be 1 3 9 and is dropped, leaving the first.
    const std::vector<Case> cases = {
        {"strip: every other triangle turned back", square({0, 1, 3, 2}, 5), {0, 1, 3, 3, 1, 2}},
        {"fan around the first corner", square({0, 1, 2, 3}, 6), {0, 1, 2, 0, 2, 3}},
        {"index 7 of four vertices", square({0, 1, 2, 0, 2, 7}), {0, 1, 2}},
        {"strip with an index out of range", square({0, 1, 3, 9}, 5), {0, 1, 3}},
        {"a corner at infinity", withInfinity, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = readGlb(dir, sceneOf({c.primitive}));
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        // This is a plain pointer that owns nothing, so `result` must stay alive while it is used.
        const Geometry* geometry = firstGeometry(*result);
        ASSERT_TRUE(geometry);
        ASSERT_EQ(geometry->elements.size(), 1u);
        // Whatever mode the file used, the geometry holds a plain triangle list.
        EXPECT_EQ(geometry->elements[0].primitiveType, GeometryElement::PrimitiveType::triangles);
        EXPECT_EQ(trianglesOf(*geometry), c.triangles);
    }
}

TEST(GltfReaderRobustness, ExtensionNumbersBeyondAnIntAreNotConverted)
{
    // Read as ints only within their range: 4.19e9 or 1e300 as a light's index names no light.
    st::TempDir dir;
    // 4.19e9 is above the largest int, 2,147,483,647, but would still fit an unsigned 32-bit
    // number; -1e300 fits no integer type. In C++, converting a double to an int that can't hold
    // it is undefined, so the range must be tested first. 0.0 is the control: it is stored as a
    // floating-point number too, and must still name light 0.
    for (const double index : {4.19e9, -1e300, 0.0}) {
        SCOPED_TRACE(index);
        GltfFixture fixture;
        const int mesh = fixture.addMesh({square({0, 1, 2})});
        fixture.addScene({fixture.addNode("lit", mesh, {{"extensions", {{"KHR_lights_punctual", {{"light", index}}}}}})});
        fixture.json()["extensionsUsed"] = {"KHR_lights_punctual"};
        fixture.json()["extensions"]["KHR_lights_punctual"]["lights"] = {{{"type", "point"}, {"intensity", 2.0}}};
        const auto scene = readGlb(dir, fixture);
        // A bad light index costs the light and not the file, so the mesh still opens.
        ASSERT_TRUE(scene.ok()) << scene.error().explanation().toStdString();
        bool lit = false;
        // The whole tree is searched, so the check holds whichever node the reader hangs the light
        // on.
        scene->rootNode().forEach([&lit](const Node& node) { lit = lit || node.light != nullptr; });
        EXPECT_EQ(lit, index == 0.0);
    }
}

TEST(GltfReaderRobustness, AFileWhoseOnlyContentIsUnreadableSaysWhy)
{
    st::TempDir dir;
    GltfFixture outside = sceneOf({square({0, 1, 2})});
    outside.json()["accessors"][0]["count"] = 1000; // positions run past their view
    auto result = readGlb(dir, outside);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("positions of a mesh lie outside")))
        << result.error().explanation().toStdString();

    // None of these indices exists among four vertices, so the mesh loses its one triangle.
    // Dropping some triangles is tolerated in the strip and fan test, but with nothing left the
    // read must fail and say why.
    auto allOut = readGlb(dir, sceneOf({square({5, 6, 7})}));
    ASSERT_FALSE(allOut.ok());
    EXPECT_TRUE(allOut.error().explanation().contains(QStringLiteral("doesn't exist"))) << allOut.error().explanation().toStdString();
}

TEST(GltfReaderRobustness, GltfOneFilesSayWhatTheyAreAndErrorsNameNoInternals)
{
    st::TempDir dir;
    // In glTF 1.0 `meshes` and `buffers` are objects keyed by name, where version 2 has arrays.
    // The version has to be recognised before that difference turns into some vaguer error.
    const QByteArray oldJson = R"({"asset": {"version": "1.0"}, "meshes": {"box": {"primitives": []}},
                                   "buffers": {"b": {"uri": "box.bin", "byteLength": 10}}})";
    // A version 1 binary header is five 4-byte fields: the magic, version 1, the total length 20 +
    // 2 = 22, the content length 2 and the content format 0 for JSON. The content is an empty
    // object, so the header is the one place that tells the version.
    QByteArray oldGlb("glTF");
    append(oldGlb, std::uint32_t(1));
    append(oldGlb, std::uint32_t(20 + 2));
    append(oldGlb, std::uint32_t(2));
    append(oldGlb, std::uint32_t(0));
    oldGlb += "{}";
    for (const auto& [name, bytes] : {std::pair{"old.gltf", oldJson}, std::pair{"old.glb", oldGlb}}) {
        SCOPED_TRACE(name);
        auto result = GltfReader::read(dir.writeFile(QString::fromLatin1(name), bytes));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("glTF 1.0"))) << result.error().explanation().toStdString();
    }

    GltfFixture missing = sceneOf({square({0, 1, 2})});
    dir.makeDir(QStringLiteral("model"));
    auto noBuffer = GltfReader::read(dir.writeFile(QStringLiteral("model/m.gltf"), missing.gltf("../elsewhere/m.bin")));
    ASSERT_FALSE(noBuffer.ok());
    // The sentence must say that something is missing, yet show neither the temporary folder's
    // path nor the folder named in the buffer's uri.
    const QString why = noBuffer.error().explanation();
    EXPECT_TRUE(why.contains(QStringLiteral("missing"))) << why.toStdString();
    EXPECT_FALSE(why.contains(dir.path()));
    EXPECT_FALSE(why.contains(QStringLiteral("elsewhere")));
}

TEST(GltfReaderRobustness, DecodesDracoCompressedMeshes)
{
    // The unit cube's twelve triangles, compressed by the Draco library itself.
    const FixturePrimitive cube = st::unitCube();
    // Draco's builder needs this order: the face count, then the attribute, then the values of
    // each face, then Finalize.
    draco::TriangleSoupMeshBuilder soup;
    soup.Start(int(cube.indices.size() / 3));
    const int position = soup.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    // Each face looks up its corners twice: `indices` gives a vertex number, and three times that
    // number is where its x starts in `positions`. Vertex 5, for example, starts at element 15.
    for (std::size_t f = 0; f < cube.indices.size() / 3; ++f)
        soup.SetAttributeValuesForFace(position, draco::FaceIndex(std::uint32_t(f)), &cube.positions[3 * cube.indices[3 * f]],
                                       &cube.positions[3 * cube.indices[3 * f + 1]], &cube.positions[3 * cube.indices[3 * f + 2]]);
    std::unique_ptr<draco::Mesh> mesh = soup.Finalize();
    ASSERT_TRUE(mesh);
    draco::Encoder encoder;
    // With 14 bits over a side of length 1, positions lie about 0.00006 apart, well within the
    // 1e-3 allowed for the bounds below.
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 14);
    draco::EncoderBuffer encoded;
    ASSERT_TRUE(encoder.EncodeMeshToBuffer(*mesh, &encoded).ok());

    GltfFixture fixture;
    const int view = fixture.addBytes(QByteArray(encoded.data(), qsizetype(encoded.size())));
    auto& json = fixture.json();
    // These accessors name no buffer view, so the vertex data can come from the Draco bytes alone.
    // They are the first two in the file, which is why the primitive refers to them as 0 and 1.
    // The vertex count is taken from the built mesh because Draco may merge equal corners.
    json["accessors"].push_back({{"componentType", 5126}, {"count", mesh->num_points()}, {"type", "VEC3"}});
    json["accessors"].push_back({{"componentType", 5125}, {"count", 36}, {"type", "SCALAR"}});
    nlohmann::json primitive{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"mode", 4}};
    // The extension ties POSITION to Draco's own unique id for the attribute, which is not an
    // accessor index.
    primitive["extensions"]["KHR_draco_mesh_compression"] = {
        {"bufferView", view}, {"attributes", {{"POSITION", mesh->attribute(position)->unique_id()}}}};
    json["meshes"].push_back({{"primitives", {primitive}}});
    json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    fixture.addScene({fixture.addNode("cube", 0)});

    st::TempDir dir;
    auto result = readGlb(dir, fixture, "draco.glb");
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    EXPECT_EQ(triangleCount(*result), 12);
    const auto bounds = result->boundingBox();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->min.x(), -0.5f, 1e-3);
    EXPECT_NEAR(bounds->max.y(), 0.5f, 1e-3);

    // Damaged compressed bytes fail with a sentence that names Draco.
    GltfFixture damaged = fixture;
    // The view still lies inside its buffer, so range checks pass and the decoder itself has to
    // fail: six bytes are too few for a Draco header.
    damaged.json()["bufferViews"][view]["byteLength"] = 6;
    auto broken = readGlb(dir, damaged, "damaged.glb");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().explanation().contains(QStringLiteral("Draco"))) << broken.error().explanation().toStdString();
}

TEST(GltfReaderRobustness, DecodesMeshoptCompressionAsGltfpackWritesIt)
{
    const QString gltfpack = QStandardPaths::findExecutable(QStringLiteral("gltfpack"));
    // A machine without the tool skips the test rather than failing it.
    if (gltfpack.isEmpty())
        GTEST_SKIP() << "gltfpack is not installed (scripts/setup installs it)";
    st::TempDir dir;
    FixturePrimitive cube = st::unitCube();
    // The cube is centred on the origin, so a corner's position also points outwards and can stand
    // as its normal. The lengths are not 1; what counts is that the file has a second vertex
    // attribute to compress.
    cube.normals.assign(cube.positions.begin(), cube.positions.end());
    const QString source = dir.writeFile(QStringLiteral("cube.glb"), sceneOf({cube}).glb());
    // -cc asks gltfpack for stronger compression than -c, and the reader must decode both.
    for (const QStringList& options : {QStringList{QStringLiteral("-c")}, QStringList{QStringLiteral("-cc")}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const QString packed = dir.filePath(QStringLiteral("packed.glb"));
        QProcess process;
        process.start(gltfpack, QStringList{QStringLiteral("-i"), source, QStringLiteral("-o"), packed} + options);
        // Also false if the program can't start or takes more than 20 seconds.
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Proves that the file really is compressed; without this the test could pass on plain
        // buffers.
        ASSERT_TRUE(st::readFile(packed).contains("EXT_meshopt_compression"));
        auto result = GltfReader::read(packed);
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        EXPECT_EQ(triangleCount(*result), 12);
        const auto bounds = result->boundingBox();
        ASSERT_TRUE(bounds);
        // gltfpack also stores positions as integers and puts the scale back in a node's
        // transform, so the bounds come out right only if both the decoding and that transform are
        // applied.
        EXPECT_NEAR(bounds->min.x(), -0.5f, 1e-3);
        EXPECT_NEAR(bounds->max.z(), 0.5f, 1e-3);
    }
}
