/*
 * Checks that a mesh prepared for printing comes back closed, outward facing and with its parts in
 * place, or empty when it encloses nothing. Two roads lead there: repair in place, which keeps the
 * vertex colours, and a remesh on a grid, which paints everything grey. The tests colour their
 * input and read the road taken from the colour of the result. More than 2000 open edges after
 * welding, or a repair that leaves the surface open, leads to the remesh.
 */
#include "mesh/PrintReadyMesh.h"

#include "mesh/MeshBuilders.h"
#include "mesh/MeshRepair.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace sculptory::mesh;
using namespace sculptory::testing;

namespace {

// Takes the mesh by value, so the caller's mesh keeps its colours and the painted copy is
// returned.
BakedMesh painted(BakedMesh mesh, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    for (auto& v : mesh.vertices) {
        v.r = r;
        v.g = g;
        v.b = b;
    }
    return mesh;
}

// Grey 200 on every vertex marks a remeshed result, so inputs must be painted in some other
// colour. An empty mesh would also pass, which is why callers first check that the volume is
// positive.
bool allGrey(const BakedMesh& mesh)
{
    return std::all_of(mesh.vertices.begin(), mesh.vertices.end(),
                       [](const auto& v) { return v.r == 200 && v.g == 200 && v.b == 200; });
}

// No boundary edge means no hole, and no non-manifold edge means no edge shared by too many
// triangles. A positive signed volume shows that the triangles face outward; it also fails an
// empty mesh, whose volume is 0.
void expectClosedAndOutward(const BakedMesh& mesh)
{
    EXPECT_EQ(MeshRepair::boundaryEdgeCount(mesh), 0u);
    EXPECT_EQ(MeshRepair::nonManifoldEdgeCount(mesh), 0u);
    EXPECT_GT(signedVolume(mesh), 0.0);
}

// A zig-zag strip of `triangles` triangles in the plane z = 0 (consistently wound), which
// has triangles + 2 open edges, beside a closed cube.
//   1---3---5 ...
//  / \ / \ /
// 0---2---4 ...
BakedMesh cubeWithStrip(int triangles)
{
    BakedMesh mesh = cube({0, 0, 5}, 2);
    // The strip's indices start after the cube's vertices, so the two pieces share none.
    const auto base = std::uint32_t(mesh.vertices.size());
    for (int i = 0; i < triangles + 2; ++i)
        mesh.vertices.push_back(vertex(0.01f * float(i), 0.02f * float(i % 2), 0));
    // Odd triangles swap their last two corners to keep one winding. Triangle 0 is (0, 2, 1) and
    // triangle 1 is (1, 2, 3), so their shared edge runs 2 to 1 in one and 1 to 2 in the other.
    for (std::uint32_t i = 0; i < std::uint32_t(triangles); ++i) {
        if (i % 2 == 0)
            mesh.indices.insert(mesh.indices.end(), {base + i, base + i + 2, base + i + 1});
        else
            mesh.indices.insert(mesh.indices.end(), {base + i, base + i + 1, base + i + 2});
    }
    return painted(mesh, 255, 0, 0);
}

TEST(PrintReadyMesh, AClosedMeshSplitAtItsSeamsIsWeldedAndKeepsItsColours)
{
    const BakedMesh seamed = painted(splitCorners(sphere(1.0f, 24, 12, true)), 10, 120, 240);
    const BakedMesh ready = MeshSolidify::printReady(seamed, 160);
    expectClosedAndOutward(ready);
    // Welding alone explains the vertex count, and the index count is unchanged, so no triangle
    // was added or lost.
    EXPECT_EQ(ready.vertices.size(), MeshRepair::welding(seamed).vertices.size());
    EXPECT_EQ(ready.indices.size(), seamed.indices.size() - 0) << "same triangles, no remesh";
    EXPECT_EQ(ready.vertices[0].g, 120);
}

TEST(PrintReadyMesh, SmallHolesAreCappedAndAnInvertedShellTurned)
{
    BakedMesh mesh = reversed(painted(cube(), 0, 255, 0));
    // The second erase works on the shortened list: positions 27 to 29 were 30 to 32 before the
    // first one. Swapping the two lines would cut out a different triangle.
    mesh.indices.erase(mesh.indices.begin() + 6, mesh.indices.begin() + 9);   // a hole in +z
    mesh.indices.erase(mesh.indices.begin() + 27, mesh.indices.begin() + 30); // and one in -x
    const BakedMesh ready = MeshSolidify::printReady(mesh, 64);
    expectClosedAndOutward(ready);
    // The 8 corners of the cube and 2 hole centres make 10.
    EXPECT_EQ(ready.vertices.size(), 10u) << "one centre vertex per hole";
    EXPECT_FALSE(allGrey(ready));
}

TEST(PrintReadyMesh, MoreThanTwoThousandOpenEdgesGoStraightToTheRemesh)
{
    // 1998 triangles have 5994 sides, and the 1997 shared edges use up two each, which leaves 2000
    // open edges. One more triangle gives 2001 and crosses the limit.
    const BakedMesh atLimit = cubeWithStrip(1998);
    ASSERT_EQ(MeshRepair::boundaryEdgeCount(MeshRepair::welding(atLimit)), 2000u);
    const BakedMesh repaired = MeshSolidify::printReady(atLimit, 64);
    expectClosedAndOutward(repaired);
    EXPECT_FALSE(allGrey(repaired)) << "2000 open edges are still repaired in place";

    const BakedMesh remeshed = MeshSolidify::printReady(cubeWithStrip(1999), 64);
    expectClosedAndOutward(remeshed);
    EXPECT_TRUE(allGrey(remeshed));
}

TEST(PrintReadyMesh, ARepairThatCannotCloseTheSurfaceFallsBackToTheRemesh)
{
    // A Moebius strip: 24 open edges, but no consistent winding, so its boundary cannot be
    // walked round and hole closing leaves it open.
    BakedMesh strip;
    constexpr int kSegments = 12;
    for (int i = 0; i < kSegments; ++i) {
        const double angle = 2 * std::numbers::pi * i / kSegments;
        for (const double side : {-0.3, 0.3}) {
            // The cross direction turns by half the angle, so after a full circle it points the
            // opposite way and the side at 0.3 arrives where the side at -0.3 began.
            const double radius = 1 + side * std::cos(angle / 2);
            strip.vertices.push_back(vertex(float(radius * std::cos(angle)), float(side * std::sin(angle / 2)),
                                            float(radius * std::sin(angle)), 9, 9, 9));
        }
    }
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        // Segment i joins vertex pair (2i, 2i + 1) to the next pair. The last one, i = 11, joins
        // 22 and 23 to 1 and 0 instead of 0 and 1, which closes the loop with the sides swapped.
        const std::uint32_t a = 2 * i, b = 2 * i + 1;
        const bool last = i + 1 == kSegments;
        const std::uint32_t c = last ? 1 : 2 * i + 2, d = last ? 0 : 2 * i + 3; // the half twist
        strip.indices.insert(strip.indices.end(), {a, c, b, b, c, d});
    }
    ASSERT_EQ(MeshRepair::boundaryEdgeCount(strip), 2u * kSegments);
    // With 24 open edges the strip is far below the limit, so this makes sure that the failed
    // repair is what leads to the remesh.
    ASSERT_GT(MeshRepair::boundaryEdgeCount(MeshRepair::closingHoles(strip)), 0u);

