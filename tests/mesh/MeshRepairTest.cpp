/*
 * Runs the MeshRepair functions over small hand-built meshes and compares the results with counts
 * worked out by hand. The usual path is to build a shape, damage it in a known way, repair it,
 * then check its vertices, indices, colours or signed volume. boundaryEdgeCount and
 * nonManifoldEdgeCount are the yardsticks: the first counts edges with one triangle, the second
 * edges with more than two. Both go by vertex index, so corners split at one point count as
 * separate until welding joins them.
 */
#include "mesh/MeshRepair.h"

#include "mesh/MeshBuilders.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sculptory::mesh;
using namespace sculptory::testing;

namespace {

using Indices = std::vector<std::uint32_t>;

//  3 ---- 2        two triangles sharing the edge 0-2, written with their own corners
//  |    / |        (0, 1, 2) and (3, 4, 5), where 3 sits on 0 and 5 on 2
//  |  /   |
//  0 ---- 1
BakedMesh looseQuad()
{
    BakedMesh mesh;
    // Corner 0 is red and its twin, corner 3, is blue, so the colour left after welding tells
    // which of the two was kept.
    mesh.vertices = {vertex(0, 0, 0, 255, 0, 0), vertex(1, 0, 0), vertex(1, 1, 0),
                     vertex(0, 0, 0, 0, 0, 255), vertex(1, 1, 0), vertex(0, 1, 0)};
    mesh.indices = {0, 1, 2, 3, 4, 5};
    return mesh;
}

TEST(MeshRepair, WeldingJoinsCornersAtOnePointAndKeepsTheFirstColour)
{
    const BakedMesh loose = looseQuad();
    // Unwelded, the triangles share no index: 3 + 3 open edges. Welded, the diagonal 0-2 has two
    // triangles and drops out, which leaves 4.
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(loose), 6u);

