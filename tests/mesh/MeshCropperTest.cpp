/*
 * Tests cutting a model down to the triangles whose centres lie inside a box. The larger tests
 * write a small GLB into a temporary folder, crop it into a job folder, then load the resulting
 * USDZ again and compare what was really stored, not just the returned result. Boxes given to the
 * crop are fractions from 0 to 1 of the model's bounds, while the last test calls the per-geometry
 * cut directly with a box in model units. A triangle is kept or dropped whole by its centre, so
 * the expected counts can be worked out by hand from the fixture coordinates.
 */
#include "mesh/MeshToolFixtures.h"

#include "mesh/MeshCropper.h"
#include "mesh/OptimizationMetadata.h"
#include "scene/Scene.h"
#include "scene/UsdzReader.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sculptory;
using namespace sculptory::mesh;
using namespace sculptory::scene;
namespace st = sculptory::testing;

namespace {

// Passed into the crop instead of being read from the clock, so the metadata test can compare the
// stored time as an exact string.
const QDateTime kCreatedAt = QDateTime::fromString(QStringLiteral("2026-03-01T14:05:09Z"), Qt::ISODate);

// A strip of four unit quads along x, in the z = 0 plane, drawn by one geometry with two
// materials: quads 0 and 1 with the first (textured), quads 2 and 3 with the second
// (half transparent). Vertex 2i is (i, 0, 0), vertex 2i + 1 is (i, 1, 0), with u = i / 4.
//
//   1---3---5---7---9
//   | 0 | 1 | 2 | 3 |
//   0---2---4---6---8
QString writeStrip(const st::TempDir& dir, const QString& name = QStringLiteral("strip.glb"))
{
    // The winding (a, a + 2, a + 3), (a, a + 3, a + 1) is counter-clockwise seen from +z. Quad 1,
    // for example, has a = 2 and gives 2, 4, 5 and 2, 5, 3.
    st::FixturePrimitive left, right;
    for (int i = 0; i <= 4; ++i) {
        left.positions.insert(left.positions.end(), {float(i), 0, 0, float(i), 1, 0});
        left.uv0.insert(left.uv0.end(), {float(i) / 4, 1, float(i) / 4, 0});
    }
    for (std::uint32_t quad = 0; quad < 4; ++quad) {
        const std::uint32_t a = 2 * quad;
        auto& part = quad < 2 ? left : right;
        part.indices.insert(part.indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
    }
    // The right part uses indices 4 to 9 of the whole strip, so it needs the full ten-vertex
    // arrays for those indices to stay in range.
    right.positions = left.positions;
    right.uv0 = left.uv0;

    st::GltfFixture gltf;
    st::FixtureMaterial textured;
    textured.baseColorTexture = gltf.addImage(st::filledImage(4, 4, Qt::red));
    left.material = gltf.addMaterial(textured);
    st::FixtureMaterial glass;
    // The alpha of 0.5 matters to the crop test, which expects this material to come back fully
    // opaque.
    glass.baseColorFactor = {0, 0, 1, 0.5};
    glass.alphaMode = "BLEND";
    right.material = gltf.addMaterial(glass);
    const int mesh = gltf.addMesh({left, right}, "strip");
    // Both primitives read the same vertex attributes, so they form one geometry.
    gltf.json()["meshes"][mesh]["primitives"][1]["attributes"] = gltf.json()["meshes"][mesh]["primitives"][0]["attributes"];
    gltf.addScene({gltf.addNode("strip", mesh)});
    return dir.writeFile(name, gltf.glb());
}

// The geometry pointers are borrowed from the scene's nodes and may be followed only while that
// scene still holds the geometries. The count and the names stay usable afterwards.
struct ReadBack {
    std::int64_t triangles = 0;
    std::vector<const Geometry*> geometries;
    std::vector<QString> nodeNames;
};

ReadBack readBack(const Scene& scene)
{
    ReadBack out;
    scene.rootNode().forEach([&out](const Node& node) {
        // The name is recorded before the geometry check, so a node that lost its geometry is
        // still listed. A geometry used by two nodes is counted once for each of them.
        out.nodeNames.push_back(node.name);
        if (!node.geometry)
            return;
        out.geometries.push_back(node.geometry.get());
        for (const GeometryElement& element : node.geometry->elements)
            out.triangles += element.primitiveCount;
    });
    return out;
}

Scene readUsdz(const QString& path)
{
    auto read = UsdzReader::read(path);
    // gtest's ASSERT macros need a function returning void, so a failed read is recorded with
    // EXPECT and an empty scene is returned for the caller's own checks to fail on.
    EXPECT_TRUE(read.ok());
    return read.ok() ? std::move(read).value() : Scene();
}

} // namespace

// The comparison has no tolerance: one float step below 1, or the smallest positive float above 0,
// already makes the box a real cut. The two nudges use different axes and opposite corners.
TEST(CropBox, OnlyTheExactFullBoxCutsNothing)
{
    EXPECT_TRUE(CropBox::full().isFull());
    EXPECT_TRUE((CropBox{{0, 0, 0}, {1, 1, 1}}.isFull()));
    CropBox nudged = CropBox::full();
    nudged.max.setY(std::nextafter(1.0f, 0.0f));
    EXPECT_FALSE(nudged.isFull());
    nudged = CropBox::full();
    nudged.min.setZ(std::numeric_limits<float>::denorm_min());
    EXPECT_FALSE(nudged.isFull());
    EXPECT_NE(nudged, CropBox::full());
}

// Comparisons with NaN are false, so a check phrased as "below min or above max" would wrongly
// take such a centre as inside.
TEST(MeshCropper, RemovedCountTakesBordersAsInsideAndNaNAsOutside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<QVector3D> centres = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.75f},
                                            {1.01f, 0.5f, 0.5f}, {0.5f, nan, 0.5f}};
    EXPECT_EQ(MeshCropper::removedCount(centres, CropBox::full()), 2u); // the outlier and the NaN
    // Only (0.5, 0.5, 0.5) and (0.25, 0.5, 0.75) are inside, both touching the border, and the box
    // has no thickness in y. The other four of the six are removed.
    EXPECT_EQ(MeshCropper::removedCount(centres, CropBox{{0.25f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.75f}}), 4u);
    EXPECT_EQ(MeshCropper::removedCount({}, CropBox::full()), 0u);
}

