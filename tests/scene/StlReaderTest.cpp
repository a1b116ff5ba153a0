/*
 * Checks how STL files, binary and text, become scene geometry. A helper lays out binary files
 * from plain facets, and the text files are written by hand. The tests compare the resulting
 * vertex, normal and index arrays with numbers worked out by hand, then turn to input that must be
 * dropped or refused. Some go through SceneReader, which has to choose the reader, and the others
 * call StlReader directly.
 */
#include "ReaderTestSupport.h"
#include "support/TempDir.h"

#include "scene/SceneReader.h"
#include "scene/StlReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sculptory::scene;
using namespace sculptory::scene::testing;
namespace st = sculptory::testing;

namespace {

using Semantic = GeometrySource::Semantic;

// Values are in the file's own Z-up axes. The corners are three x, y, z triples in winding order,
// and binaryStl writes both arrays exactly as they stand.
struct Facet {
    float normal[3];
    float corners[9];
};

// The header is padded or cut to exactly 80 bytes, so the count always sits at bytes 80 to 83,
// where a later test overwrites it. Each facet adds 12 floats and a 16-bit field, 50 bytes in all.
QByteArray binaryStl(const std::vector<Facet>& facets, const QByteArray& headerText = "made by a test")
{
    QByteArray bytes = headerText.leftJustified(80, ' ', true);
    append(bytes, std::uint32_t(facets.size()));
    for (const Facet& facet : facets) {
        for (float v : facet.normal)
            append(bytes, v);
        for (float v : facet.corners)
            append(bytes, v);
        append(bytes, std::uint16_t(0));
    }
    return bytes;
}

// One triangle standing upright on the print bed (Z up): its top corner is 30 above it.
//
//        (0,0,30)
//          /|
//   (0,0,0)--(10,0,0)
const Facet kUpright{{0, -1, 0}, {0, 0, 0, 10, 0, 0, 0, 0, 30}};

} // namespace

// The second header starts with "solid", the word that opens a text STL, so that word alone can't
// decide the format.
TEST(StlReader, TurnsZUpToYUpAndKeepsEveryFacetsOwnVertices)
{
    st::TempDir dir;
    const Facet flat{{0, 0, 1}, {0, 0, 0, 10, 0, 0, 0, 20, 0}};
    for (const QByteArray& header : {QByteArray("binary"), QByteArray("solid but binary all the same")}) {
        SCOPED_TRACE(header.toStdString());
        auto result = SceneReader::read(dir.writeFile(QStringLiteral("box.stl"), binaryStl({kUpright, flat}, header)));
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        const Geometry* geometry = firstGeometry(*result);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->vertexCount(), 6); // two facets, three corners each, nothing welded
        const auto p = floatsOf(*geometry, Semantic::vertex, 3);
        // (x, y, z) → (x, z, −y): the upright triangle's top stands at scene Y = 30.
        EXPECT_EQ(p, (std::vector<float>{0, 0, 0, 10, 0, 0, 0, 30, 0, 0, 0, 0, 10, 0, 0, 0, 0, -20}));
        const auto n = floatsOf(*geometry, Semantic::normal, 3);
        // Six vertices with three components each. Index 2 is the first vertex's Z, and index 10
        // is the Y of vertex 3, the flat facet's first corner.
        ASSERT_EQ(n.size(), 18u);
        EXPECT_FLOAT_EQ(n[2], 1.0f);  // the upright facet faces the file's −Y, now the scene's +Z
        EXPECT_FLOAT_EQ(n[10], 1.0f); // the flat one faces up
        EXPECT_EQ(trianglesOf(*geometry), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    }
}

