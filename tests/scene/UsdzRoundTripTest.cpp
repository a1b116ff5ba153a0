/*
 * Builds small glTF scenes in memory, loads them through GltfReader, writes them as USD packages
 * and checks what comes back. Some tests compare vertex data, materials and textures before and
 * after the trip, one walks the raw bytes of the package, and one lets the three.js loader count
 * the triangles. Others feed UsdzReader damaged, truncated or misnamed packages, which have to end
 * in an error, or a layer written by hand. The helpers that return a Scene give an empty one on
 * failure, so tests check mesh counts before they index. Files go to a temporary folder owned by
 * each test.
 */
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include "core/ZipWriter.h"
#include "scene/GltfReader.h"
#include "scene/SceneReader.h"
#include "scene/UsdzReader.h"
#include "scene/UsdzWriter.h"
#include "support/TestPaths.h"

#include <QColor>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace sculptory::scene;
namespace st = sculptory::testing;

namespace {

// Two triangles sharing an edge, with every attribute the package carries.
//
//   2---3
//   | \ |
//   0---1
st::FixturePrimitive quad()
{
    // The values are uneven on purpose of comparison: vertex 3 is raised to z = 0.25, the normal
    // of vertex 2 is tilted yet of unit length (0.36 + 0.64 = 1), and the two texture sets differ.
    // Swapped vertices or sets therefore show up.
    st::FixturePrimitive p;
    p.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.25f};
    p.normals = {0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1};
    p.uv0 = {0, 1, 1, 1, 0, 0, 1, 0};
    p.uv1 = {0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.25f, 0.125f, 1};
    p.colors = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.25f};
    p.indices = {0, 1, 2, 2, 1, 3};
    // Two bytes per index in the source; the round trip test expects four after reading the
    // package back.
    p.indexBytes = 2;
    return p;
}

QImage checker()
{
    // QImage's comparison also looks at the pixel format, so a texture read back has to be
    // converted to this one before it is compared.
    QImage image(4, 4, QImage::Format_RGBA8888);
    // With an even side length a flip along one axis swaps the colours: pixel (0, 0) is blue, (0,
    // 3) is red. A texture stored upside down is therefore noticed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, (x + y) % 2 ? QColor(250, 20, 20) : QColor(20, 20, 250));
    return image;
}

Scene loadGlb(const st::TempDir& dir, const st::GltfFixture& fixture)
{
    // The file name is fixed, so a second call with the same folder replaces the first file.
    auto loaded = GltfReader::read(dir.writeFile(QStringLiteral("source.glb"), fixture.glb()));
    // Not an ASSERT, since those return without a value and so work only in void functions. The
    // test goes on with the empty scene returned below.
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? std::move(loaded).value() : Scene();
}

Scene throughUsdz(const st::TempDir& dir, const Scene& scene)
{
    const QString path = dir.filePath(QStringLiteral("model.usdz"));
    const auto written = UsdzWriter::write(scene, path);
    EXPECT_TRUE(written.ok());
    // SceneReader gets only the path here, so the trip also covers its choice of reader for a
    // .usdz file.
    auto read = SceneReader::read(path);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().explanation().toStdString());
    return read.ok() ? std::move(read).value() : Scene();
}

std::vector<const Node*> meshNodes(const Scene& scene)
{
    // The pointers are valid only while the scene lives, so don't call this with a temporary.
    // Their order is that of forEach().
    std::vector<const Node*> nodes;
    scene.rootNode().forEach([&nodes](const Node& node) {
        if (node.geometry)
            nodes.push_back(&node);
    });
    return nodes;
}

// A difference in length ends only this helper; the calling test carries on. Two empty lists count
// as equal.
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1e-6f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

std::vector<float> sourceValues(const Geometry& g, GeometrySource::Semantic s, int components, int set = 0)
{
    // set picks among the sources of one semantic: 1 is the second set of texture coordinates. A
    // set that doesn't exist, or data that can't be given as floats, yields an empty list. A
    // negative set turns into a huge index and ends up there too.
    const auto sources = g.sourcesWith(s);
    return std::size_t(set) < sources.size() ? sources[std::size_t(set)]->floatVectors(components).value_or(std::vector<float>{})
                                             : std::vector<float>{};
}

} // namespace

