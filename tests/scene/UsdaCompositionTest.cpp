/*
 * Each test feeds UsdzReader::read a small USD stage, checks the Scene that comes back and so pins
 * the composition rules the reader follows: references between layers, stage axes and units,
 * inherited material bindings and refusals. Most stages are spelled out here as text, with
 * triangleMesh() supplying the geometry, and written to a temporary directory either as a plain
 * .usda file or packed by package() into a .usdz. Results are then examined by node name, by
 * triangle count or through nodeWithGeometry(). One test has Node.js and three.js write the file
 * instead, and one pairs a text root layer with a binary fixture.
 */
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "core/ZipWriter.h"
#include "scene/UsdzReader.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;
namespace zip = sculptory::core::ZipWriter;

namespace {

using Semantic = GeometrySource::Semantic;

QByteArray package(const QList<zip::Entry>& entries)
{
    // USDZ wants its files uncompressed with their data starting on 64-byte boundaries, hence this
    // packing. Callers list the root layer first, because USDZ takes the first file of the package
    // as the stage to open.
    return zip::archive(entries, zip::Packing::storedAligned64);
}

// One triangle as a USD Mesh prim named `name`.
QByteArray triangleMesh(const char* name, const char* extra = "")
{
    // The QByteArray around the first literal makes each + a string append, since two plain
    // literals cannot be added. extra lands inside the prim's braces after the points, so it has
    // to consist of whole property lines that end in a newline.
    return QByteArray("def Mesh \"") + name + "\"\n{\n"
           "    int[] faceVertexCounts = [3]\n"
           "    int[] faceVertexIndices = [0, 1, 2]\n"
           "    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n" + extra + "}\n";
}

// The pointer refers into the scene's own node tree, so the scene has to outlive it. It is null
// when no node carries geometry, which callers assert against before using it.
const Node* nodeWithGeometry(const Scene& scene)
{
    const Node* found = nullptr;
    // forEach goes on after a match, so the test on found is what keeps the first node instead of
    // the last.
    scene.rootNode().forEach([&found](const Node& node) {
        if (!found && node.geometry)
            found = &node;
    });
    return found;
}

} // namespace

// Covers the path from a package entry to a placed mesh: resolving the layer by its name, picking
// the prim inside it, and letting the referencing prim's transform and binding act on what was
// brought in.
TEST(UsdaComposition, ReferencedLayersInThePackageAreComposed)
{
    // The layout three.js writes: a root layer whose prims reference one geometry layer each
    // (with and without "prepend", with and without a prim path) and bind a material above
    // the referenced mesh.
    const QByteArray root = "#usda 1.0\n(\n    defaultPrim = \"Root\"\n)\n"
                            "def Xform \"Root\"\n{\n"
                            "    def Xform \"Placed\" (\n"
                            "        prepend references = @./geometries/a.usda@</Geometry>\n"
                            "        prepend apiSchemas = [\"MaterialBindingAPI\"]\n    )\n    {\n"
                            "        double3 xformOp:translate = (5, 0, 0)\n"
                            "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
                            "        rel material:binding = </Materials/Red>\n    }\n"
                            "    def \"ByDefaultPrim\" (\n        references = @geometries/b.usda@\n    )\n    {\n    }\n"
                            "}\n"
                            "def \"Materials\"\n{\n    def Material \"Red\"\n    {\n"
                            "        token outputs:surface.connect = </Materials/Red/Surface.outputs:surface>\n"
                            "        def Shader \"Surface\"\n        {\n"
                            "            uniform token info:id = \"UsdPreviewSurface\"\n"
                            "            color3f inputs:diffuseColor = (0.5, 0.25, 0.125)\n"
                            "            token outputs:surface\n        }\n    }\n}\n";
    // The outer prim's content is taken over by Placed, so of the two prims called Geometry it is
    // the inner mesh that keeps the name and is looked up below.
    const QByteArray a = "#usda 1.0\n(\n    defaultPrim = \"Geometry\"\n)\ndef \"Geometry\"\n{\n" + triangleMesh("Geometry") + "}\n";
    // The root references this layer without a prim path, so the defaultPrim entry has to select
    // Other. Its mesh has a name of its own, Shape, which tells it apart from the mesh of the
    // first layer.
    const QByteArray b = "#usda 1.0\n(\n    defaultPrim = \"Other\"\n)\ndef Xform \"Other\"\n{\n" + triangleMesh("Shape") + "}\n";
    st::TempDir dir;
    const QString path = dir.writeFile(QStringLiteral("three.usdz"),
                                       package({{QStringLiteral("model.usda"), root},
                                                {QStringLiteral("geometries/a.usda"), a},
                                                {QStringLiteral("geometries/b.usda"), b}}));
    auto result = UsdzReader::read(path);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    // One triangle from each referenced layer; a reference left unresolved would lower the count.
    EXPECT_EQ(triangleCount(*result), 2);
    const NodePtr placed = result->rootNode().childNode(QStringLiteral("Geometry"));
    ASSERT_TRUE(placed && placed->geometry);
    // The translation sits on Placed and not on the mesh, so the mesh's origin reaches x = 5 only
    // if the parent's transform is part of the world transform.
    EXPECT_NEAR(placed->worldTransform().map(QVector3D(0, 0, 0)).x(), 5.0f, 1e-6);
    // The binding on the referencing prim reaches the mesh below it.
    ASSERT_EQ(placed->geometry->materials.size(), 1u);
    const Color* colour = placed->geometry->materials.front()->diffuse.color();
    ASSERT_TRUE(colour);
    // USD gives the colour in linear values while the scene holds sRGB, so the authored 0.5 is
    // expected as about 0.735.
    EXPECT_NEAR(colour->r, Color::linearToSrgb(0.5f), 1e-4);
    EXPECT_TRUE(result->rootNode().childNode(QStringLiteral("Shape")));
}