TEST(MeshCropper, CentroidsAreNormalisedOverTheModelEvenWhenItIsFlat)
{
    st::TempDir dir;
    const std::vector<QVector3D> centres = MeshCropper::normalizedCentroids(writeStrip(dir));
    ASSERT_EQ(centres.size(), 8u); // both materials' triangles
    // Quad 0's first triangle (0, 2, 3): centre (2/3, 1/3, 0) in a 4 × 1 × 0 box.
    EXPECT_FLOAT_EQ(centres[0].x(), (2.0f / 3.0f) / 4.0f);
    EXPECT_FLOAT_EQ(centres[0].y(), 1.0f / 3.0f);
    for (const QVector3D& c : centres) {
        EXPECT_EQ(c.z(), 0.0f); // the flat axis divides by its minimum size, not by zero
        EXPECT_TRUE(c.x() >= 0 && c.x() <= 1);
    }
    // A 0 / 0 on the flat axis would give NaN, which counts as outside, and this would then report
    // 8 instead of 0.
    EXPECT_EQ(MeshCropper::removedCount(centres, CropBox::full()), 0u);
    // An unreadable or absent file gives an empty list, not an error, so callers must treat empty
    // as nothing to show.
    EXPECT_TRUE(MeshCropper::normalizedCentroids(dir.writeFile(QStringLiteral("junk.glb"), "not a model")).empty());
    EXPECT_TRUE(MeshCropper::normalizedCentroids(dir.filePath(QStringLiteral("missing.glb"))).empty());
}

