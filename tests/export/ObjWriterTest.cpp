/*
 * Checks the OBJ export with its material library and pictures. Models are built as GLB fixtures
 * for ObjWriter::convert, or directly as scenes for ObjWriter::write, and the result is examined
 * in two ways: line by line as text, where numbering and number format matter, and read back
 * through other readers, where only the geometry and the look count. OBJ numbers from 1 over the
 * whole file and counts v upwards, while the scenes number each geometry from 0 and count v
 * downwards, so many expected values are the input shifted or flipped. The failure tests also
 * check that nothing half written stays behind.
 */
#include "ExternalTools.h"
#include "scene/GltfFixture.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include "export/ObjWriter.h"
#include "scene/AssimpReader.h"
#include "scene/GltfReader.h"
#include "scene/ObjReader.h"
#include "scene/Scene.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <QDir>

#include <limits>
#include <set>

using namespace sculptory;
using namespace sculptory::scene;
namespace st = sculptory::testing;
namespace ObjWriter = sculptory::exporting::ObjWriter;

namespace {

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// A unit quad in the z = 0 plane whose texture is red in its upper half and blue in its
// lower half, mapped so that the red half shows at the top of the quad (y = 1). Texture
// coordinates as glTF counts them: v = 0 is the image's top row.
//
//   3-----2   y = 1, v = 0
//   |   / |
//   | /   |
//   0-----1   y = 0, v = 1
QByteArray texturedQuadGlb()
{
    QImage texture(8, 8, QImage::Format_RGB32);
    // Row 0 is the top of a QImage, so rows 0 to 3 are the red upper half and rows 4 to 7 the blue
    // lower half.
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            texture.setPixel(column, row, row < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    st::GltfFixture gltf;
    st::FixturePrimitive quad;
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.uv0 = {0, 1, 1, 1, 1, 0, 0, 0};
    // The diagonal runs from 0 to 2. The first triangle has its centre at y = 1/3 and the second
    // at y = 2/3, so each lies within one colour.
    quad.indices = {0, 1, 2, 0, 2, 3};
    st::FixtureMaterial material;
    material.baseColorTexture = gltf.addImage(texture);
    quad.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("quad", gltf.addMesh({quad}))});
    return gltf.glb();
}

// A failed read is reported but does not stop the test, as ASSERT cannot be used in a function
// that returns a value. The caller goes on with an empty scene, and its own comparisons then fail
// too.
Scene readObj(const QString& path)
{
    auto read = AssimpReader::read(path);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().explanation().toStdString());
    return read.ok() ? std::move(read).value() : Scene();
}

// Every triangle of the scene in world space, corners rotated so the smallest comes first
// (the winding is kept), for comparing meshes whatever their vertex order.
std::multiset<Triangle> trianglesOf(const Scene& scene)
{
    // A multiset keeps repeated triangles, so a face written twice is noticed. The corners are
    // compared exactly, which works because the positions in these tests are small whole numbers
    // that survive being written with six decimals.
    std::multiset<Triangle> out;
    scene.rootNode().forEach([&out](const Node& node) {
        if (!node.geometry)
            return;
        // Three floats to a vertex, so vertex i starts at 3 * i. Each geometry in the scene has to
        // have positions.
        const auto p = node.geometry->firstSource(GeometrySource::Semantic::vertex)->floatVectors(3).value();
        // Nodes that share a geometry come out as different triangles because each is placed by
        // its own transform.
        const QMatrix4x4 world = node.worldTransform();
        for (const GeometryElement& element : node.geometry->elements) {
            // Elements that give no triangles, such as lines, are passed over.
            const auto indices = element.triangleIndices();
            if (!indices)
                continue;
            for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
                Triangle triangle;
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t i = (*indices)[t + c];
                    const QVector3D q = world.map(QVector3D(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
                    triangle[c] = {q.x(), q.y(), q.z()};
                }
                // Turning keeps the winding where sorting would lose it: (1,0,0) (0,1,0) (0,0,0)
                // becomes (0,0,0) (1,0,0) (0,1,0), while the same face seen from behind becomes
                // (0,0,0) (0,1,0) (1,0,0) and stays different.
                std::rotate(triangle.begin(), std::min_element(triangle.begin(), triangle.end()), triangle.end());
                out.insert(triangle);
            }
        }
    });
    return out;
}