    const BakedMesh welded = MeshRepair::welding(loose);
    ASSERT_EQ(welded.vertices.size(), 4u);
    // Corner 3 folds into 0 and corner 4 into 2; corner 5 is the fourth distinct point and becomes
    // 3. Vertices are numbered in the order they first appear.
    EXPECT_EQ(welded.indices, (Indices{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(welded), 4u);
    EXPECT_EQ(welded.vertices[0].r, 255) << "the red corner came first";
    EXPECT_EQ(welded.vertices[0].b, 0);

    // With no two corners at one point there is nothing to join, and welding must not reorder what
    // it is given.
    const BakedMesh closed = cube();
    const BakedMesh same = MeshRepair::welding(closed);
    EXPECT_EQ(same.indices, closed.indices);
    ASSERT_EQ(same.vertices.size(), closed.vertices.size());
    for (std::size_t i = 0; i < same.vertices.size(); ++i)
        EXPECT_EQ(same.vertices[i].x, closed.vertices[i].x);
}

TEST(MeshRepair, WeldingTellsPointsApartToAMillionthAtAnyScale)
{
    struct Case {
        const char* name;
        float a;
        float b;
        bool merged;
    };
    // At 0.5 the pairs scale to 500000.3 and 500003 millionths against 500000, so rounding joins
    // the first and parts the second. At 3000.25 neighbouring floats already lie 2^-12 apart,
    // about 244 millionths. 1e33 times a million passes the largest float, about 3.4e38, while
    // 1e27 times a million is 1e33: a coordinate compared unscaled must not match another's scaled
    // value.
    const Case cases[] = {
        {"near the origin, 0.3 millionths apart", 0.5f, 0.5000003f, true},
        {"near the origin, 3 millionths apart", 0.5f, 0.500003f, false},
        {"negative and positive zero", -0.0f, 0.0f, true},
        // Millimetre models pass 2147 units, where a millionth no longer fits 32 bits.
        {"millimetres, equal", 3000.25f, 3000.25f, true},
        {"millimetres, one float step apart", 3000.25f, std::nextafter(3000.25f, 4000.0f), false},
        {"past 2^31 millionths on both sides", 2200.0f, -2200.0f, false},
        {"huge, equal", 1e30f, 1e30f, true},
        {"huge, apart", 1e30f, 2e30f, false},
        {"too huge to scale, equal", 1e33f, 1e33f, true},
        {"too huge to scale, apart", 1e33f, 2e33f, false},
        {"too huge to scale, beside a point whose product it equals", 1e33f, 1e27f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakedMesh mesh;
        mesh.vertices = {vertex(c.a, 1, 2), vertex(c.b, 1, 2), vertex(7, 7, 7)};
        mesh.indices = {0, 1, 2};
        // The point (7, 7, 7) stays apart from the other two, so the count is 2 when a and b merge
        // and 3 when they don't.
        EXPECT_EQ(MeshRepair::welding(mesh).vertices.size(), c.merged ? 2u : 3u);
    }

    // Distinct points beyond the old key range stay distinct and keep every triangle.
    const BakedMesh big = splitCorners(cube({2500, -2600, 4000}, 10.0f));
    const BakedMesh welded = MeshRepair::welding(big);
    // The 12 triangles bring 36 separate corners. Getting 8 back with no open edge shows that
    // equal corners met and that no triangle was lost on the way.
    EXPECT_EQ(welded.vertices.size(), 8u);
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(welded), 0u);
}

TEST(MeshRepair, WeldingDropsNonFiniteVerticesWithTheirTriangles)
{
    BakedMesh mesh = cube();
    mesh.vertices.push_back(vertex(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    mesh.vertices.push_back(vertex(0, std::numeric_limits<float>::infinity(), 0));
    // The first triangle uses the NaN vertex 8, the second the infinite vertex 9, and the third is
    // finite. Only the third may stay, which gives 12 + 1 triangles. Its numbers don't shift,
    // because the bad vertices come after the cube's eight.
    mesh.indices.insert(mesh.indices.end(), {8, 1, 2, 0, 9, 3, 1, 2, 3});
    const BakedMesh welded = MeshRepair::welding(mesh);
    EXPECT_EQ(welded.vertices.size(), 8u);
    ASSERT_EQ(welded.indices.size(), 12u * 3 + 3);
    EXPECT_EQ(Indices(welded.indices.end() - 3, welded.indices.end()), (Indices{1, 2, 3}));
}

TEST(MeshRepair, DeduplicationKeepsTheFirstOfEachFaceAndDropsDegenerates)
{
    BakedMesh mesh;
    mesh.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    // After the first face come its reverse, its rotation and a triangle that uses corner 0 twice.
    // A face is known by its set of corners, so neither winding nor starting corner makes it a new
    // one.
    mesh.indices = {0, 1, 2, 2, 1, 0, 1, 2, 0, 0, 0, 1};
    EXPECT_EQ(MeshRepair::deduplicatingFaces(mesh).indices, (Indices{0, 1, 2}));
}

TEST(MeshRepair, StrippingRemovesAFinButKeepsClosedPiecesOnASharedEdge)
{
    // A square fin standing on the cube's edge 0-1 (two triangles up from it, below y = 0).
    BakedMesh finned = cube();
    finned.vertices.push_back(vertex(0, -1, 0));
    finned.vertices.push_back(vertex(1, -1, 0));
    // Edge 0-1 now carries the cube's two triangles and the fin's (0, 1, 9). The fin's edges 1-9,
    // 9-8 and 8-0 have one triangle each, and these open edges set it apart from the closed cube.
    finned.indices.insert(finned.indices.end(), {0, 1, 9, 0, 9, 8});
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(finned), 1u);
    const BakedMesh stripped = MeshRepair::strippingInternalGeometry(finned);
    EXPECT_EQ(stripped.indices, cube().indices);
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(stripped), 0u);

    // Two closed cubes meeting along one edge: neither is open, both stay.
    BakedMesh pair = cube();
    // The second cube touches the first along x = 1, y = 1. Two triangles from each cube meet
    // there, so the welded edge carries four and counts as non-manifold, yet 2 × 36 indices must
    // remain.
    append(pair, cube({1, 1, 0}));
    const BakedMesh joined = MeshRepair::welding(pair);
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(joined), 1u);
    EXPECT_EQ(MeshRepair::strippingInternalGeometry(pair).indices.size(), 72u);
}

TEST(MeshRepair, UnifyingWindingTurnsEveryPieceOutward)
{
    struct Case {
        const char* name;
        BakedMesh mesh;
    };
    BakedMesh oneFlipped = cube();
    // Swapping two corners of the third triangle, indices 6 to 8, reverses its winding and leaves
    // its place and shape alone.
    std::swap(oneFlipped.indices[7], oneFlipped.indices[8]);
    BakedMesh twoPieces = reversed(cube());
    append(twoPieces, cube({3, 0, 0}));
    const Case cases[] = {{"inside out", reversed(cube())},
                          {"one triangle flipped", oneFlipped},
                          {"one of two pieces inside out", twoPieces},
                          {"corners split apart", splitCorners(reversed(cube({-2, -2, -2}, 4)))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BakedMesh unified = MeshRepair::unifyingWinding(c.mesh);
        // Every piece outward: each cube's own volume is positive.
        for (std::size_t piece = 0; piece < unified.indices.size() / 36; ++piece) {
            // A piece is a block of 36 indices, which holds as long as the triangles come back in
            // their original order. The indices still refer to the whole mesh, so the piece takes
            // the full vertex array.
            BakedMesh one;
            one.vertices = unified.vertices;
            one.indices.assign(unified.indices.begin() + std::ptrdiff_t(36 * piece),
                               unified.indices.begin() + std::ptrdiff_t(36 * piece + 36));
            EXPECT_GT(signedVolume(one), 0.0) << "piece " << piece;
        }
    }
    EXPECT_EQ(MeshRepair::unifyingWinding(cube()).indices, cube().indices) << "an outward cube stays as it is";
}

TEST(MeshRepair, ClosingHolesCapsEachLoopWithAFan)
{
    // One missing triangle: a three-corner loop gets a centre vertex and three triangles.
    BakedMesh holed = cube();
    holed.vertices[0] = vertex(0, 0, 0, 10, 20, 30);
    holed.vertices[2] = vertex(0, 1, 0, 11, 20, 31);
    holed.vertices[3] = vertex(1, 1, 0, 11, 21, 30);
    holed.indices.erase(holed.indices.begin(), holed.indices.begin() + 3); // (0, 2, 3)
    const BakedMesh closed = MeshRepair::closingHoles(holed);
    ASSERT_EQ(closed.vertices.size(), 9u);
    // Eleven triangles are left and the fan adds three, one for each edge of the loop. The centre
    // vertex is appended after the cube's eight, hence index 8 below.
    EXPECT_EQ(closed.indices.size(), 11u * 3 + 9);
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(closed), 0u);
    EXPECT_GT(signedVolume(closed), 0.0);
    const auto& centre = closed.vertices[8];
    EXPECT_FLOAT_EQ(centre.x, 1.0f / 3);
    EXPECT_FLOAT_EQ(centre.y, 2.0f / 3);
    EXPECT_EQ(centre.r, 10); // (10 + 11 + 11) / 3, truncated
    EXPECT_EQ(centre.g, 20); // 61 / 3
    EXPECT_EQ(centre.b, 30); // 91 / 3

    // Two holes that meet at the top corner: the loop through it twice is filled as two fans.
    BakedMesh pinched = octahedron();
    Indices kept;
    for (std::size_t t = 0; t < 8; ++t)
        if (t != 0 && t != 3) // octants (+, +, +) and (-, -, +) share only the +z corner
            kept.insert(kept.end(), pinched.indices.begin() + std::ptrdiff_t(3 * t), pinched.indices.begin() + std::ptrdiff_t(3 * t + 3));
    pinched.indices = kept;
    const BakedMesh filled = MeshRepair::closingHoles(pinched);
    EXPECT_EQ(filled.vertices.size(), 8u);
    // Six faces remain, and each three-edge hole gets a centre and three triangles: 6 + 2
    // vertices, 6 + 6 triangles. One fan over the whole loop would visit the top corner twice and
    // put four triangles on the spoke to it, which the non-manifold count below would catch.
    EXPECT_EQ(filled.indices.size(), 6u * 3 + 6 * 3);
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(filled), 0u);
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(filled), 0u);

    // A closed mesh, seams split: welded, no vertex added.
    const BakedMesh seamed = splitCorners(cube());
    const BakedMesh same = MeshRepair::closingHoles(seamed);
    EXPECT_EQ(same.vertices.size(), 8u);
    EXPECT_EQ(same.indices.size(), 36u);
}