    const BakedMesh ready = MeshSolidify::printReady(strip, 64);
    expectClosedAndOutward(ready);
    EXPECT_TRUE(allGrey(ready));
}

TEST(PrintReadyMesh, ResolutionIsAtLeast64)
{
    BakedMesh open = sphere(1.0f, 24, 12);
    open.indices.resize(open.indices.size() / 2); // the upper half: open, but repairable...
    // Each speck brings three open edges, 6300 as built, which puts the mesh on the grid road
    // where the resolution matters.
    for (int i = 0; i < 2100; ++i) {              // ...were it not for 2100 loose specks' edges
        const auto base = std::uint32_t(open.vertices.size());
        open.vertices.insert(open.vertices.end(), {vertex(0.001f * float(i), -0.5f, 0), vertex(0.001f * float(i), -0.5f, 0.0005f),
                                                   vertex(0.001f * float(i) + 0.0005f, -0.5f, 0)});
        open.indices.insert(open.indices.end(), {base, base + 1, base + 2});
    }
    const BakedMesh at32 = MeshSolidify::printReady(open, 32);
    const BakedMesh at64 = MeshSolidify::printReady(open, 64);
    const BakedMesh at100 = MeshSolidify::printReady(open, 100);
    EXPECT_TRUE(allGrey(at64));
    // Equal indices show that 32 was raised to 64. The larger vertex count at 100 shows that the
    // value does count above that floor.
    EXPECT_EQ(at32.indices, at64.indices);
    EXPECT_EQ(at32.vertices.size(), at64.vertices.size());
    EXPECT_GT(at100.vertices.size(), at64.vertices.size());
}

