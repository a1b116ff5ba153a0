#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "scene/ObjReader.h"
#include "scene/SceneReader.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <random>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;

namespace {

using Semantic = GeometrySource::Semantic;

QByteArray pngBytes(const QColor& colour)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A unit square in two triangles with texture coordinates, using material "paint".
const char* kSquareObj = "mtllib %1\n"
                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                         "usemtl paint\n"
                         "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// Two objects: "lid", a quad of two materials' halves, and "base", one triangle without a
// material. Every corner names a texture coordinate and a normal.
//
//   4-----3
//   | red |        lid: 1 2 3 (red), 1 3 4 (blue) as one quad split by usemtl
//   1-----2
const QByteArray kTwoObjects = "# made by hand\n"
                               "mtllib colours.mtl\n"
                               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 -1\n"
                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "vn 0 0 1\nvn 0 1 0\n"
                               "o lid\n"
                               "usemtl red\n"
                               "f 1/1/1 2/2/1 3/3/1\n"
                               "usemtl blue\n"
                               "f -5/-4/-2 -3/-2/-2 -2/-1/-2\n" // relative indices: 1/1/1 3/3/1 4/4/1
                               "o base\n"
                               "usemtl\n"
                               "f 1//2 2//2 5//2\r\n";

const QByteArray kColours = "newmtl red\nKd 1 0 0\nd 0.5\n"
                            "newmtl blue\nKd 0 0 1\nKe 0.5 0.5 0\nTr 0.25\n";

// The node the name names, searched everywhere below the root.
const Node* nodeNamed(const Scene& scene, const QString& name)
{
    const Node* found = nullptr;
    scene.rootNode().forEach([&](const Node& node) {
        if (!found && node.name == name)
            found = &node;
    });
    return found;
}

} // namespace

TEST(ObjReader, WeldsRepeatedCornersAndFlipsTextureRows)
{
    st::TempDir dir;
    dir.writeFile(QStringLiteral("colours.mtl"), kColours);
    auto result = SceneReader::read(dir.writeFile(QStringLiteral("parts.obj"), kTwoObjects));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();

    const Node* lid = nodeNamed(*result, QStringLiteral("lid"));
    ASSERT_TRUE(lid);
    ASSERT_EQ(lid->children().size(), 2u); // one mesh per material, each a child
    const Geometry& red = *lid->children()[0]->geometry;
    const Geometry& blue = *lid->children()[1]->geometry;
    EXPECT_EQ(red.vertexCount(), 3);
    EXPECT_EQ(blue.vertexCount(), 3); // corners 1 and 3 again, with vertices of their own mesh
    EXPECT_EQ(trianglesOf(blue), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(floatsOf(blue, Semantic::vertex, 3), (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 0}));
    // The file counts v from the bottom; the scene from the top row.
    EXPECT_EQ(floatsOf(blue, Semantic::texcoord, 2), (std::vector<float>{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(floatsOf(red, Semantic::normal, 3), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));

    const Material& redMaterial = *red.materials.at(0);
    const Material& blueMaterial = *blue.materials.at(0);
    ASSERT_TRUE(redMaterial.diffuse.color());
    EXPECT_EQ(redMaterial.diffuse.color()->r, 1.0f);
    EXPECT_FLOAT_EQ(redMaterial.transparency, 0.5f);
    ASSERT_TRUE(blueMaterial.diffuse.color());
    EXPECT_EQ(blueMaterial.diffuse.color()->b, 1.0f);
    EXPECT_FLOAT_EQ(blueMaterial.transparency, 0.75f);
    ASSERT_TRUE(blueMaterial.emission.color());
    EXPECT_FLOAT_EQ(blueMaterial.emission.color()->g, 0.5f);

    // The second object: its own vertices, no texture coordinates, and the default material.
    const Node* base = nodeNamed(*result, QStringLiteral("base"));
    ASSERT_TRUE(base && base->geometry);
    EXPECT_EQ(base->geometry->vertexCount(), 3);
    EXPECT_FALSE(base->geometry->firstSource(Semantic::texcoord));
    EXPECT_EQ(floatsOf(*base->geometry, Semantic::normal, 3), (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}));
    ASSERT_TRUE(base->geometry->materials.at(0)->diffuse.color());
    EXPECT_FLOAT_EQ(base->geometry->materials.at(0)->diffuse.color()->r, 0.6f);
    EXPECT_EQ(triangleCount(*result), 3);
}

// A corner becomes one vertex per mesh, however the faces come back to it: a seam (another
// texture coordinate of a position) and another material each make a vertex of their own,
// and returning to a material finds its vertices again.
TEST(ObjReader, ACornerIsOneVertexPerMeshWhereverItRecurs)
{
    const QByteArray text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\n"
                            "usemtl a\nf 1/1 2/1 3/1\nf 1/2 2/1 3/1\nf 1/2 2/1 3/1\n"
                            "usemtl b\nf 1/1 2/1 3/1\nf 1/2 2/1 3/1\n"
                            "usemtl a\nf 1/2 2/1 3/1\nf 1/1 2/1 3/1\n";
    auto result = ObjReader::parse(text, QStringLiteral("seams.obj"));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const auto meshes = meshNodes(*result);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->geometry->firstSource(Semantic::vertex)->vectorCount, 4);
    EXPECT_EQ(trianglesOf(*meshes[0]->geometry), (std::vector<std::uint32_t>{0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 0, 1, 2}));
    EXPECT_EQ(meshes[1]->geometry->firstSource(Semantic::vertex)->vectorCount, 4);
    EXPECT_EQ(trianglesOf(*meshes[1]->geometry), (std::vector<std::uint32_t>{0, 1, 2, 3, 1, 2}));
}