TEST(UsdzRoundTrip, KeepsVertexDataMaterialsAndTextures)
{
    st::GltfFixture fixture;
    st::FixtureMaterial textured;
    textured.name = "painted";
    textured.baseColorTexture = fixture.addImage(checker(), "checker.png");
    // Texture and factor arrive in two slots, the image in diffuse and the factor in multiply, and
    // both are checked after the trip.
    textured.baseColorFactor = {0.5, 0.75, 1, 1};
    textured.metallicFactor = 0.2;
    textured.roughnessFactor = 0.6;
    textured.emissiveFactor = {0.1, 0.2, 0.3};
    textured.doubleSided = true;
    st::FixtureMaterial plain;
    plain.name = "plain";
    // Without a texture the factor itself is the diffuse colour, and its alpha of 0.5 has to
    // survive together with the blend mode.
    plain.baseColorFactor = {0.2, 0.4, 0.6, 0.5};
    plain.alphaMode = "BLEND";
    plain.metallicFactor = 1;
    plain.roughnessFactor = 0.3;
    st::FixturePrimitive first = quad();
    first.material = fixture.addMaterial(textured);
    st::FixturePrimitive second = quad();
    second.material = fixture.addMaterial(plain);
    const int mesh = fixture.addMesh({first}, "painted mesh");
    const int other = fixture.addMesh({second}, "plain mesh");
    // The child is added first because the parent's list of children needs its index.
    const int child = fixture.addNode("child", other, {{"translation", {0, 0, -2}}});
    // The rotation is a quarter turn about Y, so the child's offset (0, 0, -2) becomes (-2, 0, 0)
    // and its world position (-1, 2, 3). A lost parent or a wrong order of transforms would move
    // it.
    fixture.addScene({fixture.addNode("parent", mesh, {{"translation", {1, 2, 3}}, {"rotation", {0, 0.7071068, 0, 0.7071068}}, {"children", {child}}})});

    st::TempDir dir;
    const Scene original = loadGlb(dir, fixture);
    const Scene copy = throughUsdz(dir, original);
    const auto before = meshNodes(original);
    const auto after = meshNodes(copy);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);

    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const Geometry& a = *before[n]->geometry;
        const Geometry& b = *after[n]->geometry;
        // World transforms are compared, so the package may nest or combine its nodes differently.
        EXPECT_TRUE(qFuzzyCompare(before[n]->worldTransform(), after[n]->worldTransform()));
        expectNear(sourceValues(b, GeometrySource::Semantic::vertex, 3), sourceValues(a, GeometrySource::Semantic::vertex, 3));
        expectNear(sourceValues(b, GeometrySource::Semantic::normal, 3), sourceValues(a, GeometrySource::Semantic::normal, 3));
        expectNear(sourceValues(b, GeometrySource::Semantic::texcoord, 2, 0), sourceValues(a, GeometrySource::Semantic::texcoord, 2, 0));
        expectNear(sourceValues(b, GeometrySource::Semantic::texcoord, 2, 1), sourceValues(a, GeometrySource::Semantic::texcoord, 2, 1));
        expectNear(sourceValues(b, GeometrySource::Semantic::color, 4), sourceValues(a, GeometrySource::Semantic::color, 4));
        ASSERT_EQ(b.elements.size(), 1u);
        // Compares index values whatever their width; the next line then checks the width, which
        // grows from 2 to 4 bytes.
        EXPECT_EQ(b.elements[0].indices(), a.elements[0].indices());
        EXPECT_EQ(b.elements[0].bytesPerIndex, 4);
    }

    const Material& painted = *after[0]->geometry->materials.at(0);
    const Material& paintedBefore = *before[0]->geometry->materials.at(0);
    ASSERT_TRUE(painted.diffuse.isImage());
    EXPECT_EQ(painted.diffuse.image()->image().convertToFormat(QImage::Format_RGBA8888), checker());
    ASSERT_TRUE(painted.multiply.color());
    // Compared with the loaded original, not with the 0.5 of the fixture, so a colour conversion
    // done while reading the glTF file plays no part.
    EXPECT_NEAR(painted.multiply.color()->r, paintedBefore.multiply.color()->r, 1e-5);
    EXPECT_NEAR(painted.multiply.color()->g, paintedBefore.multiply.color()->g, 1e-5);
    EXPECT_FLOAT_EQ(*painted.metalness.number(), 0.2f);
    EXPECT_FLOAT_EQ(*painted.roughness.number(), 0.6f);
    ASSERT_TRUE(painted.emission.color());
    EXPECT_NEAR(painted.emission.color()->b, paintedBefore.emission.color()->b, 1e-5);
    EXPECT_TRUE(painted.doubleSided);
    // No alpha mode was set for this material, so it has to stay opaque, although an image and a
    // factor meet in it.
    EXPECT_EQ(painted.blendMode, Material::BlendMode::replace);

    const Material& plainAfter = *after[1]->geometry->materials.at(0);
    const Color expected = *before[1]->geometry->materials.at(0)->diffuse.color();
    ASSERT_TRUE(plainAfter.diffuse.color());
    EXPECT_NEAR(plainAfter.diffuse.color()->r, expected.r, 1e-5);
    EXPECT_NEAR(plainAfter.diffuse.color()->b, expected.b, 1e-5);
    EXPECT_FLOAT_EQ(plainAfter.diffuse.color()->a, 0.5f);
    EXPECT_EQ(plainAfter.blendMode, Material::BlendMode::alpha);
    EXPECT_FLOAT_EQ(*plainAfter.metalness.number(), 1.0f);
    EXPECT_FALSE(plainAfter.doubleSided);
}