// Gives the matching lines in file order, so an index into the result is the OBJ number less one.
// The prefix needs its blank: "v " leaves out the "vt " and "vn " lines.
QStringList linesStartingWith(const QString& path, const QString& prefix)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(st::readFile(path)).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

MaterialPtr colouredMaterial(Color colour)
{
    auto material = std::make_shared<Material>();
    material->diffuse.contents = colour;
    return material;
}

// The four corners are not in order around the square: 2 is the upper left and 3 the upper right,
// so {0, 1, 2} and {1, 3, 2} are its two halves. All four positions are there even when the
// indices use three, which matters wherever "v " lines are counted. Each of the elements gets the
// same indices.
GeometryPtr triangleGeometry(std::vector<std::uint32_t> indices, std::size_t elements = 1)
{
    auto geometry = std::make_shared<Geometry>();
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    for (std::size_t e = 0; e < elements; ++e)
        geometry->elements.push_back(GeometryElement::triangles(indices));
    return geometry;
}

} // namespace

TEST(ObjWriter, ReadBackByTheImportLibraryGivesTheSameTrianglesAndAnUprightTexture)
{
    st::TempDir dir;
    const QString glb = dir.writeFile(QStringLiteral("quad.glb"), texturedQuadGlb());
    const QString obj = dir.filePath(QStringLiteral("quad.obj"));
    const auto written = ObjWriter::convert(glb, obj);
    ASSERT_TRUE(written.ok()) << written.error().explanation().toStdString();

    // OBJ counts v upwards: the quad's top corners sit on the image's top edge, v = 1.
    const QStringList vt = linesStartingWith(obj, QStringLiteral("vt "));
    // Each v is flipped to 1 - v: corner 0 at the bottom has 1 in the GLB and 0 here, corner 3 at
    // the top has 0 there and 1 here.
    EXPECT_EQ(vt, (QStringList{QStringLiteral("vt 0.000000 0.000000"), QStringLiteral("vt 1.000000 0.000000"),
                               QStringLiteral("vt 1.000000 1.000000"), QStringLiteral("vt 0.000000 1.000000")}));

    const Scene original = GltfReader::read(glb).value();
    const Scene back = readObj(obj);
    // The readers may order or split vertices differently, so the triangles are compared and not
    // the vertex lists.
    EXPECT_EQ(trianglesOf(back), trianglesOf(original));

    // Sample the texture the reader found through the written coordinates, at the centre of
    // each triangle: the upper triangle shows red, the lower one blue.
    int sampled = 0;
    back.rootNode().forEach([&sampled](const Node& node) {
        if (!node.geometry)
            return;
        const Geometry& g = *node.geometry;
        ASSERT_FALSE(g.materials.empty());
        const MaterialImagePtr image = g.materials.front()->diffuse.image();
        ASSERT_TRUE(image);
        const QImage texture = image->image();
        const auto p = g.firstSource(GeometrySource::Semantic::vertex)->floatVectors(3).value();
        const auto uv = g.firstSource(GeometrySource::Semantic::texcoord)->floatVectors(2).value();
        const auto indices = g.elements.front().triangleIndices().value();
        for (std::size_t t = 0; t < indices.size(); t += 3) {
            // The centre is the mean of the three corners. For the lower triangle y = (0 + 0 + 1)
            // / 3 and v = (1 + 1 + 0) / 3, which is row int(0.667 x 8) = 5, in the blue half. For
            // the upper one v = 1/3 gives row 2, in the red half. A v that was not flipped on
            // writing would swap the two colours.
            float y = 0, u = 0, v = 0;
            for (int c = 0; c < 3; ++c) {
                y += p[3 * indices[t + c] + 1] / 3;
                u += uv[2 * indices[t + c]] / 3;
                v += uv[2 * indices[t + c] + 1] / 3; // the reader counts v from the top row again
            }
            const QColor texel = texture.pixelColor(int(u * texture.width()), int(v * texture.height()));
            EXPECT_EQ(texel, y > 0.5f ? QColor(Qt::red) : QColor(Qt::blue)) << "triangle centred at y = " << y;
            ++sampled;
        }
    });
    EXPECT_EQ(sampled, 2);
}

