/*
 * Checks STL export in three stages: the turn and scale of PrintPlacement, the bytes that encode
 * makes of a mesh, and the files that convert writes from a model. The helpers at the top read
 * binary STL back: 80 header bytes, a 4-byte facet count, then 50 bytes for each facet. encode
 * takes a mesh directly, so broken triangles can be fed to it, while convert starts from a model
 * file and returns an error with a title and an explanation. The last test passes converted files
 * to admesh and Open3D, so it relies on both tools.
 */
#include "export/StlWriter.h"

#include "export/PrintPlacement.h"
#include "mesh/MeshBuilders.h"
#include "ExternalTools.h"
#include "PrintFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <cstring>

using namespace sculptory;
using namespace sculptory::testing;
using exporting::PrintPlacement;

namespace {

// One facet as read back, with corners[c][i] as coordinate i of corner c. The record's two
// attribute bytes are not kept.
struct Facet {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> corners;
};

// Copies the bytes because the offsets are not all multiples of 4: the second facet starts at 134.
// The caller has to make sure that four bytes follow at.
float floatAt(const QByteArray& bytes, qsizetype at)
{
    float value;
    std::memcpy(&value, bytes.constData() + at, 4); // the tests run on little-endian machines
    return value;
}

// Needs at least 84 bytes, the length of a file without facets.
std::uint32_t countOf(const QByteArray& stl)
{
    std::uint32_t count;
    std::memcpy(&count, stl.constData() + 80, 4);
    return count;
}

std::vector<Facet> facets(const QByteArray& stl)
{
    std::vector<Facet> out;
    // Goes by the size of the data and not by the stored count, so the count has to be checked
    // separately with countOf. An incomplete record at the end is left out.
    for (qsizetype at = 84; at + 50 <= stl.size(); at += 50) {
        Facet f{};
        for (int i = 0; i < 3; ++i)
            f.normal[i] = floatAt(stl, at + 4 * i);
        // The normal fills bytes 0 to 11 and each corner takes 12 more: z of the last corner is at
        // 12 + 24 + 8 = 44 and ends at 48, just before the attribute bytes.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i)
                f.corners[c][i] = floatAt(stl, at + 12 + 12 * c + 4 * i);
        out.push_back(f);
    }
    return out;
}

TEST(StlWriter, PlacementStandsTheModelOnTheBedAt100Millimetres)
{
    // 2 m tall (y), 0.5 m wide (x) and deep (z), away from the origin.
    BakedMesh tall = cube({3.0f, 1.0f, -2.0f}, 1.0f);
    for (auto& v : tall.vertices) {
        v.x = 3.0f + (v.x - 3.0f) * 0.5f;
        v.y = 1.0f + (v.y - 1.0f) * 2.0f;
        v.z = -2.0f + (v.z + 2.0f) * 0.5f;
    }
    const PrintPlacement placement(tall);
    // The largest extent, 2, becomes 100 mm, hence 50. Width and depth become 0.5 × 50 = 25, which
    // centred on the origin gives −12.5 to 12.5 below.
    EXPECT_FLOAT_EQ(placement.scale, 50.0f);
    std::array<float, 3> low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    for (const auto& v : tall.vertices) {
        const auto p = placement.place(v);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    EXPECT_FLOAT_EQ(low[2], 0.0f);
    EXPECT_FLOAT_EQ(high[2], 100.0f);
    EXPECT_FLOAT_EQ(low[0], -12.5f);
    EXPECT_FLOAT_EQ(high[0], 12.5f);
    EXPECT_FLOAT_EQ(low[1], -12.5f);
    EXPECT_FLOAT_EQ(high[1], 12.5f);

    // Towards the viewer (+z) becomes -Y; up (+y) becomes +Z.
    BakedMesh axes;
    axes.vertices = {vertex(0, 0, 0), vertex(0, 0, 1), vertex(0, 1, 0)};
    // The largest extent is 1 here, so the scale is 100 and the vertex at y = 1 ends up at Z =
    // 100.
    const PrintPlacement turned(axes);
    const auto front = turned.place(axes.vertices[1]);
    const auto top = turned.place(axes.vertices[2]);
    EXPECT_LT(front[1], turned.place(axes.vertices[0])[1]);
    EXPECT_FLOAT_EQ(top[2], 100.0f);

    BakedMesh point;
    // Two equal points have an extent of 0, and dividing 100 by that would give an infinite scale.
    point.vertices = {vertex(4, 4, 4), vertex(4, 4, 4)};
    EXPECT_FLOAT_EQ(PrintPlacement(point).scale, 1.0f) << "no extent keeps scale 1";
    EXPECT_FLOAT_EQ(PrintPlacement(BakedMesh{}).scale, 1.0f);
}

TEST(StlWriter, EncodesFacetsWithUnitNormalsAndSkipsBrokenTriangles)
{
    // An empty mesh still gives a complete file: a header of zeros and a count of 0.
    EXPECT_EQ(exporting::StlWriter::encode(BakedMesh{}), QByteArray(84, '\0'));

    BakedMesh mesh;
    // The vertex at x = 2 widens the mesh to 2 and so sets the scale to 50. Without it the scale
    // would be 100 and the edge measured below would be 100 long.
    mesh.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 0, -1), vertex(2, 0, 0)};
    mesh.indices = {0, 1, 2,   // in the ground plane, facing up once turned Z-up
                    0, 1, 3,   // zero area
                    0, 1, 7};  // an index past the vertices
    const QByteArray stl = exporting::StlWriter::encode(mesh);
    // Two of the three triangles are written. The one with index 7 is dropped, as there are four
    // vertices, and the count has to leave it out too. The zero-area one stays and gets (0, 0, 1),
    // because its own normal can't be normalised.
    ASSERT_EQ(stl.size(), 84 + 2 * 50);
    EXPECT_EQ(countOf(stl), 2u);
    const auto written = facets(stl);
    EXPECT_FLOAT_EQ(written[0].normal[0], 0.0f);
    EXPECT_FLOAT_EQ(written[0].normal[1], 0.0f);
    EXPECT_FLOAT_EQ(written[0].normal[2], 1.0f);
    EXPECT_EQ(written[1].normal, (std::array<float, 3>{0, 0, 1})) << "the zero-area triangle";
    EXPECT_FLOAT_EQ(written[0].corners[1][0] - written[0].corners[0][0], 50.0f) << "scaled by 100 / 2";
    // 84 + 48 = 132 is where the first facet's attribute bytes begin.
    EXPECT_EQ(stl.mid(132, 2), QByteArray(2, '\0'));
}

