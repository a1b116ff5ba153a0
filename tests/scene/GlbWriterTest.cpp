/*
 * Writes scenes as GLB files and checks the result in three ways: by reading them back with
 * GltfReader, by looking into the JSON chunk for the index type, and by running the Khronos
 * validator under Node. sampleScene builds the scene shared by the round trip and the first
 * validator test. Reading back shows that writer and reader agree with each other, and the
 * validator adds a judgement that depends on neither. The validator tests are skipped where their
 * tools are missing.
 */
#include "support/TempDir.h"

#include "scene/GlbWriter.h"
#include "scene/GltfReader.h"
#include "scene/Material.h"
#include "scene/MaterialImage.h"
#include "scene/Node.h"
#include "scene/SceneReader.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>

using namespace sculptory::scene;
namespace st = sculptory::testing;

namespace {

// Two triangles sharing an edge, coloured per vertex, under a moved node, beside a textured
// quad strip on a child node.
//
//   2---3
//   | \ |
//   0---1
Scene sampleScene()
{
    // The last corner is lifted to z = 0.25, so the two triangles don't lie in one plane. Both
    // geometries use these positions.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.25f};
    // glTF wants normals of unit length, and the tilted one keeps to it: 0.6² + 0.8² = 1.
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1};
    const std::vector<float> colours = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    const std::vector<float> uvs = {0, 1, 1, 1, 0, 0, 1, 0};

    auto coloured = std::make_shared<Geometry>();
    coloured->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    coloured->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::normal, normals, 3));
    coloured->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::color, colours, 3));
    coloured->elements.push_back(GeometryElement::triangles({0, 1, 2, 2, 1, 3}));
    // Metalness is left unset here, and the round trip checks what becomes of it.
    auto matte = std::make_shared<Material>();
    matte->name = QStringLiteral("matte");
    matte->diffuse.contents = Color{0.8f, 0.7f, 0.6f, 1};
    matte->roughness.contents = 0.8f;
    coloured->materials.push_back(matte);

    auto textured = std::make_shared<Geometry>();
    textured->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    textured->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, uvs, 2));
    // A strip flips the winding of its second triangle, so these four indices stand for (0, 1, 2)
    // and (2, 1, 3), the same faces as in the coloured geometry.
    textured->elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::triangleStrip, {0, 1, 2, 3}));
    // One colour fills the whole image, so the round trip may check any pixel of it.
    QImage checker(8, 8, QImage::Format_RGBA8888);
    checker.fill(QColor(20, 120, 220));
    auto painted = std::make_shared<Material>();
    painted->diffuse.contents = MaterialImage::fromImage(checker, QStringLiteral("checker.png"));
    painted->metalness.contents = 0.25f;
    painted->doubleSided = true;
    textured->materials.push_back(painted);

    Scene scene;
    auto parent = Node::make(QStringLiteral("parent"));
    parent->geometry = coloured;
    parent->transform.translate(1, 2, 3);
    auto child = Node::make(QStringLiteral("child"));
    child->geometry = textured;
    // A quarter turn about y takes +x to −z. The child hangs under the moved parent, so the test
    // compares its local transform, without the parent's translation.
    child->transform.rotate(90, 0, 1, 0);
    parent->addChild(child);
    scene.rootNode().addChild(parent);
    return scene;
}