TEST(ObjWriter, SideFilesTakeTheNameWithoutBlanks)
{
    st::TempDir dir;
    const QString glb = dir.writeFile(QStringLiteral("quad.glb"), texturedQuadGlb());
    const QString obj = dir.filePath(QStringLiteral("Robot head 2026-03-01 14-05-09.obj"));
    ASSERT_TRUE(ObjWriter::convert(glb, obj).ok());
    // Many readers end a file name in an mtllib or map_Kd line at the first blank, so the side
    // files get underscores. The OBJ itself keeps the name it was given.
    EXPECT_EQ(ObjWriter::sideFileBase(obj), QStringLiteral("Robot_head_2026-03-01_14-05-09"));
    EXPECT_EQ(linesStartingWith(obj, QStringLiteral("mtllib ")),
              QStringList{QStringLiteral("mtllib Robot_head_2026-03-01_14-05-09.mtl")});
    const QString mtl = dir.filePath(QStringLiteral("Robot_head_2026-03-01_14-05-09.mtl"));
    // The number at the end counts the pictures of this export from 0.
    EXPECT_EQ(linesStartingWith(mtl, QStringLiteral("map_Kd ")),
              QStringList{QStringLiteral("map_Kd Robot_head_2026-03-01_14-05-09_0.png")});
    EXPECT_FALSE(QImage(dir.filePath(QStringLiteral("Robot_head_2026-03-01_14-05-09_0.png"))).isNull());

    // The import library finds the material library and the texture by those names.
    const Scene back = readObj(obj);
    // One material with a picture is enough: it can only come about if the OBJ led the reader to
    // the library and the library to the PNG.
    bool textured = false;
    back.rootNode().forEach([&textured](const Node& node) {
        if (node.geometry && !node.geometry->materials.empty())
            textured = textured || node.geometry->materials.front()->diffuse.isImage();
    });
    EXPECT_TRUE(textured);
}

TEST(ObjWriter, AnUntexturedMeshHasNoCoordinatesAndFacesWithoutThem)
{
    st::TempDir dir;
    st::GltfFixture gltf;
    st::FixtureMaterial material;
    material.baseColorTexture = gltf.addImage(QImage(4, 4, QImage::Format_RGB32)); // no coordinates to use it
    st::FixturePrimitive cube = st::unitCube();
    cube.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("cube", gltf.addMesh({cube}))});
    const QString obj = dir.filePath(QStringLiteral("cube.obj"));
    ASSERT_TRUE(ObjWriter::convert(dir.writeFile(QStringLiteral("cube.glb"), gltf.glb()), obj).ok());

    EXPECT_TRUE(linesStartingWith(obj, QStringLiteral("vt ")).isEmpty());
    // The cube's faces share their corners, so there are 8 positions and 8 normals for 12
    // triangles.
    EXPECT_EQ(linesStartingWith(obj, QStringLiteral("v ")).size(), 8);
    EXPECT_EQ(linesStartingWith(obj, QStringLiteral("vn ")).size(), 8);
    const QStringList faces = linesStartingWith(obj, QStringLiteral("f "));
    ASSERT_EQ(faces.size(), 12);
    // The place between the slashes is left empty when there are no texture coordinates. The
    // normal has the same number as its position, as one is written for each vertex.
    EXPECT_EQ(faces.front(), QStringLiteral("f 1//1 2//2 6//6"));
    // Without coordinates a picture could not be placed on the mesh, so neither the map_Kd line
    // nor the PNG is written.
    EXPECT_TRUE(linesStartingWith(dir.filePath(QStringLiteral("cube.mtl")), QStringLiteral("map_Kd")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("cube_0.png"))));
    // The corner at (0.5, 0.5, 0.5) gets a normal pointing away from the cube.
    const QStringList normals = linesStartingWith(obj, QStringLiteral("vn "));
    // Item 0 of the split line is "vn", so x, y and z are items 1 to 3. One or two triangles of
    // each face meet at the corner; if each counts the same, the smallest part is 1 / sqrt(1 + 4 +
    // 4) = 0.33, still above the limit of 0.3. An even mean would give 0.58.
    const QStringList corner = normals[5].split(QLatin1Char(' '));
    EXPECT_GT(corner[1].toFloat(), 0.3f);
    EXPECT_GT(corner[2].toFloat(), 0.3f);
    EXPECT_GT(corner[3].toFloat(), 0.3f);
}