// Follows one crop from the source file to the written model and its metadata. The centres of
// quads 1 and 2 lie at x = 4/3, 5/3, 7/3 and 8/3, inside 1 to 3, while quad 0 ends at 2/3 and quad
// 3 starts at 10/3.
TEST(MeshCropper, KeepsTheTrianglesOfEveryMaterialInsideWithTheirAttributes)
{
    st::TempDir dir;
    const QString source = writeStrip(dir);
    const QByteArray sourceBytes = st::readFile(source);
    const QString jobFolder = dir.makeDir(QStringLiteral("job"));

    // x from 1 to 3 of 4: quads 1 (first material) and 2 (second material).
    auto result = MeshCropper::crop(st::jobIn(jobFolder), source, {0.25f, 0, 0}, {0.75f, 1, 1}, kCreatedAt);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    EXPECT_EQ(result->keptTriangles, 4);
    EXPECT_EQ(result->usdzPath, jobFolder + QStringLiteral("/optimized/edit_1/model.usdz"));
    // The crop must leave its source byte for byte as it was.
    EXPECT_EQ(st::readFile(source), sourceBytes);

    const Scene cropped = readUsdz(result->usdzPath);
    const ReadBack back = readBack(cropped);
    EXPECT_EQ(back.triangles, 4);
    ASSERT_EQ(back.geometries.size(), 1u);
    const Geometry& geometry = *back.geometries.front();
    // One element per material survives, since each material keeps one quad.
    EXPECT_EQ(geometry.elements.size(), 2u);
    // Only the six vertices of quads 1 and 2 remain, with their texture coordinates.
    const auto positions = geometry.firstSource(GeometrySource::Semantic::vertex)->floatVectors(3).value();
    ASSERT_NE(geometry.firstSource(GeometrySource::Semantic::texcoord), nullptr);
    const auto uvs = geometry.firstSource(GeometrySource::Semantic::texcoord)->floatVectors(2).value();
    // A set of (x, y) pairs counts distinct corners, x in 1, 2, 3 and y in 0, 1, however often the
    // indices repeat them.
    std::set<std::pair<float, float>> corners;
    for (const GeometryElement& element : geometry.elements) {
        const std::vector<std::uint32_t> indices = element.indices().value();
        for (const std::uint32_t i : indices) {
            corners.insert({positions[3 * i], positions[3 * i + 1]});
            // In the fixture u = x / 4, so a vertex at x = 2 must still carry u = 0.5. This fails
            // if dropping vertices renumbers the positions but not the texture coordinates.
            EXPECT_FLOAT_EQ(uvs[2 * i], positions[3 * i] / 4.0f);
            EXPECT_GE(positions[3 * i], 1.0f);
            EXPECT_LE(positions[3 * i], 3.0f);
        }
    }
    EXPECT_EQ(corners.size(), 6u);

    // Every material is double-sided and opaque now, the transparent one included; the
    // textured one keeps its texture.
    int textured = 0;
    for (const MaterialPtr& material : geometry.materials) {
        ASSERT_TRUE(material);
        EXPECT_TRUE(material->doubleSided);
        EXPECT_EQ(material->transparency, 1.0f);
        // Opacity is held in two places, the material's transparency and the alpha of a plain
        // colour, and both must be 1. An image diffuse has no colour to check.
        if (const auto* colour = material->diffuse.color()) {
            EXPECT_EQ(colour->a, 1.0f);
        }
        textured += material->diffuse.isImage() ? 1 : 0;
    }
    EXPECT_EQ(textured, 1);

    const auto record = OptimizationMetadata::read(result->metadataPath);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source_model, QStringLiteral("strip.glb"));
    EXPECT_EQ(record->created_at, QStringLiteral("2026-03-01T14:05:09Z"));
    EXPECT_EQ(record->preset, QStringLiteral("edit_1"));
    EXPECT_EQ(record->quality, QStringLiteral("crop"));
    EXPECT_EQ(record->texture_size, 0);
    EXPECT_FALSE(record->preserve_silhouette);
    EXPECT_EQ(record->original_file_size_bytes, sourceBytes.size());
    EXPECT_EQ(record->optimized_file_size_bytes, QFileInfo(result->usdzPath).size());
    // Zero is expected here although the strip has 8 triangles, so in a crop record this field
    // does not tell the size of the source.
    EXPECT_EQ(record->original_polygon_count, 0);
    EXPECT_EQ(record->optimized_polygon_count, 4);
    EXPECT_EQ(record->tools_used, QStringList{QStringLiteral("sculptory-crop")});
    EXPECT_EQ(record->warnings,
              QStringList{QStringLiteral("Cropped copy. The model it was cropped from is kept as its own version.")});
}

