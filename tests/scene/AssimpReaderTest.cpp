/*
 * Reads small models made in memory and checks the geometry, orientation and colours that
 * SceneReader gives them, then checks that unreadable files are refused. Each file is written to a
 * temporary directory first, because the reader takes a path. The helper firstGeometry finds the
 * mesh wherever it sits in the node tree, so the tests don't depend on how the importer nests its
 * nodes.
 */
#include "support/TempDir.h"

#include "scene/SceneReader.h"

#include <gtest/gtest.h>

using namespace sculptory::scene;
namespace st = sculptory::testing;

namespace {

// Returns null if no node has geometry. The scene's nodes hold the geometry, so the pointer must
// not be used after the scene is gone.
const Geometry* firstGeometry(const Scene& scene)
{
    const Geometry* found = nullptr;
    // The visit goes on after a match, so the check on found is what keeps the first geometry
    // instead of the last.
    scene.rootNode().forEach([&found](const Node& node) {
        if (!found && node.geometry)
            found = node.geometry.get();
    });
    return found;
}

} // namespace

TEST(SceneReader, ReadsStlTurnedUpAndPlyWithVertexColoursInLinearLight)
{
    st::TempDir dir;
    // Binary STL: 80-byte header, count, then one facet (normal, three corners, attribute).
    QByteArray stl(80, '\0');
    // The argument's type sets how many bytes are written, hence the explicit casts below: 80 + 4
    // + 12 × 4 + 2 = 134 bytes for the file. The values are copied in host order, which has to be
    // little-endian for STL.
    const auto append = [&stl](const auto& value) { stl.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(std::uint32_t(1));
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 2.f, 0.f})
        append(f);
    append(std::uint16_t(0));
    // The upper-case extension checks that the format is recognised whatever the case.
    auto fromStl = SceneReader::read(dir.writeFile(QStringLiteral("part.STL"), stl));
    ASSERT_TRUE(fromStl.ok()) << fromStl.error().explanation().toStdString();
    ASSERT_TRUE(firstGeometry(*fromStl));
    EXPECT_EQ(firstGeometry(*fromStl)->elements.at(0).primitiveCount, 1);
    const auto bounds = fromStl->boundingBox();
    ASSERT_TRUE(bounds);
    // STL is Z up: the file's +Y runs into the scene's −Z.
    EXPECT_EQ(bounds->min, QVector3D(0, 0, -2));
    // The corner (0, 2, 0) lands on (0, 0, −2), so the depth shows up in the minimum and the
    // maximum keeps z = 0.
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
    // Each vertex has the same three values in another order, so swapped channels or vertices
    // would fail too. Without conversion 128 would come out as about 0.502, and converted twice as
    // about 0.038.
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
    // Nothing was written under this name, so this covers a file that can't be opened, not one
    // with bad contents.
    EXPECT_FALSE(SceneReader::read(dir.filePath(QStringLiteral("missing.obj"))).ok());
}