TEST(GlbWriter, WrittenScenesReadBackWithTheirNodesSourcesAndMaterials)
{
    st::TempDir folder;
    const QString path = folder.path() + QStringLiteral("/model.glb");
    ASSERT_TRUE(GlbWriter::write(sampleScene(), path).ok());
    const sculptory::core::Result<Scene> read = GltfReader::read(path);
    ASSERT_TRUE(read) << read.error().message().toStdString();

    const NodePtr parent = read->rootNode().childNode(QStringLiteral("parent"));
    const NodePtr child = read->rootNode().childNode(QStringLiteral("child"));
    // The lines below dereference these pointers, so a missing node or geometry has to stop the
    // test here.
    ASSERT_TRUE(parent && child && parent->geometry && child->geometry);
    EXPECT_EQ(child->parent(), parent.get());
    EXPECT_EQ(parent->worldTransform().map(QVector3D(0, 0, 0)), QVector3D(1, 2, 3));
    EXPECT_TRUE(qFuzzyCompare(child->transform.map(QVector3D(1, 0, 0)) + QVector3D(1, 1, 1), QVector3D(0, 0, -1) + QVector3D(1, 1, 1)));

    const Geometry& coloured = *parent->geometry;
    EXPECT_EQ(*coloured.sourcesWith(GeometrySource::Semantic::vertex).front()->floatVectors(3),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.25f}));
    // Exactly one colour source: the reader must neither drop it nor add a second one.
    ASSERT_EQ(coloured.sourcesWith(GeometrySource::Semantic::color).size(), 1u);
    EXPECT_EQ(*coloured.sourcesWith(GeometrySource::Semantic::color).front()->floatVectors(3),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(*coloured.elements.front().triangleList(), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(coloured.materials.size(), 1u);
    ASSERT_TRUE(coloured.materials.front()->diffuse.color());
    EXPECT_NEAR(coloured.materials.front()->diffuse.color()->g, 0.7f, 1e-6);
    EXPECT_FLOAT_EQ(*coloured.materials.front()->roughness.number(), 0.8f);
    // glTF takes an absent metallic factor as 1, so a zero here shows that the unset metalness
    // didn't fall back to that default on the way.
    EXPECT_FLOAT_EQ(*coloured.materials.front()->metalness.number(), 0.0f);

    // The strip comes back as the two triangles it stands for.
    const Geometry& textured = *child->geometry;
    EXPECT_EQ(textured.elements.front().triangleList()->size(), 6u);
    EXPECT_EQ(textured.sourcesWith(GeometrySource::Semantic::texcoord).size(), 1u);
    ASSERT_TRUE(textured.materials.front()->diffuse.image());
    EXPECT_EQ(textured.materials.front()->diffuse.image()->image().pixelColor(3, 3), QColor(20, 120, 220));
    EXPECT_TRUE(textured.materials.front()->doubleSided);
}

TEST(GlbWriter, IndicesTakeSixteenBitsWhereEveryIndexFits)
{
    // A fan of triangles over `vertexCount` vertices on a line, the last one using the last vertex.
    const auto fan = [](std::uint32_t vertexCount) {
        std::vector<float> positions;
        // The alternating y keeps neighbouring vertices off one straight line, so the triangles
        // have an area: the first is (0, 0), (1, 1), (2, 0).
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            positions.insert(positions.end(), {float(v), float(v % 2), 0});
        auto geometry = std::make_shared<Geometry>();
        geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
        // Two triangles are enough, since the index width depends on the largest index and not on
        // how many there are.
        geometry->elements.push_back(GeometryElement::triangles({0, 1, 2, 0, vertexCount - 2, vertexCount - 1}));
        Scene scene;
        NodePtr node = Node::make(QStringLiteral("fan"));
        node->geometry = geometry;
        scene.rootNode().addChild(node);
        return scene;
    };
    st::TempDir folder;
    const struct {
        std::uint32_t vertices;
        int componentType;
    } cases[] = {{65536, 5123}, {65537, 5125}}; // the largest index is vertices − 1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        // Both rounds use the same path, so the second write also has to replace an existing file.
        const QString path = folder.path() + QStringLiteral("/fan.glb");
        ASSERT_TRUE(GlbWriter::write(fan(c.vertices), path).ok());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::uint32_t jsonLength = 0;
        // A GLB starts with a 12-byte header. The first chunk's length follows at byte 12, its
        // type at 16, and the JSON text itself at 20. memcpy reads the length without needing an
        // aligned address.
        std::memcpy(&jsonLength, bytes.constData() + 12, 4);
        const auto document = nlohmann::json::parse(bytes.mid(20, jsonLength).toStdString());
        // The primitive holds the number of an accessor, not the type itself, so the check takes a
        // second step through the accessors array.
        const int indices = document["meshes"][0]["primitives"][0]["indices"];
        EXPECT_EQ(document["accessors"][indices]["componentType"], c.componentType);

        const sculptory::core::Result<Scene> read = GltfReader::read(path);
        ASSERT_TRUE(read) << read.error().message().toStdString();
        EXPECT_EQ(*read->rootNode().children().at(0)->geometry->elements.front().triangleList(),
                  (std::vector<std::uint32_t>{0, 1, 2, 0, c.vertices - 2, c.vertices - 1}));
    }
}