TEST(ObjWriter, GathersEveryNodeInWorldSpaceWithItsOwnMaterials)
{
    // One geometry shown by two nodes, with coordinates; a second geometry without any.
    Scene scene;
    GeometryPtr shared = triangleGeometry({0, 1, 2});
    const std::vector<float> uv = {0, 0, 1, 0, 0, 1, 1, 1};
    shared->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, uv, 2));
    shared->materials = {colouredMaterial({0.2f, 0.4f, 0.6f, 1})};
    auto first = Node::make(QStringLiteral("first"));
    first->geometry = shared;
    auto second = Node::make(QStringLiteral("second"));
    second->geometry = shared;
    // The shift belongs to the node, not to the shared geometry, so the writer has to place the
    // vertices once for each node.
    second->transform.translate(10, 0, 0);
    auto plain = Node::make(QStringLiteral("plain"));
    plain->geometry = triangleGeometry({1, 3, 2});
    scene.rootNode().addChild(first);
    scene.rootNode().addChild(second);
    scene.rootNode().addChild(plain);

    st::TempDir dir;
    const QString obj = dir.filePath(QStringLiteral("parts.obj"));
    ASSERT_TRUE(ObjWriter::write(scene, obj).ok());
    const QStringList v = linesStartingWith(obj, QStringLiteral("v "));
    // Three nodes with four positions each; the shared geometry is written twice.
    ASSERT_EQ(v.size(), 12);
    // Index 5 is vertex 1 of the second node, after the first node's four: x = 1 + 10.
    EXPECT_EQ(v[5], QStringLiteral("v 11.000000 0.000000 0.000000"));
    // Texture coordinates on one geometry set them for the whole file: the plain vertices get 0, 0.
    const QStringList vt = linesStartingWith(obj, QStringLiteral("vt "));
    ASSERT_EQ(vt.size(), 12);
    // Vertex 1 has the coordinates (1, 0), and the flip makes them (1, 1). Index 8 is the first
    // vertex of the plain node, whose filled-in coordinates stay at 0, 0 and are not flipped.
    EXPECT_EQ(vt[1], QStringLiteral("vt 1.000000 1.000000"));
    EXPECT_EQ(vt[8], QStringLiteral("vt 0.000000 0.000000"));
    EXPECT_EQ(linesStartingWith(obj, QStringLiteral("f ")).front(), QStringLiteral("f 1/1/1 2/2/2 3/3/3"));
    // Materials are numbered by use, so the two nodes that share one get an entry each, with the
    // same colour.
    EXPECT_EQ(linesStartingWith(obj, QStringLiteral("usemtl ")),
              (QStringList{QStringLiteral("usemtl material_0"), QStringLiteral("usemtl material_1"),
                           QStringLiteral("usemtl material_2")}));
    const QString mtl = dir.filePath(QStringLiteral("parts.mtl"));
    // The last colour is the light grey given to a geometry that has no material.
    EXPECT_EQ(linesStartingWith(mtl, QStringLiteral("Kd ")),
              (QStringList{QStringLiteral("Kd 0.200000 0.400000 0.600000"), QStringLiteral("Kd 0.200000 0.400000 0.600000"),
                           QStringLiteral("Kd 0.780000 0.780000 0.780000")}));
}

TEST(ObjWriter, ElementsTakeMaterialsInTurnAndFacesAreGroupedByMaterial)
{
    // Three elements of one triangle each, side by side, and two materials: the third
    // element draws with the first material.
    Scene scene;
    auto node = Node::make(QStringLiteral("n"));
    node->geometry = std::make_shared<Geometry>();
    // Three separate triangles starting at x = 0, 2 and 4, so the vertex numbers in a face tell
    // which element it came from.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0, 4, 0, 0, 5, 0, 0, 4, 1, 0};
    node->geometry->sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    node->geometry->elements = {GeometryElement::triangles({0, 1, 2}), GeometryElement::triangles({3, 4, 5}),
                                GeometryElement::triangles({6, 7, 8})};
    // Element i takes material i modulo 2, so elements 0 and 2 are red and element 1 is green.
    node->geometry->materials = {colouredMaterial({1, 0, 0, 1}), colouredMaterial({0, 1, 0, 1})};
    scene.rootNode().addChild(node);

    st::TempDir dir;
    const QString obj = dir.filePath(QStringLiteral("m.obj"));
    ASSERT_TRUE(ObjWriter::write(scene, obj).ok());
    QStringList body;
    for (const QString& line : QString::fromUtf8(st::readFile(obj)).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("f ")) || line.startsWith(QLatin1String("usemtl ")))
            body.append(line);
    // The third element's face moves up beside the first, ahead of the second. Each material is
    // named once, and the vertices keep their original numbers: the third triangle is still 7 8 9.
    EXPECT_EQ(body, (QStringList{QStringLiteral("usemtl material_0"), QStringLiteral("f 1//1 2//2 3//3"),
                                 QStringLiteral("f 7//7 8//8 9//9"), QStringLiteral("usemtl material_1"),
                                 QStringLiteral("f 4//4 5//5 6//6")}));
}