TEST(StlWriter, ConvertReportsUnreadableModelsAndUnwritableTargets)
{
    TempDir dir;
    const QString garbage = dir.writeFile("broken.glb", "not a model at all");
    const auto unreadable = exporting::StlWriter::convert(garbage, dir.filePath("out.stl"), 160);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().title(), "Export failed");
    EXPECT_EQ(unreadable.error().explanation(), "The model couldn't be loaded for export.");
    EXPECT_FALSE(QFile::exists(dir.filePath("out.stl")));

    const QString model = writePrintFixture(dir, "model.glb", PrintFixture::repairable);
    // The target's parent is a plain file, so the folder can't be made whatever rights the tests
    // run with.
    const QString blocker = dir.writeFile("file", "a file where a folder should be");
    const auto unwritable = exporting::StlWriter::convert(model, blocker + "/out.stl", 160);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().title(), "Export failed");
    EXPECT_TRUE(unwritable.error().explanation().contains("out.stl"));

    // An existing file is replaced by the complete new one.
    const QString target = dir.writeFile("out.stl", "old contents");
    ASSERT_TRUE(exporting::StlWriter::convert(model, target, 160));
    const QByteArray bytes = readFile(target);
    // Bytes left over from the old file, or a facet missing at the end, would break this match
    // between count and length.
    EXPECT_EQ(qsizetype(84 + 50 * countOf(bytes)), bytes.size());
}