// Numbers come with exponents and a plus sign, and the second solid ends its lines with CR LF.
// Both solids must land in the same geometry, since the first one found is expected to hold all
// six vertices.
TEST(StlReader, ReadsTextFilesWithSeveralSolids)
{
    st::TempDir dir;
    const QByteArray text = "solid first one\n"
                            "  facet normal 0 -1 0\n    outer loop\n"
                            "      vertex 0 0 0\n      vertex 1.0e1 0 0\n      vertex 0 +0 3E1\n"
                            "    endloop\n  endfacet\n"
                            "endsolid first one\n"
                            "solid second\r\n facet normal 0 0 0\r\n  outer loop\r\n"
                            "   vertex 0 0 0\r\n   vertex 10 0 0\r\n   vertex 0 20 0\r\n  endloop\r\n endfacet\r\n"
                            "endsolid second\r\n";
    auto result = StlReader::read(dir.writeFile(QStringLiteral("two.stl"), text));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const Geometry* geometry = firstGeometry(*result);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(floatsOf(*geometry, Semantic::vertex, 3),
              (std::vector<float>{0, 0, 0, 10, 0, 0, 0, 30, 0, 0, 0, 0, 10, 0, 0, 0, 0, -20}));
    // A stored zero normal is replaced by the one the corners give.
    EXPECT_FLOAT_EQ(floatsOf(*geometry, Semantic::normal, 3)[10], 1.0f);
}

// One infinite or NaN coordinate is enough to drop the whole facet.
TEST(StlReader, DropsFacetsWithNonFiniteCornersAndSaysWhenNoneIsLeft)
{
    st::TempDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Facet broken{{0, 0, 1}, {0, 0, 0, inf, 0, 0, 0, 1, 0}};
    const Facet alsoBroken{{0, 0, 1}, {nan, 0, 0, 1, 0, 0, 0, 1, 0}};

    // The good facet sits between two broken ones, so reading must carry on after a drop.
    auto some = StlReader::read(dir.writeFile(QStringLiteral("some.stl"), binaryStl({broken, kUpright, alsoBroken})));
    ASSERT_TRUE(some.ok());
    EXPECT_EQ(triangleCount(*some), 1);
    for (float v : floatsOf(*firstGeometry(*some), Semantic::vertex, 3))
        EXPECT_TRUE(std::isfinite(v));

    // With no facet left the result is an error, not an empty scene.
    auto none = StlReader::read(dir.writeFile(QStringLiteral("none.stl"), binaryStl({broken, alsoBroken})));
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().explanation().contains(QStringLiteral("finite"))) << none.error().explanation().toStdString();
}

TEST(StlReader, RefusesCountsTheFileCannotHoldAndSurvivesEveryTruncation)
{
    st::TempDir dir;
    QByteArray lying = binaryStl({kUpright});
    // The count becomes 0xFFFFFFFF, which is the 4294967295 the message has to quote.
    lying[80] = lying[81] = lying[82] = lying[83] = char(0xFF); // four billion facets in 134 bytes
    auto result = StlReader::read(dir.writeFile(QStringLiteral("lying.stl"), lying));
    ASSERT_FALSE(result.ok());
    const QString why = result.error().explanation();
    EXPECT_TRUE(why.contains(QStringLiteral("4294967295"))) << why.toStdString();
    EXPECT_FALSE(why.contains(dir.path())) << "no absolute path in the message";

    const QByteArray binary = binaryStl({kUpright, kUpright});
    const QByteArray text = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid s\n";
    // Results are ignored because some cuts are still readable: text that loses only its last line
    // keeps a complete facet.
    for (const QByteArray& whole : {binary, text})
        for (qsizetype length = 0; length < whole.size(); ++length)
            (void)StlReader::parse(whole.left(length), QStringLiteral("cut.stl")); // no crash, no read past the end
    EXPECT_FALSE(StlReader::parse("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 zero 0\n", QStringLiteral("bad.stl")).ok());
    // Read as binary, these 300 bytes would claim 0x5A5A5A5A facets, far more than they can hold.
    EXPECT_FALSE(StlReader::parse(QByteArray(300, '\x5a'), QStringLiteral("garbage.stl")).ok());
}