// The next number is one above the largest numbered edit folder. The gap at 2 is not filled, and
// edit_x and the simplified folder do not count, so the first job gets edit_4. Its box is the full
// one, which still succeeds and writes a copy with all 8 triangles.
TEST(MeshCropper, NumbersEditsAfterTheLargestEditFolder)
{
    st::TempDir dir;
    const QString source = writeStrip(dir);
    {
        const QString job = dir.makeDir(QStringLiteral("job-a"));
        for (const char* name : {"edit_1", "edit_3", "edit_x", "simplified_9"})
            dir.makeDir(QStringLiteral("job-a/optimized/") + QLatin1String(name));
        auto result = MeshCropper::crop(st::jobIn(job), source, {0, 0, 0}, {1, 1, 1}, kCreatedAt);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(QFileInfo(result->usdzPath).dir().dirName(), QStringLiteral("edit_4"));
        EXPECT_EQ(result->keptTriangles, 8);
    }
    {
        const QString job = dir.makeDir(QStringLiteral("job-b"));
        dir.makeDir(QStringLiteral("job-b/optimized/simplified_2"));
        dir.makeDir(QStringLiteral("job-b/optimized/retopo_1"));
        auto first = MeshCropper::crop(st::jobIn(job), source, {0, 0, 0}, {0.5f, 1, 1}, kCreatedAt);
        // Must run after the first crop, because edit_2 follows only from the edit_1 folder that
        // call left behind. Both calls cut the same source, not each other's output.
        auto second = MeshCropper::crop(st::jobIn(job), source, {0.5f, 0, 0}, {1, 1, 1}, kCreatedAt);
        ASSERT_TRUE(first.ok() && second.ok());
        EXPECT_EQ(QFileInfo(first->usdzPath).dir().dirName(), QStringLiteral("edit_1"));
        EXPECT_EQ(QFileInfo(second->usdzPath).dir().dirName(), QStringLiteral("edit_2"));
    }
}

// The three failures share one job folder, so the last check shows that none of them created the
// output folder or used up an edit number.
TEST(MeshCropper, FailuresSayWhatWentWrongAndAnEmptyCutWritesNothing)
{
    st::TempDir dir;
    const QString job = dir.makeDir(QStringLiteral("job"));

    // A box left of every triangle centre (the nearest lies at x = 1/3 of 4) holds none.
    auto empty = MeshCropper::crop(st::jobIn(job), writeStrip(dir), {0.0f, 0, 0}, {0.05f, 1, 1}, kCreatedAt);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().explanation(), QStringLiteral("The crop removed everything. Widen the box and try again."));
    EXPECT_FALSE(QFileInfo::exists(job + QStringLiteral("/optimized")));

    // This file is valid but its only node has no mesh, and it is reported with the same message
    // as a file that cannot be parsed.
    st::GltfFixture nothing;
    nothing.addScene({nothing.addNode("empty")});
    auto noGeometry = MeshCropper::crop(st::jobIn(job), dir.writeFile(QStringLiteral("empty.glb"), nothing.glb()),
                                        {0, 0, 0}, {1, 1, 1}, kCreatedAt);
    ASSERT_FALSE(noGeometry.ok());
    EXPECT_EQ(noGeometry.error().explanation(), QStringLiteral("Could not read the model to edit."));

    auto unreadable = MeshCropper::crop(st::jobIn(job), dir.writeFile(QStringLiteral("junk.glb"), "junk"), {0, 0, 0},
                                        {1, 1, 1}, kCreatedAt);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().explanation(), QStringLiteral("Could not read the model to edit."));
    EXPECT_FALSE(QFileInfo::exists(job + QStringLiteral("/optimized")));
}