// The stages above are typed by hand in the exporter's layout; this one comes from the exporter
// itself, so a difference between the two shows up here.
TEST(UsdaComposition, FilesMadeByThreeJsOpen)
{
    const QString tools = sculptory::testing::sourcePath(QStringLiteral("tests/tools"));
    // Only a missing Node.js skips the test. If the three package cannot be imported, the script
    // ends with an error and the exit code check below fails.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "Node.js is not installed";
    st::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("three.usdz"));
    // With -e there is no script file in the argument list, so process.argv[1] is the first
    // argument after the script, the output path. The import statements and the top-level await
    // need the module input type passed below.
    const QString script = QStringLiteral(R"(
import { writeFileSync } from 'node:fs';
import * as THREE from 'three';
import { USDZExporter } from 'three/examples/jsm/exporters/USDZExporter.js';
const scene = new THREE.Scene();
const box = new THREE.Mesh(new THREE.BoxGeometry(1, 2, 3), new THREE.MeshStandardMaterial({ color: 0x808080 }));
box.position.set(5, 0, 0);
scene.add(box);
scene.add(new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshStandardMaterial({ color: 0x00ff00 })));
scene.updateMatrixWorld(true);
writeFileSync(process.argv[1], Buffer.from(await new USDZExporter().parseAsync(scene)));
)");
    QProcess node;
    // A script given by -e resolves its imports from the working directory, so three has to be
    // found from the tools folder.
    node.setWorkingDirectory(tools);
    node.start(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"), script, path});
    // This is false on a timeout after 60 seconds and also when the process could not start.
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();

    auto result = UsdzReader::read(path);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    // Two boxes of six faces with two triangles each make 24.
    EXPECT_EQ(triangleCount(*result), 24);
    const auto bounds = result->boundingBox();
    ASSERT_TRUE(bounds);
    // The first box is 1 wide and centred on x = 5, so it ends at 5.5; its depth of 3 about z = 0
    // gives -1.5 as the lowest z.
    EXPECT_NEAR(bounds->max.x(), 5.5f, 1e-4);
    EXPECT_NEAR(bounds->min.z(), -1.5f, 1e-4);
    // Counts the materials whose green exceeds 0.4. Both boxes qualify only in sRGB: 0x80 is about
    // 0.502 there but about 0.216 in linear values, so a missing conversion would drop the grey
    // box.
    int coloured = 0;
    result->rootNode().forEach([&coloured](const Node& node) {
        if (node.geometry && !node.geometry->materials.empty() && node.geometry->materials.front()->diffuse.color())
            coloured += node.geometry->materials.front()->diffuse.color()->g > 0.4f;
    });
    EXPECT_EQ(coloured, 2);
}