TEST(MeshRepair, RemovingNonManifoldFacesDropsEveryTriangleOnTheCrowdedEdge)
{
    // Three triangles on the edge 0-1, and one more elsewhere.
    BakedMesh mesh;
    mesh.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0), vertex(0, -1, 0),
                     vertex(0, 0, 1), vertex(5, 5, 5), vertex(6, 5, 5), vertex(5, 6, 5)};
    mesh.indices = {0, 1, 2, 1, 0, 3, 0, 1, 4, 5, 6, 7};
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(mesh), 1u);
    // The crowded edge is not open. The three triangles on it have two free edges each and the far
    // triangle three: 6 + 3 = 9.
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(mesh), 9u);
    EXPECT_EQ(MeshRepair::removingNonManifoldFaces(mesh).indices, (Indices{5, 6, 7}));
    EXPECT_EQ(MeshRepair::removingNonManifoldFaces(cube()).indices, cube().indices);
}

TEST(MeshRepair, TinyMeshesComeBackUnchanged)
{
    BakedMesh tiny;
    tiny.vertices = {vertex(0, 0, 0), vertex(1, 0, 0)};
    // Two indices form no triangle, so there are no edges to count, and the repairs must pass such
    // a short list through without reading a third corner.
    tiny.indices = {0, 1};
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(tiny), 0u);
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(tiny), 0u);
    EXPECT_EQ(MeshRepair::closingHoles(tiny).indices, tiny.indices);
    EXPECT_EQ(MeshRepair::removingNonManifoldFaces(tiny).indices, tiny.indices);
    EXPECT_TRUE(MeshRepair::closingHoles(BakedMesh{}).vertices.empty());
}

} // namespace