TEST(ObjReader, ReadsPolygonsAsFansAndPositionColoursInLinearLight)
{
    // A pentagon of coloured positions, with a colourless sixth position left unused.
    const QByteArray pentagon = "v 0 0 0 0.5 0 1\nv 2 0 0 1 1 1\nv 3 1 0 0 0 0\nv 1 2 0 1 0 0\nv -1 1 0 0 1 0\nv 9 9 9\n"
                                "f 1 2 3 4 5\n";
    auto result = ObjReader::parse(pentagon, QStringLiteral("pentagon.obj"));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const Geometry& geometry = *firstGeometry(*result);
    EXPECT_EQ(trianglesOf(geometry), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    const auto colours = floatsOf(geometry, Semantic::color, 4);
    ASSERT_EQ(colours.size(), 20u);
    EXPECT_NEAR(colours[0], 0.21404f, 1e-4); // sRGB 0.5 in linear light
    EXPECT_EQ(colours[3], 1.0f);
    EXPECT_EQ(result->rootNode().children().at(0)->name, QStringLiteral("pentagon"));
}

TEST(ObjReader, ReadsItsMaterialLibraryAndTextureFromTheModelFolderOnly)
{
    st::TempDir dir;
    dir.writeFile(QStringLiteral("outside.mtl"), "newmtl paint\nKd 0 0 1\n");
    dir.writeFile(QStringLiteral("wood.png"), pngBytes(QColor(20, 20, 20)));
    dir.writeFile(QStringLiteral("model/textures/wood.png"), pngBytes(QColor(90, 60, 30)));
    dir.writeFile(QStringLiteral("model/paint.mtl"), "newmtl paint\nKd 1 0 0\nmap_Kd -s 1 1 1 -bm 0.5 textures\\wood.png\n");
    dir.writeFile(QStringLiteral("model/escape.mtl"), "newmtl paint\nKd 1 0 0\nmap_Kd ../wood.png\n");

    struct Case {
        const char* name;
        QString library;
        bool textured;
    };
    const Case cases[] = {{"library and texture inside, options before the file", QStringLiteral("paint.mtl"), true},
                          {"material library above the folder", QStringLiteral("../outside.mtl"), false},
                          {"texture above the folder", QStringLiteral("escape.mtl"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.writeFile(QStringLiteral("model/square.obj"), QString::fromLatin1(kSquareObj).arg(c.library).toUtf8());
        auto result = SceneReader::read(path);
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        const Geometry* geometry = firstGeometry(*result);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->vertexCount(), 4);
        EXPECT_EQ(geometry->elements.at(0).primitiveCount, 2);
        const Material& material = *geometry->materials.at(0);
        ASSERT_EQ(material.diffuse.isImage(), c.textured);
        if (c.textured) {
            EXPECT_EQ(material.diffuse.image()->image().pixelColor(0, 0), QColor(90, 60, 30));
        }
        if (const Color* colour = material.diffuse.color()) {
            EXPECT_NE(colour->b, 1.0f); // the outside library's blue never arrives
        }
    }
}

TEST(ObjReader, DropsFacesItCannotUseAndRefusesDamagedStatementsWithTheirLine)
{
    // Out-of-range corners (past the end, zero, too far back, a missing texture coordinate)
    // and a position that is not finite lose their faces; the good face stays.
    const QByteArray someBad = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e39 0 0\n"
                               "f 1 2 3\nf 1 2 9\nf 0 1 2\nf -9 1 2\nf 1/4 2/4 3/4\nf 1 2 4\n";
    auto kept = ObjReader::parse(someBad, QStringLiteral("bad.obj"));
    ASSERT_TRUE(kept.ok()) << kept.error().explanation().toStdString();
    EXPECT_EQ(triangleCount(*kept), 1);
    EXPECT_EQ(firstGeometry(*kept)->vertexCount(), 3); // the infinite position is gone too

    const std::vector<std::pair<QByteArray, QString>> refused = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 2 3 9\n", QStringLiteral("none of its 1 faces")},
        {"v 0 0 0\nv 1 zero 0\n", QStringLiteral("damaged on line 2")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\n\n# note\nf 1 2 x\n", QStringLiteral("damaged on line 6")},
        {"v 0 0 0\nvn 0 1\n", QStringLiteral("damaged on line 2")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", QStringLiteral("damaged on line 4")},
        {"", QStringLiteral("empty")},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\n" + QByteArray("o part\nf 1 2 3\n").repeated(100'000), QStringLiteral("more than 100000 separate meshes")},
        {"\x01\x02 not a model \x7f\n#only a comment\n", QStringLiteral("isn't an OBJ file")},
    };
    // Points and lines alone read as a scene without a mesh, for the caller to judge.
    auto wire = ObjReader::parse("v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n", QStringLiteral("wire.obj"));
    ASSERT_TRUE(wire.ok());
    EXPECT_TRUE(wire->rootNode().children().empty());

    for (const auto& [bytes, reason] : refused) {
        SCOPED_TRACE(bytes.toStdString());
        auto result = ObjReader::parse(bytes, QStringLiteral("case.obj"));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().explanation().contains(reason)) << result.error().explanation().toStdString();
        EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("case.obj")));
    }
}

// Every truncation of a file using every statement, and garbage bytes: a scene or an error
// with a sentence, never a crash or a read past the end (the sanitizer build checks that).
TEST(ObjReader, SurvivesEveryTruncationAndGarbage)
{
    st::TempDir dir;
    dir.writeFile(QStringLiteral("colours.mtl"), kColours);
    const QString path = dir.filePath(QStringLiteral("cut.obj"));
    for (qsizetype length = 0; length <= kTwoObjects.size(); ++length) {
        auto result = ObjReader::parse(kTwoObjects.left(length), path);
        if (!result.ok()) {
            EXPECT_FALSE(result.error().explanation().isEmpty());
        }
    }
    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        QByteArray garbage(1 + int(random() % 400), Qt::Uninitialized);
        for (char& c : garbage)
            c = char(random() & 0xFF);
        if (round % 2)
            garbage.prepend("f ");
        auto result = ObjReader::parse(garbage, path);
        if (!result.ok()) {
            EXPECT_FALSE(result.error().explanation().isEmpty());
        }
    }
}