TEST(ObjWriter, FailuresSayWhatWentWrong)
{
    st::TempDir dir;
    auto unreadable = ObjWriter::convert(dir.writeFile(QStringLiteral("x.glb"), "junk"), dir.filePath(QStringLiteral("x.obj")));
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().title(), QStringLiteral("Export failed"));
    EXPECT_EQ(unreadable.error().explanation(), QStringLiteral("The model couldn't be loaded for OBJ export."));

    st::GltfFixture lines;
    st::FixturePrimitive line;
    line.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    line.indices = {0, 1, 1, 2};
    // In glTF, mode 1 draws separate lines, so the four indices are two segments; mode 0 below
    // draws points. Both primitives can be read but neither holds a triangle.
    line.mode = 1;
    st::FixturePrimitive points = st::unitCube();
    points.mode = 0;
    lines.addScene({lines.addNode("l", lines.addMesh({line, points}))});
    auto noMesh = ObjWriter::convert(dir.writeFile(QStringLiteral("l.glb"), lines.glb()), dir.filePath(QStringLiteral("l.obj")));
    ASSERT_FALSE(noMesh.ok());
    EXPECT_EQ(noMesh.error().explanation(), QStringLiteral("The model has no mesh to export as OBJ."));
    // The refusal must come before anything is written.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("l.obj"))));

    // A path that leads through a plain file can never be opened, whatever the user's rights, so
    // this fails even when the tests run as root.
    dir.writeFile(QStringLiteral("blocked"), "a file where a folder should be");
    auto unwritable = ObjWriter::convert(dir.writeFile(QStringLiteral("q.glb"), texturedQuadGlb()),
                                         dir.filePath(QStringLiteral("blocked/q.obj")));
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().title(), QStringLiteral("Export failed"));
}

// A disk that fills up while the OBJ is written: the MTL is written first and fits, the OBJ
// does not. Neither a new MTL beside the earlier OBJ nor an MTL alone may stay.
TEST(ObjWriter, AFullDiskLeavesTheFolderAsItWas)
{
    st::TempDir dir;
    QString whyNot;
    const auto disk = st::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("disk")), 1 << 20, &whyNot);
    if (!disk)
        GTEST_SKIP() << whyNot.toStdString();

    // A grid whose OBJ takes far more than one page, and whose MTL fits in one.
    constexpr int kSide = 30;
    st::FixturePrimitive grid;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            grid.positions.insert(grid.positions.end(), {float(x), float(y), 0});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // A row holds 31 vertices, so the one above a corner is 31 further on and the one
            // above to the right 32. The first cell gives the triangles 0 1 32 and 0 32 31.
            const std::uint32_t corner = std::uint32_t(y * (kSide + 1) + x);
            grid.indices.insert(grid.indices.end(), {corner, corner + 1, corner + kSide + 2, corner, corner + kSide + 2,
                                                     corner + kSide + 1});
        }
    st::GltfFixture gltf;
    gltf.addScene({gltf.addNode("grid", gltf.addMesh({grid}))});
    const QString glb = dir.writeFile(QStringLiteral("grid.glb"), gltf.glb());

    const QDir folder(disk->path());
    // The earlier files are written while there is room; their short texts are easy to tell from a
    // real export.
    const QString earlierObj = dir.writeFile(QStringLiteral("disk/grid.obj"), "earlier obj");
    const QString earlierMtl = dir.writeFile(QStringLiteral("disk/grid.mtl"), "earlier mtl");
    // Room for the MTL only.
    ASSERT_TRUE(disk->fillLeaving(1));
    // Hidden and system entries are listed as well, so a temporary file left by the writer would
    // be seen.
    const auto listing = [&folder] {
        return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    // Taken after filling, since the file that fills the disk stands in the same folder.
    const QStringList before = listing();

    // The first name would replace the earlier pair, the second would make a new one. In both
    // cases the folder has to look as it did before, and the message has to name the OBJ that was
    // asked for.
    for (const QString& name : {QStringLiteral("grid.obj"), QStringLiteral("fresh grid.obj")}) {
        const auto written = ObjWriter::convert(glb, folder.filePath(name));
        ASSERT_FALSE(written.ok()) << name.toStdString();
        EXPECT_EQ(written.error().title(), QStringLiteral("Export failed"));
        EXPECT_TRUE(written.error().explanation().contains(name)) << written.error().explanation().toStdString();
        EXPECT_EQ(listing(), before) << name.toStdString();
    }
    // The listing compares names only, so the contents are checked here: an MTL that had already
    // been replaced would show.
    EXPECT_EQ(st::readFile(earlierObj), "earlier obj");
    EXPECT_EQ(st::readFile(earlierMtl), "earlier mtl");

    // With room again the export goes through and replaces both.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral(".filler"))));
    ASSERT_TRUE(ObjWriter::convert(glb, earlierObj).ok());
    // Two triangles for each of the 900 cells, 1800 faces.
    EXPECT_EQ(linesStartingWith(earlierObj, QStringLiteral("f ")).size(), 2 * kSide * kSide);
    EXPECT_TRUE(st::readFile(earlierMtl).startsWith("# Sculptory OBJ material"));
    // The filler is gone and no temporary file has taken its place.
    EXPECT_EQ(listing(), (QStringList{QStringLiteral("grid.mtl"), QStringLiteral("grid.obj")}));
}

