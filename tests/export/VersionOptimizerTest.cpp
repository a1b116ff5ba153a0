/*
 * Runs the version optimizer on small GLB models built in memory and checks the files it leaves on
 * disk. A test builds a model, writes it as output.glb in a temporary folder, points a job at it
 * and calls optimize or preview. It then compares the returned paths with the folder's contents,
 * and in places reads the results back through the import library or the version list. Job and
 * results refer to files under the temporary folder, so that folder has to live until the last
 * check.
 */
#include "scene/GltfFixture.h"
#include "support/TempDir.h"

#include "core/GenerationJob.h"
#include "export/VersionOptimizer.h"
#include "mesh/ModelVersions.h"
#include "scene/AssimpReader.h"

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

using namespace sculptory;
namespace st = sculptory::testing;
using mesh::OptimizePreset;
using mesh::OptimizeStrength;

namespace {

// The job holds only paths into dir, so the caller keeps dir alive for as long as it uses the job.
core::GenerationJob jobWithTexturedCube(const st::TempDir& dir)
{
    st::GltfFixture gltf;
    st::FixturePrimitive cube = st::unitCube();
    // Derives texture coordinates from x and y alone: a corner at (-0.5, 0.5) gets (0, 0) and one
    // at (0.5, -0.5) gets (1, 1). The y term is subtracted because glTF counts v downwards from
    // the top of the image.
    for (std::size_t v = 0; v < cube.positions.size() / 3; ++v)
        cube.uv0.insert(cube.uv0.end(), {cube.positions[3 * v] + 0.5f, 0.5f - cube.positions[3 * v + 1]});
    st::FixtureMaterial material;
    QImage texture(64, 32, QImage::Format_RGB32);
    texture.fill(Qt::yellow);
    material.baseColorTexture = gltf.addImage(texture);
    cube.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("cube", gltf.addMesh({cube}))});

    core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.jobFolderPath = dir.path();
    job.glbPath = dir.writeFile(QStringLiteral("output.glb"), gltf.glb());
    return job;
}

// Leaves the folder choice at its default, which the tests below find to be optimized/web_app or
// optimized/ar_usdz, depending on the preset.
mesh::SmartOptimizer::Options options(OptimizePreset preset)
{
    mesh::SmartOptimizer::Options o;
    o.preset = preset;
    o.strength = OptimizeStrength::balanced;
    o.createdAt = QDateTime::currentDateTimeUtc();
    return o;
}

} // namespace

TEST(VersionOptimizer, TheWebVersionCarriesAnObjCopyBesideItsUsdzAndGlb)
{
    st::TempDir dir;
    const core::GenerationJob job = jobWithTexturedCube(dir);
    auto result = exporting::VersionOptimizer::optimize(job, options(OptimizePreset::webApp));
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const QString folder = dir.filePath(QStringLiteral("optimized/web_app"));
    EXPECT_EQ(result->objPath, folder + QStringLiteral("/model.obj"));
    // Comparing the whole list, which QDir sorts by name, also catches a leftover or unexpected
    // file, not just a missing one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("model.glb"), QStringLiteral("model.mtl"), QStringLiteral("model.obj"),
                           QStringLiteral("model.usdz"), QStringLiteral("model_0.png"), QStringLiteral("optimization.json")}));

    // The OBJ copy opens in the import library with its texture.
    auto read = scene::AssimpReader::read(*result->objPath);
    ASSERT_TRUE(read.ok());
    bool textured = false;
    read.value().rootNode().forEach([&textured](const scene::Node& node) {
        if (node.geometry && !node.geometry->materials.empty())
            textured = textured || node.geometry->materials.front()->diffuse.isImage();
    });
    EXPECT_TRUE(textured);

    // The version list shows it with the USDZ as its model.
    const auto versions = mesh::ModelVersions::list(job);
    // Has to stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.front().title, QStringLiteral("Web/App"));
    // Six faces of two triangles each: the balanced strength has taken none away from the cube.
    EXPECT_EQ(versions.front().triangles, 12);
}

TEST(VersionOptimizer, TheArVersionHasNoObj)
{
    st::TempDir dir;
    auto result = exporting::VersionOptimizer::optimize(jobWithTexturedCube(dir), options(OptimizePreset::arUSDZ));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->objPath);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("optimized/ar_usdz"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("model.glb"), QStringLiteral("model.usdz"), QStringLiteral("optimization.json")}));
}

