/*
 * Checks the binary PLY export at two levels. The first test encodes a four-vertex square in
 * memory and compares the header and chosen body bytes at fixed offsets. The second converts a GLB
 * on disk and has Open3D read the result, so an outside reader confirms the layout. It ends with a
 * model that fails to load.
 */
#include "export/PlyWriter.h"

#include "mesh/MeshBuilders.h"
#include "ExternalTools.h"
#include "PrintFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

using namespace sculptory;
using namespace sculptory::testing;

namespace {

// The property order fixes the body layout: three floats and four uchars make 16 bytes a vertex, a
// uchar count and three ints make 13 a face.
const QByteArray kHeaderTemplate = "ply\n"
                                   "format binary_little_endian 1.0\n"
                                   "comment Made with sculptory.app\n"
                                   "element vertex %1\n"
                                   "property float x\n"
                                   "property float y\n"
                                   "property float z\n"
                                   "property uchar red\n"
                                   "property uchar green\n"
                                   "property uchar blue\n"
                                   "property uchar alpha\n"
                                   "element face %2\n"
                                   "property list uchar int vertex_indices\n"
                                   "end_header\n";

QByteArray header(int vertices, int faces)
{
    // Each arg() fills the lowest marker left, so vertices must come before faces.
    return QString::fromLatin1(kHeaderTemplate).arg(vertices).arg(faces).toLatin1();
}

TEST(PlyWriter, WritesTheHeaderThenSixteenBytesPerVertexAndThirteenPerFace)
{
    BakedMesh mesh;
    mesh.vertices = {vertex(0, 0, 0, 10, 20, 30), vertex(1, 0, 0), vertex(1, 1, 0), vertex(0, 1, 0.5f)};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    const QByteArray ply = exporting::PlyWriter::encode(mesh);
    ASSERT_TRUE(ply.startsWith(header(4, 2)));
    const QByteArray body = ply.mid(header(4, 2).size());
    ASSERT_EQ(body.size(), 4 * 16 + 2 * 13);

    float z;
    // Byte 56: three whole vertices (48), then x and y of the fourth (8).
    std::memcpy(&z, body.constData() + 3 * 16 + 8, 4);
    EXPECT_EQ(z, 0.5f) << "coordinates as they are, Y up";
    EXPECT_EQ(body.mid(12, 4), QByteArray("\x0A\x14\x1E\xFF", 4)) << "colour, then opaque alpha";
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(std::uint8_t(body[v * 16 + 15]), 255);
    // The 64 bytes of vertices and the first face are skipped, leaving the second: count 3, then
    // 0, 2, 3 as little-endian ints. The explicit length keeps the literal from ending at its
    // first zero byte.
    EXPECT_EQ(body.mid(64 + 13, 13), QByteArray("\x03\x00\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 13));

    mesh.indices.push_back(1); // a seventh index is no face
    EXPECT_TRUE(exporting::PlyWriter::encode(mesh).startsWith(header(4, 2)));
}

TEST(PlyWriter, ConvertWritesAFileOpen3DReadsWithItsColours)
{
    TempDir dir;
    const QString model = writePrintFixture(dir, "model.glb", PrintFixture::repairable);
    const QString ply = dir.filePath("model.ply");
    ASSERT_TRUE(exporting::PlyWriter::convert(model, ply));
    // The expected counts come from loading the same GLB, so convert must neither merge nor drop
    // vertices or triangles relative to that load.
    const auto baked = mesh::BakedMesh::load(model);
    ASSERT_TRUE(baked);

    const ToolRun open3d = runPython(R"(
import sys, open3d
mesh = open3d.io.read_triangle_mesh(sys.argv[1])
print(len(mesh.vertices), len(mesh.triangles), mesh.has_vertex_colors())
)",
                                     {ply});
    // The whole output is compared, so one extra printed line would fail this too; trimmed() drops
    // the newline of print.
    EXPECT_EQ(open3d.output.trimmed(), QString("%1 %2 True").arg(baked->vertices.size()).arg(baked->triangleCount()))
        << open3d.output.toStdString();

    // The source exists but holds zero bytes, so loading fails, and the failure must leave no
    // output file.
    const auto failed = exporting::PlyWriter::convert(dir.writeFile("empty.glb", ""), dir.filePath("empty.ply"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().explanation(), "The model couldn't be loaded for export.");
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.ply")));
}

} // namespace