TEST(GlbWriter, TheKhronosValidatorFindsNoErrors)
{
    // The path is empty if Node isn't on the search path, and the test is then skipped.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString validator = sculptory::testing::sourcePath(QStringLiteral("tests/tools/node_modules/gltf-validator"));
    if (node.isEmpty() || !QFile::exists(validator))
        GTEST_SKIP() << "Node or the glTF validator is missing (scripts/setup installs them)";
    st::TempDir folder;
    const QString path = folder.path() + QStringLiteral("/model.glb");
    ASSERT_TRUE(GlbWriter::write(sampleScene(), path).ok());
    QProcess run;
    // Node reports script errors on stderr. Merged into the output, they appear in the failure
    // message below.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // With -e there is no script file in the argument list, so the first extra argument is
    // process.argv[1], the validator's folder, and the second is the GLB.
    run.start(node, {QStringLiteral("-e"),
                     QStringLiteral("const v = require(process.argv[1]); const fs = require('fs');"
                                    "v.validateBytes(new Uint8Array(fs.readFileSync(process.argv[2])))"
                                    ".then(r => console.log(JSON.stringify(r.issues)));"),
                     validator, path});
    // Returns false after 60 seconds, and also if Node could not be started.
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromUtf8(run.readAll());
    // JSON.stringify puts no space after the colon, and a count such as 10 can't match because its
    // first digit isn't 0. If the script fails, this text is absent and the test fails as well.
    // Warnings are let through.
    EXPECT_TRUE(output.contains(QLatin1String("\"numErrors\":0"))) << output.toStdString();
}

// Models from outside, read and written again: their normals come in zero-length (degenerate
// faces, vertices without one) or a little long, and every GLB written from them passes.
TEST(GlbWriter, GlbsWrittenFromOutsideModelsPassTheKhronosValidator)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString validator = sculptory::testing::sourcePath(QStringLiteral("tests/tools/node_modules/gltf-validator"));
    const QString models = QStringLiteral("/usr/share/assimp/models");
    if (node.isEmpty() || !QFile::exists(validator) || !QFile::exists(models))
        GTEST_SKIP() << "Node, the glTF validator or the assimp test models are missing";
    st::TempDir folder;
    for (const char* model : {"OBJ/spider.obj", "STL/Spider_binary.stl", "STL/Spider_ascii.stl", "STL/Wuson.stl",
                              "STL/sphereWithHole.stl", "PLY/cube.ply", "OBJ/box.obj", "OBJ/WusonOBJ.obj",
                              "OBJ/cube_with_vertexcolors.obj", "OBJ/concave_polygon.obj"}) {
        SCOPED_TRACE(model);
        const QString source = models + QLatin1Char('/') + QLatin1String(model);
        // Installations differ in the models they bring, so a missing one is passed over and the
        // rest are still checked.
        if (!QFile::exists(source))
            continue;
        const sculptory::core::Result<Scene> scene = SceneReader::read(source);
        ASSERT_TRUE(scene) << scene.error().message().toStdString();
        // The subfolder and the last suffix are dropped, so STL/Wuson.stl becomes Wuson.glb. The
        // base names in the list differ, so no model overwrites another's output.
        const QString path = folder.path() + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QStringLiteral(".glb");
        ASSERT_TRUE(GlbWriter::write(*scene, path).ok());
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(node, {QStringLiteral("-e"),
                         QStringLiteral("const v = require(process.argv[1]); const fs = require('fs');"
                                        "v.validateBytes(new Uint8Array(fs.readFileSync(process.argv[2])))"
                                        ".then(r => console.log(JSON.stringify(r.issues)));"),
                         validator, path});
        ASSERT_TRUE(run.waitForFinished(120000));
        const QString output = QString::fromUtf8(run.readAll());
        // The issue list of a large model can be very long, so the message shows just its start.
        EXPECT_TRUE(output.contains(QLatin1String("\"numErrors\":0"))) << output.left(2000).toStdString();
    }
}

} // namespace