TEST(UsdzRoundTrip, PackageIsStoredAndAlignedWithTheLayerFirst)
{
    st::GltfFixture fixture;
    st::FixtureMaterial textured;
    textured.baseColorTexture = fixture.addImage(checker(), "albedo");
    st::FixturePrimitive p = quad();
    p.material = fixture.addMaterial(textured);
    fixture.addScene({fixture.addNode("model", fixture.addMesh({p}))});
    st::TempDir dir;
    // package() returns the bytes directly, so the layout can be checked without a reader in
    // between.
    const QByteArray package = UsdzWriter::package(loadGlb(dir, fixture));

    // Walk the local headers: every entry stored (method 0), data on a 64-byte boundary.
    QStringList names;
    // Ends at the first signature that isn't a local header, which in a ZIP file is the central
    // directory after the last entry.
    for (qsizetype at = 0; package.mid(at, 4) == QByteArray("PK\x03\x04", 4);) {
        // Offsets count from the current header. The cast to uchar matters: where char is signed,
        // a byte of 0x80 or more would turn negative and spoil the sum.
        const auto u16 = [&](qsizetype o) { return int(uchar(package[at + o])) | int(uchar(package[at + o + 1])) << 8; };
        const auto u32 = [&](qsizetype o) { return qint64(u16(o)) | qint64(u16(o + 2)) << 16; };
        EXPECT_EQ(u16(8), 0);
        // A local header has 30 fixed bytes, then the name (length at 26) and the extra field
        // (length at 28). For "model.usda" at offset 0 that is 30 + 10 = 40, so an extra field of
        // 24 bytes brings the data to 64.
        const qsizetype dataStart = at + 30 + u16(26) + u16(28);
        EXPECT_EQ(dataStart % 64, 0);
        names << QString::fromUtf8(package.mid(at + 30, u16(26)));
        // The compressed size at offset 18 leads to the next header, so the writer has to fill it
        // in here and leave no gap after the data.
        at = dataStart + u32(18);
    }
    // The list keeps the order in the file, so this also proves that the layer comes before its
    // texture.
    EXPECT_EQ(names, (QStringList{QStringLiteral("model.usda"), QStringLiteral("textures/albedo.png")}));
}