// A preview with the settings of the job's own optimised copy must not replace that copy:
// the user has applied or exported nothing.
TEST(VersionOptimizer, APreviewLeavesTheJobsOptimisedCopyAsItWas)
{
    st::TempDir dir;
    const core::GenerationJob job = jobWithTexturedCube(dir);
    const QString applied = dir.filePath(QStringLiteral("optimized/web_app"));
    // Plain text instead of a real USDZ: if the preview wrote here, the byte comparison below
    // would show it.
    const QString model = dir.writeFile(QStringLiteral("optimized/web_app/model.usdz"), "the applied copy");
    const QString record = dir.writeFile(QStringLiteral("optimized/web_app/optimization.json"),
                                         R"({"preset":"web_app","optimized_polygon_count":3540})");

    mesh::SmartOptimizer::Options asked = options(OptimizePreset::webApp);
    // Asks for the folder named after the preset, the same one that holds the applied copy, so
    // that the two would collide if the preview wrote there.
    asked.folder = mesh::SmartOptimizer::VersionFolder::presetName();
    auto result = exporting::VersionOptimizer::preview(job, asked);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();

    EXPECT_EQ(st::readFile(model), "the applied copy");
    EXPECT_EQ(st::readFile(record), R"({"preset":"web_app","optimized_polygon_count":3540})");
    EXPECT_EQ(QDir(applied).entryList(QDir::Files), (QStringList{QStringLiteral("model.usdz"), QStringLiteral("optimization.json")}));
    ASSERT_TRUE(result->usdzPath);
    EXPECT_EQ(QFileInfo(*result->usdzPath).absolutePath(),
              dir.filePath(QStringLiteral("optimized/") + exporting::VersionOptimizer::previewFolderName()));
    EXPECT_TRUE(QFileInfo(*result->usdzPath).isFile());
    // The preview is no version of the job, and the next start's sweep takes it away.
    for (const mesh::ModelVersion& version : mesh::ModelVersions::list(job))
        EXPECT_EQ(version.folderName, QStringLiteral("web_app"));
}

// A lighter copy of a textured GLB whose two materials share one JPEG: the texture comes
// out as the bytes it went in as, once per file (the GLB, the USDZ and the OBJ's side file),
// and the copy's GLB weighs less than the model it came from.
TEST(VersionOptimizer, ALighterCopyKeepsItsTexturesBytes)
{
    st::TempDir dir;
    st::GltfFixture gltf;
    // A wavy 40 × 40 grid, its two halves in two materials.
    st::FixturePrimitive grid;
    // 40 × 40 cells give 41 × 41 = 1681 vertices and 3200 triangles, 1600 for each half.
    const int n = 40;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float u = float(x) / n, v = float(y) / n;
            grid.positions.insert(grid.positions.end(), {u, v, 0.1f * std::sin(6 * u) * std::cos(5 * v)});
            grid.uv0.insert(grid.uv0.end(), {u, v});
        }
    // Both halves carry the full vertex list and differ only in their indices. Vertex row 20 is
    // used by both, so they meet along a common edge.
    st::FixturePrimitive lower = grid, upper = grid;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // a and b are neighbours in one row, c and d the vertices after them in the next row.
            // The first cell has a = 0, b = 1, c = 41, d = 42 and yields the triangles 0, 1, 42
            // and 0, 42, 41.
            const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            (y < n / 2 ? lower : upper).indices.insert((y < n / 2 ? lower : upper).indices.end(), {a, b, d, a, d, c});
        }
    QImage texture(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            texture.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x ^ y) % 256, (x * y) % 97 + 96));
    // Keeps the encoded bytes, because they serve both as the model's texture and as the reference
    // for the checks at the end.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(texture.save(&buffer, "JPEG", 85));
    st::FixtureMaterial material;
    material.baseColorTexture = gltf.addImageBytes(jpeg, "image/jpeg");
    lower.material = gltf.addMaterial(material);
    // Only the name changes; the texture index stays, so both materials point at the one image.
    material.name = "second";
    upper.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("grid", gltf.addMesh({lower, upper}))});
    core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.jobFolderPath = dir.path();
    job.glbPath = dir.writeFile(QStringLiteral("output.glb"), gltf.glb());

    mesh::SmartOptimizer::Options asked;
    asked.preset = OptimizePreset::highQuality;
    asked.strength = OptimizeStrength::safe;
    asked.customKeepRatio = 0.5f;
    asked.folder = mesh::SmartOptimizer::VersionFolder::nextSimplified();
    asked.createdAt = QDateTime::currentDateTimeUtc();
    auto result = exporting::VersionOptimizer::optimize(job, asked);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    EXPECT_TRUE(result->simplified);
    // The checks below dereference all three paths, so the test ends here if one is absent.
    ASSERT_TRUE(result->glbPath && result->usdzPath && result->objPath);
    // A plain byte search works because a GLB embeds its images as they are, and a USDZ is a zip
    // archive whose entries are stored uncompressed. A count of 0 would mean a re-encoded texture,
    // 2 a copy for each material.
    EXPECT_EQ(st::readFile(*result->glbPath).count(jpeg), 1);
    EXPECT_EQ(st::readFile(*result->usdzPath).count(jpeg), 1);
    EXPECT_EQ(st::readFile(QFileInfo(*result->objPath).dir().filePath(QStringLiteral("model_0.jpg"))), jpeg);
    // The texture weighs the same in both files, so the saving has to come from the rest, such as
    // the mesh data.
    EXPECT_LT(QFileInfo(*result->glbPath).size(), QFileInfo(*job.glbPath).size());
}
