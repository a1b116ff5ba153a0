#include "support/TempDir.h"

#include "scene/SceneReader.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace sculptory::scene;
namespace st = sculptory::testing;

namespace {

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

const Geometry* firstGeometry(const Scene& scene)
{
    const Geometry* found = nullptr;
    scene.rootNode().forEach([&found](const Node& node) {
        if (!found && node.geometry)
            found = node.geometry.get();
    });
    return found;
}

// A unit square in two triangles with texture coordinates, using material "paint".
const char* kSquareObj = "mtllib %1\n"
                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                         "usemtl paint\n"
                         "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

} // namespace

TEST(AssimpReader, ReadsObjWithItsMaterialLibraryAndTexture)
{
    st::TempDir dir;
    dir.writeFile(QStringLiteral("model/paint.mtl"), "newmtl paint\nKd 1 0 0\nmap_Kd textures/wood.png\n");
    dir.writeFile(QStringLiteral("model/textures/wood.png"), pngBytes(QColor(90, 60, 30)));
    const QString path = dir.writeFile(QStringLiteral("model/square.obj"), QString::fromLatin1(kSquareObj).arg("paint.mtl").toUtf8());

    auto result = SceneReader::read(path);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const Geometry* geometry = firstGeometry(*result);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->vertexCount(), 4);
    ASSERT_EQ(geometry->elements.size(), 1u);
    EXPECT_EQ(geometry->elements[0].primitiveCount, 2);
    const auto uv = geometry->firstSource(GeometrySource::Semantic::texcoord)->floatVectors(2);
    ASSERT_TRUE(uv);
    // The file counts v from the bottom; the scene counts it from the top row.
    EXPECT_FLOAT_EQ((*uv)[1], 1.0f);
    const Material& material = *geometry->materials.at(0);
    ASSERT_TRUE(material.diffuse.isImage());
    EXPECT_EQ(material.diffuse.image()->image().pixelColor(0, 0), QColor(90, 60, 30));
}

TEST(AssimpReader, ReadsNoMaterialOrTextureFromOutsideTheModelFolder)
{
    st::TempDir dir;
    dir.writeFile(QStringLiteral("outside.mtl"), "newmtl paint\nKd 0 0 1\n");
    dir.writeFile(QStringLiteral("wood.png"), pngBytes(QColor(90, 60, 30)));
    dir.writeFile(QStringLiteral("model/paint.mtl"), "newmtl paint\nKd 1 0 0\nmap_Kd ../wood.png\n");

    struct Case {
        const char* name;
        QString library;
    };
    const Case cases[] = {{"material library above the folder", QStringLiteral("../outside.mtl")},
                          {"texture above the folder", QStringLiteral("paint.mtl")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.writeFile(QStringLiteral("model/square.obj"), QString::fromLatin1(kSquareObj).arg(c.library).toUtf8());
        auto result = SceneReader::read(path);
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        const Geometry* geometry = firstGeometry(*result);
        ASSERT_TRUE(geometry);
        const Material& material = *geometry->materials.at(0);
        EXPECT_FALSE(material.diffuse.isImage());
        if (const Color* colour = material.diffuse.color()) {
            EXPECT_NE(colour->b, 1.0f); // the outside library's blue never arrives
        }
    }
}

TEST(SceneReader, ReadsStlTurnedUpAndPlyWithVertexColoursInLinearLight)
{
    st::TempDir dir;
    // Binary STL: 80-byte header, count, then one facet (normal, three corners, attribute).
    QByteArray stl(80, '\0');
    const auto append = [&stl](const auto& value) { stl.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(std::uint32_t(1));
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 2.f, 0.f})
        append(f);
    append(std::uint16_t(0));
    auto fromStl = SceneReader::read(dir.writeFile(QStringLiteral("part.STL"), stl));
    ASSERT_TRUE(fromStl.ok()) << fromStl.error().explanation().toStdString();
    ASSERT_TRUE(firstGeometry(*fromStl));
    EXPECT_EQ(firstGeometry(*fromStl)->elements.at(0).primitiveCount, 1);
    const auto bounds = fromStl->boundingBox();
    ASSERT_TRUE(bounds);
    // STL is Z up: the file's +Y runs into the scene's −Z.
    EXPECT_EQ(bounds->min, QVector3D(0, 0, -2));
    EXPECT_EQ(bounds->max, QVector3D(2, 0, 0));

    const QByteArray ply = "ply\nformat ascii 1.0\nelement vertex 3\n"
                           "property float x\nproperty float y\nproperty float z\n"
                           "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                           "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                           "0 0 0 128 64 192\n1 0 0 64 192 128\n0 1 0 192 128 64\n3 0 1 2\n";
    auto fromPly = SceneReader::read(dir.writeFile(QStringLiteral("coloured.ply"), ply));
    ASSERT_TRUE(fromPly.ok()) << fromPly.error().explanation().toStdString();
    const GeometrySource* colours = firstGeometry(*fromPly)->firstSource(GeometrySource::Semantic::color);
    ASSERT_TRUE(colours);
    const auto rgba = colours->floatVectors(3);
    ASSERT_TRUE(rgba);
    // Mid-range sRGB bytes in linear light: a missing or doubled conversion would show.
    const float s64 = 0.05127f, s128 = 0.21586f, s192 = 0.52712f;
    const std::vector<float> expected{s128, s64, s192, s64, s192, s128, s192, s128, s64};
    ASSERT_EQ(rgba->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR((*rgba)[i], expected[i], 1e-4) << i;
}

TEST(AssimpReader, FilesItCannotReadFailWithTheirName)
{
    st::TempDir dir;
    for (const QString& name : {QStringLiteral("noise.obj"), QStringLiteral("noise.stl"), QStringLiteral("noise.ply"),
                                QStringLiteral("noise.xyz")}) {
        SCOPED_TRACE(name.toStdString());
        auto result = SceneReader::read(dir.writeFile(name, QByteArray("\x01\x02 not a model \x7f", 17)));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().explanation().contains(name));
    }
    EXPECT_FALSE(SceneReader::read(dir.filePath(QStringLiteral("missing.obj"))).ok());
}