// Both nodes draw the same mesh, so the cut has to be decided per node with its own transform: the
// same triangles are kept under one node and dropped under the other.
TEST(MeshCropper, ANodeWithNothingInsideLosesItsGeometryButStays)
{
    st::TempDir dir;
    st::GltfFixture gltf;
    const int cube = gltf.addMesh({st::unitCube()}, "cube");
    gltf.addScene({gltf.addNode("kept", cube), gltf.addNode("gone", cube, {{"translation", {3.0, 0.0, 0.0}}})});
    const QString source = dir.writeFile(QStringLiteral("two.glb"), gltf.glb());

    // The model spans x from -0.5 to 3.5; the left quarter holds the first cube alone.
    auto result = MeshCropper::crop(st::jobIn(dir.path()), source, {0, 0, 0}, {0.25f, 1, 1}, kCreatedAt);
    ASSERT_TRUE(result.ok());
    // The box ends at x = 0.5, exactly where the first cube's right face lies, so the full 12 also
    // depends on centres on the border being kept.
    EXPECT_EQ(result->keptTriangles, 12);
    const ReadBack back = readBack(readUsdz(result->usdzPath));
    EXPECT_EQ(back.triangles, 12);
    EXPECT_EQ(back.geometries.size(), 1u);
    // The emptied node must remain in the hierarchy by name, though only one geometry is left.
    EXPECT_NE(std::find(back.nodeNames.begin(), back.nodeNames.end(), QStringLiteral("gone")), back.nodeNames.end());
}

TEST(MeshCropper, CutGeometryKeepsTrianglesCentredOnTheBoxBorder)
{
    // Two triangles; the first has its centre exactly at (1, 1, 0), the second beyond x = 1.
    Geometry geometry;
    // The centres are (0 + 3 + 0) / 3 = 1 in x and y for the first triangle, and (10/3, 2, 0) for
    // the second. The triangles share vertex 1, which must survive, while 3 and 4 are used by the
    // second alone.
    const std::vector<float> positions = {0, 0, 0, 3, 0, 0, 0, 3, 0, 3, 3, 0, 4, 3, 0};
    geometry.sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::vertex, positions, 3));
    const std::vector<float> colours = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    geometry.sources.push_back(GeometrySource::fromFloats(GeometrySource::Semantic::color, colours, 3));
    geometry.elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::triangles, {0, 1, 2, 1, 4, 3}, 2));

    const auto cut = MeshCropper::cropGeometry(geometry, positions, QMatrix4x4(), {0, 0, 0}, {1, 1, 0});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->triangles, 1);
    EXPECT_EQ(cut->geometry->elements.at(0).indices().value(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(cut->geometry->elements.at(0).bytesPerIndex, 4);
    // The colours are cut along with the positions: the entries of vertices 3 and 4 are gone and
    // the first three keep their order.
    EXPECT_EQ(cut->geometry->sources.at(1).floatVectors(3).value(), (std::vector<float>{0, 0, 0, 1, 1, 1, 2, 2, 2}));

    // Moved by the node's transform, the same box holds nothing.
    QMatrix4x4 moved;
    moved.translate(5, 0, 0);
    // The box is tested against transformed centres: the first moves to (6, 1, 0), beyond x = 1.
    // An empty result, not a geometry without triangles, reports that nothing was kept.
    EXPECT_FALSE(MeshCropper::cropGeometry(geometry, positions, moved, {0, 0, 0}, {1, 1, 0}));
}
