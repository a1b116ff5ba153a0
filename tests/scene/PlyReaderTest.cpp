/*
 * Checks PLY reading by building files in memory, reading them, and comparing the resulting vertex
 * buffers, triangles, materials or error text with expected values. One small mesh, held in shared
 * tables, is written as text and in both binary byte orders, so a single set of expectations
 * covers all three encodings. Both writers must emit rows in exactly the order and types that the
 * shared header declares. The remaining tests use short handwritten files for strips, textures,
 * out-of-range colours, impossible counts and damage, and the last one cuts the shared files at
 * each shorter length.
 */
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "scene/PlyReader.h"
#include "scene/SceneReader.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;

namespace {

using Semantic = GeometrySource::Semantic;

// A quad and a triangle over five vertices, the triangle naming a vertex that does not
// exist (index 9):
//
//   3 ---- 2
//   |      |     4
//   0 ---- 1
//
// Colours are mid-range sRGB bytes, so a missing or doubled conversion to linear light shows.
const char* kHeaderBody = "element vertex 5\n"
                          "property float x\nproperty float y\nproperty float z\n"
                          "property float nx\nproperty float ny\nproperty float nz\n"
                          "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                          "property float s\nproperty float t\n"
                          "element face 2\n"
                          "property list uchar int vertex_indices\n"
                          "element edge 1\n"
                          "property int vertex1\nproperty int vertex2\n"
                          "end_header\n";

// Both writers derive texture coordinates from this table as s = x / 2 and t = y. Vertex 2 at (1,
// 1, 0) therefore gets (0.5, 1), which the flipped-row check relies on.
const float kPositions[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
// Used by the binary writer only. The text writer spells the same three numbers inside a literal,
// so a change here must be made there too.
const std::uint8_t kColours[3] = {64, 128, 192};
// The header stores each list length as a uchar, so a face added here can have at most 255
// corners.
const std::vector<std::vector<int>> kFaces = {{0, 1, 2, 3}, {1, 4, 9}};

// Writes one line per element, in the header's order: vertices, faces, then the edge.
// QByteArray::number() keeps six significant digits by default, so table values must stay short
// decimals to match the binary files exactly.
QByteArray asciiPly()
{
    QByteArray bytes = QByteArray("ply\nformat ascii 1.0\ncomment a test\n") + kHeaderBody;
    for (const auto& p : kPositions)
        bytes += QByteArray::number(p[0]) + ' ' + QByteArray::number(p[1]) + ' ' + QByteArray::number(p[2])
                 + " 0 0 1 64 128 192 " + QByteArray::number(p[0] / 2) + ' ' + QByteArray::number(p[1]) + '\n';
    for (const auto& face : kFaces) {
        // The corner count leads the row, as a PLY list requires: the quad becomes "4 0 1 2 3".
        bytes += QByteArray::number(qsizetype(face.size()));
        for (int i : face)
            bytes += ' ' + QByteArray::number(i);
        bytes += '\n';
    }
    // The single edge that the header declares. It comes last because the edge element is declared
    // after the faces.
    bytes += "0 1\n";
    return bytes;
}

// Packs the same rows with no separators, so each append must have exactly the width its property
// declares. A vertex takes 6 × 4 + 3 + 2 × 4 = 35 bytes, the quad 1 + 4 × 4 = 17 and the triangle
// 13; one wrong width would shift everything after it.
QByteArray binaryPly(bool bigEndian)
{
    // The parentheses matter: + binds tighter than ?:, so without them the condition would not be
    // bigEndian alone.
    QByteArray bytes = QByteArray("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian")
                       + " 1.0\n" + kHeaderBody;
    for (const auto& p : kPositions) {
        for (float v : {p[0], p[1], p[2], 0.0f, 0.0f, 1.0f})
            append(bytes, v, bigEndian);
        for (std::uint8_t c : kColours)
            append(bytes, c);
        append(bytes, p[0] / 2, bigEndian);
        append(bytes, p[1], bigEndian);
    }
    for (const auto& face : kFaces) {
        append(bytes, std::uint8_t(face.size()));
        for (int i : face)
            append(bytes, std::int32_t(i), bigEndian);
    }
    // The edge's two int properties, the same 0 and 1 that end the text file.
    append(bytes, std::int32_t(0), bigEndian);
    append(bytes, std::int32_t(1), bigEndian);
    return bytes;
}

} // namespace

TEST(PlyReader, ReadsTheSameMeshFromTextAndBothByteOrders)
{
    st::TempDir dir;
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"ascii", asciiPly()}, {"little endian", binaryPly(false)}, {"big endian", binaryPly(true)}};
    // Each round overwrites mesh.ply, and the trace names the encoding that failed.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto result = SceneReader::read(dir.writeFile(QStringLiteral("mesh.ply"), bytes));
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        const Geometry* geometry = firstGeometry(*result);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->vertexCount(), 5); // indexed as the file stores it, nothing welded
        // Element 7 is the y of vertex 2 (2 × 3 + 1), which is 1 in the position table.
        EXPECT_EQ(floatsOf(*geometry, Semantic::vertex, 3)[7], 1.0f);
        // The quad becomes two triangles; the triangle with index 9 alone is dropped.
        EXPECT_EQ(trianglesOf(*geometry), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        const auto colours = floatsOf(*geometry, Semantic::color, 4);
        // Five vertices of four components: the file has no alpha, yet one is expected for each
        // vertex, and it must be 1.
        ASSERT_EQ(colours.size(), 20u);
        EXPECT_NEAR(colours[0], 0.0513f, 1e-3); // sRGB 64 in linear light
        EXPECT_NEAR(colours[1], 0.2158f, 1e-3); // 128
        EXPECT_NEAR(colours[2], 0.5271f, 1e-3); // 192
        EXPECT_FLOAT_EQ(colours[3], 1.0f);
        const auto normals = floatsOf(*geometry, Semantic::normal, 3);
        ASSERT_EQ(normals.size(), 15u);
        EXPECT_FLOAT_EQ(normals[2], 1.0f);
        const auto uv = floatsOf(*geometry, Semantic::texcoord, 2);
        ASSERT_EQ(uv.size(), 10u);
        EXPECT_FLOAT_EQ(uv[4], 0.5f); // vertex 2: s = 0.5, t = 1 → v = 0 (top row)
        EXPECT_FLOAT_EQ(uv[5], 0.0f);
    }
}