TEST(StlWriter, AModelThatEnclosesNoVolumeIsRefused)
{
    TempDir dir;
    // A single triangle makes a model that loads but has no inside. That keeps this refusal apart
    // from the unreadable file above, and its explanation differs accordingly.
    BakedMesh triangle;
    triangle.vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    triangle.indices = {0, 1, 2};
    GltfFixture gltf;
    const int mesh = gltf.addMesh({primitiveOf(triangle)}, "flat");
    gltf.addScene({gltf.addNode("flat", mesh)});
    gltf.setDefaultScene(0);
    const QString model = dir.writeFile("flat.glb", gltf.glb());

    const auto refused = exporting::StlWriter::convert(model, dir.filePath("out.stl"), 64);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().explanation(), "The model has no mesh to export.");
    EXPECT_FALSE(QFile::exists(dir.filePath("out.stl")));
}

// admesh and Open3D judge the STL of a model with holes, texture seams and an inside-out
// shell, once repaired in place and once rebuilt by the voxel remesh.
TEST(StlWriter, OutsideToolsFindThePrintReadyFileClosedAndManifold)
{
    TempDir dir;
    QStringList files;
    for (const PrintFixture fixture : {PrintFixture::repairable, PrintFixture::perforated}) {
        const QString name = fixture == PrintFixture::repairable ? "repaired" : "remeshed";
        SCOPED_TRACE(name.toStdString());
        const QString model = writePrintFixture(dir, name + ".glb", fixture);
        const QString stl = dir.filePath(name + ".stl");
        ASSERT_TRUE(exporting::StlWriter::convert(model, stl, 64));
        files.append(stl);

        const ToolRun admesh = runTool("admesh", {stl});
        ASSERT_EQ(admesh.exitCode, 0) << admesh.output.toStdString();
        // Reads the number after a label in admesh's report, with the label escaped so that it is
        // matched literally. A label that isn't found gives −1, so a report worded differently
        // fails the test instead of counting as 0.
        const auto statistic = [&](const QString& label) {
            const auto match = QRegularExpression(QRegularExpression::escape(label) + R"(\s*:\s*(\d+))").match(admesh.output);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        for (const char* label : {"Facets with 1 disconnected edge", "Facets with 2 disconnected edges",
                                  "Facets with 3 disconnected edges", "Total disconnected facets", "Degenerate facets",
                                  "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges"})
            EXPECT_EQ(statistic(label), 0) << label << "\n" << admesh.output.toStdString();
    }

    // One Python run for both files: importing Open3D alone takes seconds.
    const ToolRun open3d = runPython(R"(
import sys, numpy, open3d
for path in sys.argv[1:]:
    mesh = open3d.io.read_triangle_mesh(path)
    mesh.remove_duplicated_vertices()
    v = numpy.asarray(mesh.vertices, dtype=float)
    t = numpy.asarray(mesh.triangles)
    volume = numpy.einsum('ij,ij->i', v[t[:, 0]], numpy.cross(v[t[:, 1]], v[t[:, 2]])).sum() / 6
    print(len(t) > 0, mesh.is_watertight(), mesh.is_edge_manifold(), mesh.is_vertex_manifold(), volume > 0)
)",
                                     files);
    // Each file gives one line: has triangles, watertight, edge-manifold, vertex-manifold,
    // positive volume. STL repeats the corners in every facet, so the script merges equal vertices
    // first; otherwise no two facets would share an edge. The volume adds up signed tetrahedra
    // from the origin, and for a closed mesh a positive sum means that the facets face outwards
    // overall.
    EXPECT_EQ(open3d.output.trimmed(), "True True True True True\nTrue True True True True") << open3d.output.toStdString();
}

} // namespace