TEST(UsdzReader, RefusesBinaryLayersAndHostilePackages)
{
    st::TempDir dir;
    using sculptory::core::ZipWriter::archive;
    using sculptory::core::ZipWriter::Packing;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected; // a part of the explanation
    };
    // Well formed by itself, so the two cases with a bad entry name can be refused only for that
    // name.
    const QByteArray layer = "#usda 1.0\ndef Xform \"Root\" {}\n";
    // The loose layer states its length of 12, because a QByteArray made from a plain string would
    // stop at the first zero byte. The damaged text layer breaks off inside a point.
    const Case cases[] = {
        {"binary layer in a package", archive({{QStringLiteral("model.usdc"), "PXR-USDC\0\0\0\0"}}, Packing::storedAligned64),
         QStringLiteral("is damaged (the file is cut short)")},
        {"binary layer named usd", archive({{QStringLiteral("model.usd"), "PXR-USDC\0\0\0\0"}}, Packing::storedAligned64),
         QStringLiteral("is damaged (the file is cut short)")},
        {"loose binary layer", QByteArray("PXR-USDC\x08\0\0\0", 12), QStringLiteral("is damaged (the file is cut short)")},
        {"entry leaving the package", archive({{QStringLiteral("../model.usda"), layer}}, Packing::storedAligned64),
         QStringLiteral("leads outside the package")},
        {"absolute entry name", archive({{QStringLiteral("/tmp/model.usda"), layer}}, Packing::storedAligned64),
         QStringLiteral("leads outside the package")},
        {"no layer", archive({{QStringLiteral("notes.txt"), "hello"}}, Packing::storedAligned64), QStringLiteral("no USD layer")},
        {"damaged layer", archive({{QStringLiteral("model.usda"), "#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(1, 2"}}),
         QStringLiteral("can't be parsed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is saved as .usdz, so the loose layer has to be recognised by its content and
        // not by its extension.
        auto result = UsdzReader::read(dir.writeFile(QStringLiteral("case.usdz"), c.bytes));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().explanation().contains(c.expected)) << result.error().explanation().toStdString();
        // The general sentence has to stand next to the specific reason checked above.
        EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("can't be read")));
    }
}

TEST(UsdzReader, TruncatedAndScrambledPackagesFailCleanly)
{
    st::GltfFixture fixture;
    st::FixtureMaterial textured;
    textured.baseColorTexture = fixture.addImage(checker());
    st::FixturePrimitive p = quad();
    p.material = fixture.addMaterial(textured);
    fixture.addScene({fixture.addNode("model", fixture.addMesh({p}))});
    st::TempDir dir;
    const QByteArray whole = UsdzWriter::package(loadGlb(dir, fixture));
    // The intact package has to open first; otherwise the failures below would prove nothing.
    ASSERT_TRUE(UsdzReader::read(dir.writeFile(QStringLiteral("whole.usdz"), whole)).ok());
    // Starts with an empty file and never reaches the full length. Each cut loses the end of the
    // ZIP directory, which sits at the very end of the file.
    for (qsizetype length = 0; length < whole.size(); length += 13)
        EXPECT_FALSE(UsdzReader::read(dir.writeFile(QStringLiteral("cut.usdz"), whole.left(length))).ok()) << length;
    QByteArray scrambled = whole;
    // XOR with a value other than zero changes every byte it touches. The first and last 200 bytes
    // stay as they were, so the damage has to be found further inside.
    for (qsizetype i = 200; i < scrambled.size() - 200; i += 97)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    EXPECT_FALSE(UsdzReader::read(dir.writeFile(QStringLiteral("scrambled.usdz"), scrambled)).ok());
}

