#include "mesh/MeshBuilders.h"

#include "mesh/MeshOrient.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sculptory;
namespace st = sculptory::testing;
namespace MeshOrient = sculptory::mesh::MeshOrient;

namespace {

std::vector<float> positionsOf(const st::BakedMesh& mesh)
{
    std::vector<float> positions;
    for (const auto& v : mesh.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    return positions;
}

// Orients `mesh` in place and returns its normals.
std::vector<float> orient(st::BakedMesh& mesh)
{
    return MeshOrient::orientOutward(positionsOf(mesh), mesh.indices);
}

void expectSwappedFaces(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after,
                        const std::vector<bool>& swapped)
{
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t f = 0; f < swapped.size(); ++f) {
        const std::uint32_t* b = before.data() + 3 * f;
        const std::uint32_t* a = after.data() + 3 * f;
        if (swapped[f])
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[2] && a[2] == b[1]) << "face " << f << " should be swapped";
        else
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << "face " << f << " should stay";
    }
}

} // namespace

TEST(MeshOrient, TurnsAnInsideOutCubeAndPointsItsNormalsAway)
{
    st::BakedMesh cube = st::reversed(st::cube({-0.5f, -0.5f, -0.5f}));
    const auto before = cube.indices;
    const auto normals = orient(cube);
    expectSwappedFaces(before, cube.indices, std::vector<bool>(12, true));
    for (std::size_t v = 0; v < 8; ++v)
        for (int axis = 0; axis < 3; ++axis) {
            const float coordinate = axis == 0 ? cube.vertices[v].x : axis == 1 ? cube.vertices[v].y : cube.vertices[v].z;
            EXPECT_GT(normals[3 * v + axis] * coordinate, 0.0f) << "corner " << v;
        }
}

TEST(MeshOrient, FlipsBackOnlyTheStrayTriangles)
{
    // Two triangles of an outward cube wound the wrong way.
    st::BakedMesh cube = st::cube();
    std::swap(cube.indices[3 * 4 + 1], cube.indices[3 * 4 + 2]);
    std::swap(cube.indices[3 * 9 + 1], cube.indices[3 * 9 + 2]);
    const auto before = cube.indices;
    orient(cube);
    std::vector<bool> swapped(12, false);
    swapped[4] = swapped[9] = true;
    expectSwappedFaces(before, cube.indices, swapped);
    EXPECT_GT(st::signedVolume(cube), 0.0);
}

TEST(MeshOrient, ReversesOnlyTheInsideOutPiece)
{
    st::BakedMesh mesh = st::cube();
    st::append(mesh, st::reversed(st::translated(st::octahedron(), 5, 0, 0)));
    const auto before = mesh.indices;
    orient(mesh);
    std::vector<bool> swapped(20, false);
    for (std::size_t f = 12; f < 20; ++f)
        swapped[f] = true;
    expectSwappedFaces(before, mesh.indices, swapped);
}

TEST(MeshOrient, WeldsTextureSeamsIntoOnePieceWithSharedNormals)
{
    // A ball whose first meridian is doubled, and every triangle of one half reversed: the
    // seam must carry the orientation across, and both seam copies get one normal.
    st::BakedMesh ball = st::sphere(1.0f, 16, 8, /*splitSeam=*/true);
    const std::size_t columns = 17;
    for (std::size_t t = 0; t + 2 < ball.indices.size(); t += 3)
        if (ball.vertices[ball.indices[t]].z < 0)
            std::swap(ball.indices[t + 1], ball.indices[t + 2]);
    const auto normals = orient(ball);
    EXPECT_GT(st::signedVolume(ball), 0.0);
    for (std::size_t ring = 1; ring < 8; ++ring) {
        const std::size_t first = ring * columns, last = ring * columns + 16;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(normals[3 * first + axis], normals[3 * last + axis]) << "ring " << ring;
        EXPECT_GT(normals[3 * first], 0.9f * std::sin(3.14159f * ring / 8)); // outward along +x
    }
}

TEST(MeshOrient, EdgesOfThreeFacesDoNotPassTheOrientationOn)
{
    // Three triangles fanned around the edge 0-1; each is a piece of its own and is turned
    // by its own triple product about the origin.
    //
    //      2   3   4      (all above the edge 0-1, at different depths)
    //       \  |  /
    //        0---1
    st::BakedMesh fan;
    fan.vertices = {st::vertex(1, 0, 1), st::vertex(2, 0, 1), st::vertex(1.5f, 1, 0), st::vertex(1.5f, 1, 1), st::vertex(1.5f, 1, 2)};
    fan.indices = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    const auto before = fan.indices;
    orient(fan);
    for (std::size_t f = 0; f < 3; ++f) {
        const std::uint32_t* t = fan.indices.data() + 3 * f;
        const auto& a = fan.vertices[t[0]];
        const auto& b = fan.vertices[t[1]];
        const auto& c = fan.vertices[t[2]];
        const double triple = a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x);
        EXPECT_GE(triple, 0.0) << "face " << f;
    }
}

TEST(MeshOrient, EmptyInputsAndDegenerateOrBrokenFaces)
{
    EXPECT_TRUE(MeshOrient::orientOutward({}, {}).empty());

    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<std::uint32_t> none;
    EXPECT_EQ(MeshOrient::orientOutward(positions, none), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));

    // Vertex 3 is used only by a degenerate triangle, vertex 4 is not finite, and one face
    // points past the positions: those faces stay as they are and give no normals.
    positions.insert(positions.end(), {2, 2, 2, std::nanf(""), 0, 0});
    std::vector<std::uint32_t> faces = {0, 1, 2, 3, 3, 3, 0, 1, 4, 0, 2, 9};
    const auto before = faces;
    const auto normals = MeshOrient::orientOutward(positions, faces);
    EXPECT_EQ(std::vector<std::uint32_t>(faces.begin() + 3, faces.end()), std::vector<std::uint32_t>(before.begin() + 3, before.end()));
    for (std::size_t v : {3u, 4u}) {
        EXPECT_EQ(normals[3 * v], 0.0f);
        EXPECT_EQ(normals[3 * v + 2], 1.0f);
    }
    for (float n : normals)
        EXPECT_TRUE(std::isfinite(n));
}

TEST(MeshOrient, AThinSliverKeepsItsTopAndBottomApart)
{
    // A closed triangular plate 100 wide and 0.0004 thick, far from the origin, wound
    // outward. Its top and bottom corners are distinct points, so it is one closed piece
    // and nothing in it needs turning.
    //   top 3-4-5 over bottom 0-1-2, three side quads.
    const float h = 0.0004f, o = 500.0f;
    st::BakedMesh plate;
    plate.vertices = {st::vertex(o, o, o), st::vertex(o + 100, o, o), st::vertex(o, o + 100, o),
                      st::vertex(o, o, o + h), st::vertex(o + 100, o, o + h), st::vertex(o, o + 100, o + h)};
    plate.indices = {0, 2, 1, 3, 4, 5, 0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 2, 0, 3, 2, 3, 5};
    const std::vector<std::uint32_t> before = plate.indices;
    orient(plate);
    EXPECT_EQ(plate.indices, before);

    // With the bottom face turned inside out, only that face comes back.
    st::BakedMesh broken = plate;
    std::swap(broken.indices[1], broken.indices[2]);
    const std::vector<std::uint32_t> brokenBefore = broken.indices;
    orient(broken);
    expectSwappedFaces(brokenBefore, broken.indices, {true, false, false, false, false, false, false, false});
}