// Two stage settings and one precedence rule are checked on a single triangle whose edges differ
// enough to show which axis went where.
TEST(UsdaComposition, StageAxesUnitsAndNormalsFollowUsdRules)
{
    st::TempDir dir;
    // Z up in centimetres: a triangle 100 units tall along Z is 1 m tall along the scene's Y.
    const QByteArray zUp = "#usda 1.0\n(\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\n"
                           "def Mesh \"Tall\"\n{\n    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
                           "    point3f[] points = [(0, 0, 0), (100, 0, 0), (0, 0, 100)]\n"
                           "    normal3f[] normals = [(1, 0, 0), (1, 0, 0), (1, 0, 0)] (\n        interpolation = \"vertex\"\n    )\n"
                           "    normal3f[] primvars:normals = [(0, -1, 0), (0, -1, 0), (0, -1, 0)] (\n        interpolation = \"vertex\"\n    )\n"
                           "}\n";
    auto result = UsdzReader::read(dir.writeFile(QStringLiteral("tall.usda"), zUp));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const auto bounds = result->boundingBox();
    ASSERT_TRUE(bounds);
    // Turning Z up into Y up takes (x, y, z) to (x, z, -y), and 0.01 metres per unit scales it:
    // (0, 0, 100) becomes (0, 1, 0). The authored y values are all 0, so the result has no depth
    // along z.
    EXPECT_NEAR(bounds->max.y(), 1.0f, 1e-5);
    EXPECT_NEAR(bounds->max.x(), 1.0f, 1e-5);
    EXPECT_NEAR(bounds->max.z(), 0.0f, 1e-5);
    const Node* node = nodeWithGeometry(*result);
    ASSERT_TRUE(node);
    // Element 1 is the y of the first normal. It is still the authored -1, so the mesh data stay
    // in the file's axes and the turn is held by the node transform; the plain normals attribute
    // would give 0 here.
    EXPECT_EQ(floatsOf(*node->geometry, Semantic::normal, 3)[1], -1.0f); // primvars:normals wins
}

TEST(UsdaComposition, NumbersOutOfRangeAreCheckedBeforeTheyAreUsed)
{
    // A set number too large for an int, and primvar indices no size_t can hold: the
    // attributes they touch are left out, the mesh still reads.
    st::TempDir dir;
    const QByteArray text = "#usda 1.0\n" + triangleMesh("Odd",
        "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (0, 1)] (\n        interpolation = \"vertex\"\n    )\n"
        "    texCoord2f[] primvars:st99999999999 = [(0, 0), (1, 0), (0, 1)] (\n        interpolation = \"vertex\"\n    )\n"
        "    normal3f[] primvars:normals = [(0, 0, 1)] (\n        interpolation = \"faceVarying\"\n    )\n"
        "    int[] primvars:normals:indices = [0, 1e30, nan]\n"
        "    color3f[] primvars:displayColor = [(1, 0, 0)] (\n        interpolation = \"faceVarying\"\n    )\n"
        "    int[] primvars:displayColor:indices = [0, -1e300, 0]\n");
    // The optional is declared outside so that the result can be built within ASSERT_NO_THROW and
    // still be read after it. Converting 1e30 or nan to an integer unchecked would be undefined
    // behaviour.
    std::optional<sculptory::core::Result<Scene>> result;
    ASSERT_NO_THROW(result.emplace(UsdzReader::read(dir.writeFile(QStringLiteral("odd.usda"), text))));
    ASSERT_TRUE(result->ok()) << result->error().explanation().toStdString();
    const Node* node = nodeWithGeometry(result->value());
    ASSERT_TRUE(node);
    int texcoordSets = 0;
    for (const GeometrySource& source : node->geometry->sources) {
        texcoordSets += source.semantic == Semantic::texcoord;
        EXPECT_NE(source.semantic, Semantic::color) << "indices outside the values drop the colours";
    }
    // Both sets arrive, including the one whose number 99999999999 exceeds the int limit of
    // 2147483647.
    EXPECT_EQ(texcoordSets, 2);
    // Three points of three floats: the bad indices of other attributes leave the positions whole.
    EXPECT_EQ(floatsOf(*node->geometry, Semantic::vertex, 3).size(), 9u);
}