TEST(UsdzReader, ReadsFaceVaryingPrimvarsQuadsAndTransformOperations)
{
    // The way other tools often write meshes: one quad, texture coordinates per face corner
    // through an index list, and separate translate / rotate / scale operations.
    const QByteArray layer = R"(#usda 1.0
(
    upAxis = "Y"
)
def Xform "World"
{
    double3 xformOp:translate = (10, 0, 0)
    float3 xformOp:rotateXYZ = (0, 0, 90)
    float3 xformOp:scale = (2, 2, 2)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ", "xformOp:scale"]

    def Mesh "Quad"  # a comment
    {
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        texCoord2f[] primvars:st = [(0, 0), (1, 1)] (
            interpolation = "faceVarying"
        )
        int[] primvars:st:indices = [0, 1, 1, 0]
    }
}
)";
    st::TempDir dir;
    // A plain text layer, not a package, goes to the same reader.
    auto result = UsdzReader::read(dir.writeFile(QStringLiteral("quad.usda"), layer));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const auto nodes = meshNodes(*result);
    ASSERT_EQ(nodes.size(), 1u);
    const Geometry& g = *nodes[0]->geometry;
    EXPECT_EQ(g.vertexCount(), 4); // one vertex per corner
    // The quad is split as a fan around its first corner: 0 1 2, then 0 2 3.
    EXPECT_EQ(g.elements.at(0).indices(), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // The index list 0 1 1 0 picks (0, 0), (1, 1), (1, 1), (0, 0). The reader turns v into 1 - v,
    // so (0, 0) becomes (0, 1) and (1, 1) becomes (1, 0).
    expectNear(sourceValues(g, GeometrySource::Semantic::texcoord, 2), {0, 1, 1, 0, 1, 0, 0, 1});
    // (1, 0, 0) scaled by 2, turned a quarter about z, moved by 10 along x.
    const QVector3D moved = nodes[0]->worldTransform().map(QVector3D(1, 0, 0));
    // The last operation in xformOpOrder acts on the point first: (2, 0, 0), then (0, 2, 0), then
    // (10, 2, 0). Applied in the listed order the result would be (0, 22, 0).
    EXPECT_NEAR(moved.x(), 10.0f, 1e-5);
    EXPECT_NEAR(moved.y(), 2.0f, 1e-5);
}

TEST(UsdzWriter, ThreeJsLoaderFindsTheSameTriangles)
{
    const QString tools = sculptory::testing::sourcePath(QStringLiteral("tests/tools"));
    // Skipped, not failed, so the suite also passes on machines without Node.js.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "Node.js is not installed";

    st::GltfFixture fixture;
    st::FixtureMaterial textured;
    textured.baseColorTexture = fixture.addImage(checker());
    st::FixturePrimitive cube = st::unitCube();
    cube.material = fixture.addMaterial(textured);
    st::FixturePrimitive coloured = quad();
    const int a = fixture.addNode("cube", fixture.addMesh({cube}));
    const int b = fixture.addNode("quad", fixture.addMesh({coloured}), {{"translation", {2, 0, 0}}});
    fixture.addScene({a, b});
    st::TempDir dir;
    const Scene scene = loadGlb(dir, fixture);
    const QString path = dir.filePath(QStringLiteral("three.usdz"));
    ASSERT_TRUE(UsdzWriter::write(scene, path).ok());

    // With -e there is no script file, so the package path arrives as argv[1]. The bytes are
    // sliced out because a Node buffer may be a view into a larger ArrayBuffer. Meshes without an
    // index count their positions instead, three to a triangle.
    const QString script = QStringLiteral(R"(
import { readFileSync } from 'node:fs';
import { USDLoader } from 'three/examples/jsm/loaders/USDLoader.js';
// Node has no DOM: image elements the loader makes for textures never load, which leaves
// the geometry (all this check counts) untouched.
globalThis.document = { createElementNS: () => ({ addEventListener() {}, removeEventListener() {}, style: {} }) };
const bytes = readFileSync(process.argv[1]);
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const group = new USDLoader().parse(buffer);
let triangles = 0;
group.traverse((object) => {
  if (!object.isMesh) return;
  const g = object.geometry;
  triangles += (g.index ? g.index.count : g.attributes.position.count) / 3;
});
console.log(JSON.stringify({ triangles }));
)");
    QProcess node;
    // Imports of a script given with -e are resolved from the working directory, so the three
    // package has to be found from there.
    node.setWorkingDirectory(tools);
    node.start(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"), script, path});
    // Allows one minute; a process that couldn't be started fails here as well.
    ASSERT_TRUE(node.waitForFinished(60000));
    const QByteArray output = node.readAllStandardOutput();
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Only the last line is compared, so messages printed earlier do no harm. The cube gives 12
    // triangles and the quad 2, together 14.
    const QByteArray last = output.trimmed().split('\n').last();
    EXPECT_EQ(last, QByteArray("{\"triangles\":14}")) << output.toStdString();
}