TEST(PrintReadyMesh, InputsThatEncloseNoVolumeComeBackEmpty)
{
    // 700 loose slivers in two clumps far apart: every clump shrinks to a speck in the grid
    // and is cleaned away, and capping a sliver only lays a second face on it.
    BakedMesh slivers;
    // Odd and even slivers go to x = 10 and x = 0, 350 each. Dividing by 2 moves every next sliver
    // of a clump on by 0.00001. Together they have 2100 open edges as built.
    for (int i = 0; i < 700; ++i) {
        const float x = i % 2 ? 10.0f : 0.0f;
        const auto base = std::uint32_t(slivers.vertices.size());
        const float d = 0.00001f * float(i / 2);
        slivers.vertices.insert(slivers.vertices.end(), {vertex(x + d, 0, 0, 1, 2, 3), vertex(x + d, 0.001f, 0, 1, 2, 3),
                                                         vertex(x + d, 0, 0.001f, 1, 2, 3)});
        slivers.indices.insert(slivers.indices.end(), {base, base + 1, base + 2});
    }
    BakedMesh triangle;
    triangle.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    triangle.indices = {0, 1, 2};
    // Two flat squares in one plane, side by side.
    BakedMesh squares;
    // Using x for z as well puts both squares in the tilted plane z = x, with a gap of 1 between
    // them.
    for (const float x : {0.0f, 2.0f}) {
        const auto base = std::uint32_t(squares.vertices.size());
        squares.vertices.insert(squares.vertices.end(),
                                {vertex(x, 0, x), vertex(x + 1, 0, x + 1), vertex(x + 1, 1, x + 1), vertex(x, 1, x)});
        squares.indices.insert(squares.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Thousands of triangles whose corners all lie on one line.
    BakedMesh collinear;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        collinear.vertices.insert(collinear.vertices.end(),
                                  {vertex(float(i), 0, 0), vertex(float(i) + 0.5f, 0, 0), vertex(float(i) + 2, 0, 0)});
        collinear.indices.insert(collinear.indices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    // Holds a reference, so the meshes above must outlive the loop.
    struct Case {
        const char* name;
        const BakedMesh& mesh;
    };
    for (const Case& c : {Case{"slivers", slivers}, Case{"one triangle", triangle}, Case{"coplanar squares", squares},
                          Case{"collinear triangles", collinear}}) {
        SCOPED_TRACE(c.name);
        const BakedMesh ready = MeshSolidify::printReady(c.mesh, 64);
        // Only the triangles must be gone. The volume in the message is left undivided, hence its
        // wording.
        EXPECT_TRUE(ready.indices.empty()) << ready.indices.size() / 3 << " triangles, six times the volume "
                                           << signedVolume(ready);
    }
}

TEST(PrintReadyMesh, AnEmptyMeshComesBackEmpty)
{
    const BakedMesh ready = MeshSolidify::printReady(BakedMesh{}, 160);
    EXPECT_TRUE(ready.vertices.empty());
    EXPECT_TRUE(ready.indices.empty());
}

} // namespace

// A triangle soup (every triangle on its own corners, as STL files hold them) of separate
// closed objects prints as all of them, whichever road it takes. Leaving out specks drops
// only the bits narrower than 2 % of the model and counts them; real parts always stay.
TEST(PrintReadyMesh, SeparateObjectsAllPrintAndOnlySpecksAreLeftOut)
{
    BakedMesh objects = sphere(2.0f, 32, 16, false, {0, 0, 0}); // 33.5 units
    for (int i = 0; i < 15; ++i) { // fifteen cubes around it, 6 % to 9 % of the 21-unit extent
        // The cubes stand in a 5 by 3 grid, 3 apart in x and 4 in z. The largest side is 1.9, so
        // no two of them touch.
        const float side = 1.2f + 0.05f * float(i);
        append(objects, cube({5.0f + 3.0f * float(i % 5), 0, 4.0f * float(i / 5)}, side));
    }
    // Measured before the specks are added, so it is what must remain once they are dropped.
    // signedVolume returns six times the volume.
    const double partsVolume = signedVolume(objects) / 6.0;
    BakedMesh withSpecks = objects;
    // A side of 0.2 is about 1 % of the 21-unit extent, below the 2 % limit.
    for (int i = 0; i < 3; ++i) // three specks of 1 % floating above
        append(withSpecks, cube({6.0f * float(i), 6.0f, 1.0f}, 0.2f));
    const BakedMesh soup = splitCorners(painted(withSpecks, 255, 0, 0));

    BakedMesh perforated = soup;
    for (int i = 0; i < 2100; ++i) { // loose slivers beyond the repair's limit force the remesh
        const float x = 8.0f + 0.0002f * float(i);
        const auto base = std::uint32_t(perforated.vertices.size());
        perforated.vertices.insert(perforated.vertices.end(),
                                   {vertex(x, 8, 8), vertex(x, 8, 8.0001f), vertex(x + 0.0001f, 8, 8)});
        perforated.indices.insert(perforated.indices.end(), {base, base + 1, base + 2});
    }
    struct Road {
        const char* name;
        const BakedMesh& input;
        bool remeshed;
    };
    for (const Road& road : {Road{"repaired in place", soup, false}, Road{"remeshed", perforated, true}}) {
        SCOPED_TRACE(road.name);
        const MeshSolidify::PrintReadyResult kept = MeshSolidify::preparePrint(road.input, 128, MeshSolidify::LoosePieces::keepAll);
        expectClosedAndOutward(kept.mesh);
        EXPECT_EQ(allGrey(kept.mesh), road.remeshed);
        EXPECT_EQ(kept.droppedPieces, 0u);
        // The sphere reaches y = 2 and the cubes stay below that, while the specks float near 6,
        // so 5.5 separates the two.
        const bool specksKept = std::any_of(kept.mesh.vertices.begin(), kept.mesh.vertices.end(),
                                            [](const auto& v) { return v.y > 5.5f; });
        EXPECT_TRUE(specksKept || road.remeshed) << "the repair keeps even the specks; the grid may wipe them";

        const MeshSolidify::PrintReadyResult cleaned = MeshSolidify::preparePrint(road.input, 128, MeshSolidify::LoosePieces::dropSpecks);
        expectClosedAndOutward(cleaned.mesh);
        // Repair must drop exactly the three specks. On the grid they may vanish before they are
        // counted, so 0 is allowed, and a remnant of the slivers may add a fourth.
        EXPECT_GE(cleaned.droppedPieces, road.remeshed ? 0u : 3u);
        EXPECT_LE(cleaned.droppedPieces, road.remeshed ? 4u : 3u) << "the slivers may leave one speck";
        for (const auto& v : cleaned.mesh.vertices)
            ASSERT_LT(v.y, 5.5f) << "no speck is printed";
        // Every part is there: the sphere and all fifteen cubes, each at its own volume.
        EXPECT_NEAR(signedVolume(cleaned.mesh) / 6.0 / partsVolume, 1.0, road.remeshed ? 0.04 : 0.001);
        // Cube 7 has i % 5 = 2 and i / 5 = 1, so a vertex is looked for around x = 11.5, z = 4.5.
        // The window of 1 either way is too narrow to reach a neighbouring cube, and height needs
        // no check because the loop above ruled out anything at 5.5 or higher.
        for (int i = 0; i < 15; ++i) {
            const float x = 5.0f + 3.0f * float(i % 5) + 0.5f, z = 4.0f * float(i / 5) + 0.5f;
            EXPECT_TRUE(std::any_of(cleaned.mesh.vertices.begin(), cleaned.mesh.vertices.end(), [&](const auto& v) {
                return std::abs(v.x - x) < 1.0f && std::abs(v.z - z) < 1.0f;
            })) << "cube " << i;
        }
    }

    const MeshSolidify::PrintReadyResult single =
        MeshSolidify::preparePrint(splitCorners(sphere(1.0f, 24, 12)), 64, MeshSolidify::LoosePieces::dropSpecks);
    EXPECT_EQ(single.droppedPieces, 0u) << "one object drops nothing";
}