TEST(PlyReader, ReadsFloatColoursStripsAndTheNamedTexture)
{
    st::TempDir dir;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The texture sits in the same folder as strip.ply, since the header comment names it without
    // a folder. The mesh is read from disk rather than parsed from bytes, so that there is a
    // folder to look in.
    dir.writeFile(QStringLiteral("scan/skin.png"), png);
    // The strip's leading 5 counts the −1 separator as well as the four vertex indices. The
    // properties also differ from the shared mesh: double positions, float colours with alpha, u
    // and v for s and t, and an int list length.
    const QByteArray text = "ply\nformat ascii 1.0\ncomment TextureFile skin.png\n"
                            "element vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
                            "property float red\nproperty float green\nproperty float blue\nproperty float alpha\n"
                            "property float u\nproperty float v\n"
                            "element tristrips 1\nproperty list int int vertex_indices\nend_header\n"
                            "0 0 0 0.5 0.5 0.5 0.25 0 0\n1 0 0 1 1 1 1 1 0\n0 1 0 0 0 0 1 0 1\n1 1 0 1 0 0 1 1 1\n"
                            "5 0 1 2 -1 3\n";
    auto result = PlyReader::read(dir.writeFile(QStringLiteral("scan/strip.ply"), text));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const Geometry* geometry = firstGeometry(*result);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(trianglesOf(*geometry), (std::vector<std::uint32_t>{0, 1, 2})); // "3" alone after −1 is no triangle
    const auto colours = floatsOf(*geometry, Semantic::color, 4);
    EXPECT_NEAR(colours[0], 0.2140f, 1e-3); // float 0.5 read as sRGB
    EXPECT_FLOAT_EQ(colours[3], 0.25f);     // alpha stays linear
    ASSERT_EQ(geometry->materials.size(), 1u);
    EXPECT_TRUE(geometry->materials.front()->diffuse.isImage());
}