TEST(ObjWriter, WritesEachDistinctImageOnceAndEveryStripAndPolygonAsTriangles)
{
    // Like a model of four textures spread over many nodes and materials: three nodes share
    // one material, a fourth has a material of its own holding an equal copy of the same
    // picture, and a fifth a different picture. Two image files, not five.
    const auto picture = [](QRgb colour) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        return MaterialImage::fromImage(image, QStringLiteral("tex ture.png"));
    };
    const auto materialWith = [](MaterialImagePtr image) {
        auto material = std::make_shared<Material>();
        material->diffuse.contents = std::move(image);
        return material;
    };
    const MaterialPtr shared = materialWith(picture(qRgb(200, 30, 30)));
    const MaterialPtr copy = materialWith(picture(qRgb(200, 30, 30)));
    const MaterialPtr other = materialWith(picture(qRgb(30, 30, 200)));
    // A square as a strip (0 1 3 2) and as one polygon: two triangles each.
    const std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> uvs{0, 1, 1, 1, 1, 0, 0, 0};
    GeometryElement polygon;
    polygon.primitiveType = GeometryElement::PrimitiveType::polygon;
    polygon.primitiveCount = 1;
    polygon.bytesPerIndex = 1;
    // The polygon's corner count comes first, then its indices, one byte each. The length has to
    // be given because the text would otherwise end at the zero byte of index 0.
    polygon.data = QByteArray("\x04\x00\x01\x02\x03", 5);
    Scene scene;
    const MaterialPtr materials[] = {shared, shared, shared, copy, other};
    for (int n = 0; n < 5; ++n) {
        auto geometry = std::make_shared<Geometry>();
        geometry->sources = {GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3),
                             GeometrySource::fromFloats(GeometrySource::Semantic::texcoord, uvs, 2)};
        // Odd nodes get the polygon and even ones the strip, so both forms occur with the shared
        // material.
        geometry->elements = {n % 2 ? polygon : GeometryElement::make(GeometryElement::PrimitiveType::triangleStrip, {0, 1, 3, 2})};
        geometry->materials = {materials[n]};
        NodePtr node = Node::make(QStringLiteral("n%1").arg(n));
        node->geometry = geometry;
        // Steps of 2 keep the unit squares apart.
        node->transform.translate(float(2 * n), 0, 0);
        scene.rootNode().addChild(node);
    }
    st::TempDir dir;
    const QString objPath = dir.filePath(QStringLiteral("my model.obj"));
    ASSERT_TRUE(ObjWriter::write(scene, objPath).ok());
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    EXPECT_EQ(pngs, (QStringList{QStringLiteral("my_model_0.png"), QStringLiteral("my_model_1.png")}));
    const QByteArray mtl = st::readFile(dir.filePath(QStringLiteral("my_model.mtl")));
    // There is still one material entry for each node: four of them point at the first picture and
    // one at the second.
    EXPECT_EQ(mtl.count("map_Kd my_model_0.png"), 4);
    EXPECT_EQ(mtl.count("map_Kd my_model_1.png"), 1);
    // Five squares of two triangles each, whichever form they were stored in.
    EXPECT_EQ(trianglesOf(readObj(objPath)).size(), 10u);
}

