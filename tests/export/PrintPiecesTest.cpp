// Print exports of models made of several parts, checked by outside readers: admesh counts
// the parts of the STL, assimp reads the 3MF. The spider of Debian's assimp test models has
// a body, eight legs, fangs and eyes, each a separate piece.

#include "ExternalTools.h"
#include "support/OutsideModels.h"
#include "support/TempDir.h"

#include "export/ModelExport.h"
#include "export/ModelImporter.h"
#include "export/PlyWriter.h"
#include "mesh/BakedMesh.h"
#include "scene/GlbWriter.h"
#include "scene/SceneReader.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace sculptory;
using namespace sculptory::testing;
using exporting::ExportFormat;

namespace {

const QDateTime kNow(QDate(2026, 3, 1), QTime(14, 5, 9));

// One figure of admesh's report ("Number of parts : 18"), or -1.
int admeshFigure(const QString& report, const QString& label)
{
    const auto match = QRegularExpression(QRegularExpression::escape(label) + R"(\s*:\s*(\d+))").match(report);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The extents of a mesh along its three axes, divided by the largest.
std::array<double, 3> proportions(const mesh::BakedMesh& mesh)
{
    std::array<double, 3> low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
    for (const auto& v : mesh.vertices) {
        const std::array<double, 3> p{v.x, v.y, v.z};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    const double largest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    return {(high[0] - low[0]) / largest, (high[1] - low[1]) / largest, (high[2] - low[2]) / largest};
}

class PrintPieces : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hasOutsideModel(spiderObj())) << outsideModelsHint(); }

    // The spider opened as a model of the user's own.
    core::GenerationJob openedSpider()
    {
        auto job = exporting::ModelImporter::importModel(spiderObj(), jobs.filePath(QStringLiteral("jobs")), kNow);
        EXPECT_TRUE(job.ok()) << job.error().explanation().toStdString();
        return job.ok() ? job.value() : core::GenerationJob{};
    }

    TempDir jobs;
};

} // namespace

// Every part of an opened model prints: the spider's STL holds its body and all its legs.
TEST_F(PrintPieces, AnOpenedModelPrintsEveryPart)
{
    const core::GenerationJob job = openedSpider();
    ASSERT_TRUE(job.glbPath);
    const QString stl = jobs.filePath(QStringLiteral("spider.stl"));
    const auto written = exporting::ModelExport::write(job, ExportFormat::stl, 160, false, stl);
    ASSERT_TRUE(written.ok()) << written.error().explanation().toStdString();
    EXPECT_EQ(written->droppedPieces, 0u);

    const ToolRun admesh = runTool(QStringLiteral("admesh"), {stl});
    ASSERT_EQ(admesh.exitCode, 0) << admesh.output.toStdString();
    EXPECT_GE(admeshFigure(admesh.output, QStringLiteral("Number of parts")), 17) << admesh.output.toStdString();
    EXPECT_EQ(admeshFigure(admesh.output, QStringLiteral("Backwards edges")), 0) << admesh.output.toStdString();
    EXPECT_EQ(admeshFigure(admesh.output, QStringLiteral("Total disconnected facets")), 0) << admesh.output.toStdString();

    // The print spans what the spider spans: its legs set its size. (Read back, the STL's Z up
    // turns into the model's Y up again.)
    auto source = mesh::BakedMesh::load(spiderObj());
    auto printed = mesh::BakedMesh::load(stl);
    ASSERT_TRUE(source.ok());
    ASSERT_TRUE(printed.ok());
    const auto before = proportions(source.value());
    const auto after = proportions(printed.value());
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(after[axis], before[axis], 0.03) << axis;

    // The 3MF holds the same solid, as assimp reads it.
    const QString package = jobs.filePath(QStringLiteral("spider.3mf"));
    ASSERT_TRUE(exporting::ModelExport::write(job, ExportFormat::threeMF, 160, false, package).ok());
    const ToolRun info = runTool(QStringLiteral("assimp"), {QStringLiteral("info"), package});
    ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
    const auto faces = QRegularExpression(R"(Faces:\s*(\d+))").match(info.output);
    ASSERT_TRUE(faces.hasMatch()) << info.output.toStdString();
    EXPECT_EQ(faces.captured(1).toLongLong(), qlonglong(printed->indices.size() / 3));
}

// A generated model leaves out only its floating specks, and says how many: the spider with
// three specks of noise beside it prints with every leg and without the specks.
TEST_F(PrintPieces, AGeneratedModelLeavesOutOnlyItsSpecks)
{
    auto baked = mesh::BakedMesh::load(spiderObj());
    ASSERT_TRUE(baked.ok());
    mesh::BakedMesh noisy = baked.value();
    for (int i = 0; i < 3; ++i) { // tetrahedra of one unit, 0.5 % of the spider, far above it
        const auto base = std::uint32_t(noisy.vertices.size());
        const float x = -40.0f + 40.0f * float(i), y = 60.0f;
        noisy.vertices.insert(noisy.vertices.end(), {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, {x, y, 1}});
        noisy.indices.insert(noisy.indices.end(), {base, base + 2, base + 1, base, base + 1, base + 3, base, base + 3,
                                                   base + 2, base + 1, base + 2, base + 3});
    }
    // The engine's GLB: the noisy spider, written through a PLY of it.
    const QString ply = jobs.writeFile(QStringLiteral("noisy.ply"), exporting::PlyWriter::encode(noisy));
    auto scene = scene::SceneReader::read(ply);
    ASSERT_TRUE(scene.ok());
    const QString glb = jobs.filePath(QStringLiteral("job/output.glb"));
    QDir().mkpath(jobs.filePath(QStringLiteral("job")));
    ASSERT_TRUE(scene::GlbWriter::write(scene.value(), glb).ok());

    core::GenerationJob job;
    job.id = QStringLiteral("generated");
    job.name = QStringLiteral("Spider");
    job.status = core::JobStatus::completed;
    job.jobFolderPath = jobs.filePath(QStringLiteral("job"));
    job.glbPath = glb;
    const QString stl = jobs.filePath(QStringLiteral("generated.stl"));
    const auto written = exporting::ModelExport::write(job, ExportFormat::stl, 160, false, stl);
    ASSERT_TRUE(written.ok()) << written.error().explanation().toStdString();
    EXPECT_EQ(written->droppedPieces, 3u);

    auto printed = mesh::BakedMesh::load(stl);
    ASSERT_TRUE(printed.ok());
    const auto before = proportions(baked.value());
    const auto after = proportions(printed.value());
    EXPECT_NEAR(after[0], before[0], 0.03) << "the legs are there";
    EXPECT_NEAR(after[1], before[1], 0.03) << "and nothing floats above";
    const ToolRun admesh = runTool(QStringLiteral("admesh"), {stl});
    EXPECT_GE(admeshFigure(admesh.output, QStringLiteral("Number of parts")), 17) << admesh.output.toStdString();
}