// A stage the reader cannot handle has to be refused with a message that leads to the spot, and
// must not be reported as a broken file.
TEST(UsdaComposition, UnsupportedConstructsAreNamed)
{
    st::TempDir dir;
    const QByteArray text = "#usda 1.0\ndef Xform \"A\"\n{\n    relocates = { </A/B>: </A/C> }\n}\n";
    auto result = UsdzReader::read(dir.writeFile(QStringLiteral("odd.usda"), text));
    ASSERT_FALSE(result.ok());
    const QString why = result.error().explanation();
    EXPECT_FALSE(why.contains(QStringLiteral("damaged"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("line 4"))) << why.toStdString();
}

TEST(UsdaComposition, MaterialsBoundAboveAMeshHoldForIt)
{
    st::TempDir dir;
    // The connection path is fixed to /Root/Looks, so the returned text only resolves when it is
    // placed in a Looks scope under Root, as done below.
    auto material = [](const char* name, const char* colour) {
        return QByteArray("    def Material \"") + name + "\"\n    {\n"
               "        token outputs:surface.connect = </Root/Looks/" + name + "/S.outputs:surface>\n"
               "        def Shader \"S\"\n        {\n"
               "            uniform token info:id = \"UsdPreviewSurface\"\n"
               "            color3f inputs:diffuseColor = " + colour + "\n"
               "            token outputs:surface\n        }\n    }\n";
    };
    const QByteArray text = "#usda 1.0\ndef Xform \"Root\"\n{\n    rel material:binding = </Root/Looks/Red>\n"
                            + triangleMesh("Inherits") + triangleMesh("Own", "    rel material:binding = </Root/Looks/Blue>\n")
                            + "def Scope \"Looks\"\n{\n" + material("Red", "(1, 0, 0)") + material("Blue", "(0, 0, 1)") + "}\n}\n";
    auto result = UsdzReader::read(dir.writeFile(QStringLiteral("bound.usda"), text));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    // Keyed by node name, so the two meshes need different names to be counted apart.
    std::map<QString, Color> diffuse;
    result->rootNode().forEach([&diffuse](const Node& node) {
        if (node.geometry && !node.geometry->materials.empty())
            if (const Color* colour = node.geometry->materials.front()->diffuse.color())
                diffuse[node.name] = *colour;
    });
    ASSERT_EQ(diffuse.size(), 2u);
    // Exact comparison works because 0 and 1 are the same in linear and sRGB values.
    EXPECT_EQ(diffuse.at(QStringLiteral("Inherits")), (Color{1, 0, 0, 1})); // bound on its parent
    EXPECT_EQ(diffuse.at(QStringLiteral("Own")), (Color{0, 0, 1, 1}));      // its own binding wins
}

TEST(UsdaComposition, ReferencedLayersMayBeBinary)
{
    // A text root layer placing Pixar's binary cube layer (its default prim /Root holds the
    // cube and its material) 3 units along X.
    QFile cube(sculptory::testing::fixturePath(QStringLiteral("scene/usdc/01_cube_normals_st.usdc")));
    ASSERT_TRUE(cube.open(QIODevice::ReadOnly));
    const QByteArray root = "#usda 1.0\n(\n    defaultPrim = \"Placed\"\n)\n"
                            "def Xform \"Placed\" (\n    prepend references = @parts/cube.usdc@\n)\n{\n"
                            "    double3 xformOp:translate = (3, 0, 0)\n"
                            "    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n}\n";
    st::TempDir dir;
    // The entry name has to equal the path in the root's reference, parts/cube.usdc, for the layer
    // to be found.
    const QString path = dir.writeFile(QStringLiteral("placed.usdz"),
                                       package({{QStringLiteral("model.usda"), root}, {QStringLiteral("parts/cube.usdc"), cube.readAll()}}));
    auto result = UsdzReader::read(path);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    // Six square faces, split into two triangles each.
    EXPECT_EQ(triangleCount(*result), 12);
    const Node* node = nodeWithGeometry(*result);
    ASSERT_TRUE(node);
    EXPECT_NEAR(node->worldTransform().map(QVector3D(0, 0, 0)).x(), 3.0f, 1e-6);
    // Inside the cube layer the binding names /Root/Looks/Grey, a path that does not exist in the
    // composed stage, where that content sits under /Placed. The target has to be rewritten
    // together with the prims for the material to be found.
    EXPECT_EQ(node->geometry->materials.size(), 1u); // the binding moved along with the cube
}