TEST(ObjWriter, NonFinitePositionsNeverReachTheFile)
{
    const float inf = std::numeric_limits<float>::infinity();
    auto geometry = std::make_shared<Geometry>();
    // Only the fourth corner has an infinite x. The face 0 1 2 does not touch it and has to stay,
    // while 0 2 3 has to go.
    geometry->sources = {GeometrySource::fromFloats(GeometrySource::Semantic::vertex,
                                                    std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, inf, 1, 0}, 3)};
    geometry->elements = {GeometryElement::triangles({0, 1, 2, 0, 2, 3})};
    Scene scene;
    scene.rootNode().geometry = geometry;
    st::TempDir dir;
    const QString objPath = dir.filePath(QStringLiteral("m.obj"));
    ASSERT_TRUE(ObjWriter::write(scene, objPath).ok());
    // Lower case catches every spelling of the two words. The reader is not used here, since it
    // might drop bad numbers itself and hide them.
    const QByteArray text = st::readFile(objPath).toLower();
    EXPECT_FALSE(text.contains("inf"));
    EXPECT_FALSE(text.contains("nan"));
    EXPECT_EQ(text.count("\nf "), 1); // the face on the far corner is gone
}

// Readers multiply map_Kd by Kd, as the format says: a texture with no tint is multiplied by
// white, a tinted one by its tint, and a material without a texture keeps its colour.
TEST(ObjWriter, KdIsTheFactorATextureIsMultipliedBy)
{
    struct Case {
        const char* name;
        std::vector<double> baseColorFactor; // linear, as glTF stores it
        bool textured;
        QString kd;
    };
    // The curve for 0.2140411 is 1.055 x 0.2140411^(1/2.4) - 0.055 = 0.5, while 0 and 1 stay as
    // they are. The fourth number is the opacity and is no part of Kd.
    const std::vector<Case> cases = {
        {"textured, untinted", {1, 1, 1, 1}, true, QStringLiteral("Kd 1.000000 1.000000 1.000000")},
        // Linear 0.214 is sRGB 0.5, the form Kd takes like every colour this writer puts down.
        {"textured, tinted", {0.2140411, 1, 0, 1}, true, QStringLiteral("Kd 0.500000 1.000000 0.000000")},
        {"coloured", {0.2140411, 1, 0, 1}, false, QStringLiteral("Kd 0.500000 1.000000 0.000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st::GltfFixture gltf;
        st::FixturePrimitive quad;
        quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        quad.uv0 = {0, 1, 1, 1, 1, 0, 0, 0};
        quad.indices = {0, 1, 2, 0, 2, 3};
        st::FixtureMaterial material;
        material.baseColorFactor = c.baseColorFactor;
        if (c.textured)
            material.baseColorTexture = gltf.addImage(QImage(8, 8, QImage::Format_RGB32));
        quad.material = gltf.addMaterial(material);
        gltf.addScene({gltf.addNode("quad", gltf.addMesh({quad}))});
        // Each case has a folder of its own, so no MTL or PNG from the case before can be found by
        // mistake.
        st::TempDir dir;
        const QString obj = dir.filePath(QStringLiteral("quad.obj"));
        ASSERT_TRUE(ObjWriter::convert(dir.writeFile(QStringLiteral("quad.glb"), gltf.glb()), obj).ok());
        const QString mtl = dir.filePath(QStringLiteral("quad.mtl"));
        EXPECT_EQ(linesStartingWith(mtl, QStringLiteral("Kd ")), QStringList{c.kd});
        // The second and third cases have the same Kd and differ only in this line.
        EXPECT_EQ(linesStartingWith(mtl, QStringLiteral("map_Kd ")).size(), c.textured ? 1 : 0);
    }
}

// A scanned model's colours are its vertices' own: they follow each position as three sRGB
// numbers, which our reader, the import library and Blender all read back.
TEST(ObjWriter, VertexColoursFollowTheirPositions)
{
    //   2
    //   | \      red, green and a mid grey (sRGB 0.5, linear 0.214) at the corners
    //   0--1
    Scene scene;
    auto geometry = std::make_shared<Geometry>();
    // Colours are stored as linear RGBA, four floats to a vertex. The OBJ line has room for three,
    // so the opacity is not written.
    geometry->sources = {
        GeometrySource::fromFloats(GeometrySource::Semantic::vertex, std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, 3),
        GeometrySource::fromFloats(GeometrySource::Semantic::color,
                                   std::vector<float>{1, 0, 0, 1, 0, 1, 0, 1, 0.2140411f, 0.2140411f, 0.2140411f, 1}, 4),
    };
    geometry->elements = {GeometryElement::triangles({0, 1, 2})};
    scene.rootNode().geometry = geometry;
    // A second part without colours is white, so that every vertex line has the same form.
    auto plain = Node::make(QStringLiteral("plain"));
    plain->geometry = triangleGeometry({1, 3, 2});
    scene.rootNode().addChild(plain);

    st::TempDir dir;
    const QString obj = dir.filePath(QStringLiteral("scan.obj"));
    ASSERT_TRUE(ObjWriter::write(scene, obj).ok());
    const QStringList v = linesStartingWith(obj, QStringLiteral("v "));
    // Three vertices of the first part and four of the second, its unused corner included.
    ASSERT_EQ(v.size(), 7);
    EXPECT_EQ(v[0], QStringLiteral("v 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000"));
    EXPECT_EQ(v[1], QStringLiteral("v 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000"));
    // The stored 0.2140411 is linear and is written as sRGB 0.5, the same conversion that Kd gets.
    EXPECT_EQ(v[2], QStringLiteral("v 0.000000 1.000000 0.000000 0.500000 0.500000 0.500000"));
    EXPECT_EQ(v[3], QStringLiteral("v 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000"));

    // Our reader gives the linear colours back.
    auto back = ObjReader::read(obj);
    ASSERT_TRUE(back.ok()) << back.error().explanation().toStdString();
    // Whole thousandths hide the small error of writing six decimals and converting back: sRGB 0.5
    // returns as about 0.21404 and becomes 214. The set reduces the vertices to the distinct
    // colours, so their order and any splitting by the reader do not matter.
    std::set<std::array<int, 3>> colours; // per mille
    back->rootNode().forEach([&colours](const Node& node) {
        if (!node.geometry)
            return;
        const GeometrySource* source = node.geometry->firstSource(GeometrySource::Semantic::color);
        ASSERT_TRUE(source);
        const auto values = source->floatVectors(3).value();
        for (std::size_t i = 0; i + 2 < values.size(); i += 3)
            colours.insert({int(std::lround(values[i] * 1000)), int(std::lround(values[i + 1] * 1000)),
                            int(std::lround(values[i + 2] * 1000))});
    });
    EXPECT_EQ(colours, (std::set<std::array<int, 3>>{{1000, 0, 0}, {0, 1000, 0}, {214, 214, 214}, {1000, 1000, 1000}}));

    // Blender, the editor this OBJ is made for, reads them as a colour attribute.
    const QString blender = QStandardPaths::findExecutable(QStringLiteral("blender"));
    // The skip comes after the checks on the text and on our own reader, so those run on every
    // machine.
    if (blender.isEmpty())
        GTEST_SKIP() << "Blender is not installed";
    // Blender writes other messages to the same output, so each colour line gets a mark in front.
    // Three decimals make the sRGB values comparable as text.
    const QString script = dir.writeFile(QStringLiteral("read.py"), R"(import bpy, sys
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=sys.argv[-1])
for mesh in sorted((o.data for o in bpy.context.selected_objects), key=lambda m: len(m.vertices)):
    for attribute in mesh.color_attributes:
        for item in attribute.data:
            print("COLOUR %.3f %.3f %.3f" % tuple(item.color_srgb[:3]))
)");
    // Blender runs without a window and without the user's settings. It leaves everything after
    // "--" to the script, which takes the last argument as the OBJ's path.
    const st::ToolRun run = st::runTool(blender, {QStringLiteral("-b"), QStringLiteral("--factory-startup"),
                                                  QStringLiteral("-P"), script, QStringLiteral("--"), obj});
    ASSERT_TRUE(run.started);
    QStringList read;
    for (const QString& line : run.output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("COLOUR ")))
            read << line.mid(7);
    // The vertices come in the order of the meshes, so the lines are sorted to match the expected
    // list.
    read.sort();
    read.removeDuplicates(); // Blender leaves out the white part's unused corner
    EXPECT_EQ(read, (QStringList{QStringLiteral("0.000 1.000 0.000"), QStringLiteral("0.500 0.500 0.500"),
                                 QStringLiteral("1.000 0.000 0.000"), QStringLiteral("1.000 1.000 1.000")}))
        << run.output.toStdString();
}