// In text a byte colour may be written as any number; one out of range (found by fuzzing:
// it indexed past the byte table) is held to the byte's range instead.
TEST(PlyReader, TextByteColoursOutOfRangeAreClampedNotLookedUp)
{
    // The first vertex goes above the byte range, just below it, and far below what 32 bits can
    // hold; the last vertex's blue, 1e300, is far too large for any integer type.
    const QByteArray text = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                            "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                            "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0 2055 -1 -99999999999\n1 0 0 255 0 0\n0 1 0 0 0 1e300\n3 0 1 2\n";
    auto result = PlyReader::parse(text, QStringLiteral("bytes.ply"));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const auto colours = floatsOf(*firstGeometry(*result), Semantic::color, 4);
    // Three vertices of four components, so element 10 is the blue of vertex 2 (2 × 4 + 2), where
    // 1e300 must end as full intensity.
    ASSERT_EQ(colours.size(), 12u);
    EXPECT_FLOAT_EQ(colours[0], 1.0f);
    EXPECT_FLOAT_EQ(colours[1], 0.0f);
    EXPECT_FLOAT_EQ(colours[2], 0.0f);
    EXPECT_FLOAT_EQ(colours[10], 1.0f);
}

TEST(PlyReader, RefusesCountsTheFileCannotHoldBeforeAllocating)
{
    // A few hundred bytes declaring two billion vertices: refused from the header alone.
    const QByteArray huge = "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\n"
                            "property float x\nproperty float y\nproperty float z\n"
                            "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                            + QByteArray(200, '\0');
    // The count itself fits a signed 32-bit integer, but at 12 bytes a vertex the data would need
    // 24,000,000,000 bytes, which does not. Only 200 follow the header.
    auto result = PlyReader::parse(huge, QStringLiteral("huge.ply"));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().explanation().contains(QStringLiteral("2000000000 vertex")))
        << result.error().explanation().toStdString();

    // A face list whose count runs past the data.
    QByteArray longList = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n"
                          "property float x\nproperty float y\nproperty float z\n"
                          "element face 1\nproperty list uint int vertex_indices\nend_header\n";
    // Three complete vertices, so the failure has to come from the face list and not from missing
    // positions.
    for (int i = 0; i < 9; ++i)
        append(longList, 0.0f);
    // This count is 4,294,967,280, or −16 if taken as signed 32-bit. Four bytes per index also
    // overflows 32 bits, so a size check must be done in a wider type. Just one index follows.
    append(longList, std::uint32_t(0xFFFFFFF0));
    append(longList, std::int32_t(0));
    EXPECT_FALSE(PlyReader::parse(longList, QStringLiteral("list.ply")).ok());
}

TEST(PlyReader, DamagedFilesFailWithAReasonAndNeverReadPastTheEnd)
{
    // Each case stops at a different stage: the signature, the end of the header, the required
    // position properties, the format name, and a value that is not a number.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"not a ply at all", QStringLiteral("isn't a PLY file")},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", QStringLiteral("no end")},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n", QStringLiteral("x, y and z")},
        {"ply\nformat zip 1.0\nend_header\n", QStringLiteral("unknown")},
        {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\nend_header\n0 0 0\n0 0 zero\n",
         QStringLiteral("damaged")},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        auto result = PlyReader::parse(bytes, QStringLiteral("case.ply"));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().explanation().contains(reason)) << result.error().explanation().toStdString();
    }
    // The results are discarded because a cut may or may not leave a usable mesh; what counts is
    // that each call returns. The full length is left out, as the first test already reads the
    // whole files.
    for (const QByteArray& whole : {asciiPly(), binaryPly(false), binaryPly(true)})
        for (qsizetype length = 0; length < whole.size(); ++length)
            (void)PlyReader::parse(whole.left(length), QStringLiteral("cut.ply"));
}
