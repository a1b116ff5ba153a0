#include "mesh/RetopologyFixtures.h"

#include "mesh/ModelVersions.h"
#include "mesh/OptimizationMetadata.h"
#include "mesh/Retopologizer.h"
#include "scene/SceneReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::mesh;
namespace st = sculptory::testing;
using Stage = Retopologizer::Stage;

namespace {

const QString kPlainPack = QStringLiteral("engine-triposr");
const QString kBakePack = QStringLiteral("engine-sf3d");

QDateTime versionTime() { return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC); }

// One run and what it reported.
struct RunRecord {
    core::Result<RetopoResult> result;
    QList<Stage> stages;
    QList<core::ProcessIdentity> starts;
};

RunRecord retopologize(const Retopologizer::Tools& tools, const core::GenerationJob& job,
                 RetopoDetail detail = RetopoDetail::medium)
{
    QList<Stage> stages;
    QList<core::ProcessIdentity> starts;
    auto result = Retopologizer::retopologize(
        tools, job, detail, versionTime(), [&](const core::ProcessIdentity& script) { starts.append(script); },
        [&](Stage stage) { stages.append(stage); });
    return {std::move(result), stages, starts};
}

// Every material of every geometry of the model at `path`.
std::vector<scene::MaterialPtr> materialsOf(const QString& path)
{
    std::vector<scene::MaterialPtr> materials;
    auto loaded = scene::SceneReader::read(path);
    EXPECT_TRUE(loaded.ok()) << path.toStdString();
    if (!loaded)
        return materials;
    loaded->rootNode().forEach([&](const scene::Node& node) {
        if (node.geometry)
            materials.insert(materials.end(), node.geometry->materials.begin(), node.geometry->materials.end());
    });
    return materials;
}

} // namespace

TEST(Retopologizer, DetailsAndStagesKeepTheirRawValuesAndTargets)
{
    const struct {
        RetopoDetail detail;
        const char* raw;
        int faces;
    } details[] = {{RetopoDetail::low, "low", 3000}, {RetopoDetail::medium, "medium", 6000},
                   {RetopoDetail::high, "high", 12000}};
    for (const auto& row : details) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(toRaw(row.detail), QString::fromLatin1(row.raw));
        EXPECT_EQ(retopoDetailFromRaw(QString::fromLatin1(row.raw)), row.detail);
        EXPECT_EQ(targetFaceCount(row.detail), row.faces);
    }
    EXPECT_EQ(retopoDetailFromRaw(u"Medium"), std::nullopt);
    EXPECT_EQ(Retopologizer::stageFromRaw(u"texturing"), Stage::texturing);
    EXPECT_EQ(Retopologizer::toRaw(Stage::preparing), QStringLiteral("preparing"));
}

TEST(Retopologizer, ReadsAStageOnlyFromACapitalisedProgressLine)
{
    const struct {
        const char* line;
        std::optional<Stage> stage;
    } lines[] = {
        {"PROGRESS preparing", Stage::preparing},
        {"PROGRESS remeshing 40% of 6000 faces", Stage::remeshing},
        {"PROGRESS   texturing", Stage::texturing},
        {"PROGRESS finishing", std::nullopt},
        {"progress remeshing", std::nullopt},
        {"PROGRESS", std::nullopt},
        {"PROGRESS ", std::nullopt},
        {"PROGRESSremeshing", std::nullopt},
        {" PROGRESS remeshing", std::nullopt},
        {"PROGRESS Remeshing", std::nullopt},
    };
    for (const auto& row : lines) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Retopologizer::progressStage(QString::fromLatin1(row.line)), row.stage);
    }
}

TEST(Retopologizer, TriesTheDeveloperInterpreterThenThePacksInTheirOrder)
{
    st::TempDir dir;
    const QString notExecutable = dir.writeFile(QStringLiteral("python-not-executable"), "#!/bin/sh\n");
    const QString missing = dir.filePath(QStringLiteral("gone/python3.11"));
    const QString folder = dir.makeDir(QStringLiteral("a-folder"));
    const QHash<QString, QString> packs{
        {QStringLiteral("engine"), st::pythonWithBake()},
        {QStringLiteral("engine-sf3d"), st::pythonWithoutBake()},
        {QStringLiteral("engine-spar3d"), notExecutable},
        {QStringLiteral("engine-triposg"), missing},
        {QStringLiteral("engine-triposr"), folder},
        {QStringLiteral("engine-hi3dgen"), st::pythonWithBake()}, // not a pack the mesh tools use
    };

    EXPECT_EQ(Retopologizer::pythonCandidates(st::fakeTools(packs)),
              (QStringList{st::pythonWithoutBake(), st::pythonWithBake()}));
    EXPECT_EQ(Retopologizer::pythonCandidates(
                  st::fakeTools(packs, {{QStringLiteral("SCULPTORY_RETOPO_PYTHON"), st::pythonWithBake()}})),
              (QStringList{st::pythonWithBake(), st::pythonWithoutBake(), st::pythonWithBake()}));
    EXPECT_EQ(Retopologizer::pythonCandidates(
                  st::fakeTools({}, {{QStringLiteral("SCULPTORY_RETOPO_PYTHON"), notExecutable}})),
              QStringList());
    EXPECT_TRUE(Retopologizer::bakeCapable(st::pythonWithBake()));
    EXPECT_FALSE(Retopologizer::bakeCapable(st::pythonWithoutBake()));
    EXPECT_FALSE(Retopologizer::bakeCapable(missing));
}

TEST(Retopologizer, IsAvailableWithBothToolsAndAnInterpreter)
{
    st::TempDir dir;
    const QHash<QString, QString> installed{{kPlainPack, st::pythonWithoutBake()}};
    EXPECT_TRUE(Retopologizer::isAvailable(st::fakeTools(installed)));
    EXPECT_FALSE(Retopologizer::isAvailable(st::fakeTools({})));

    Retopologizer::Tools scriptOnly = st::fakeTools(installed);
    scriptOnly.resourcesFolder = dir.path();
    dir.writeFile(QStringLiteral("retopo.py"), "");
    EXPECT_FALSE(Retopologizer::isAvailable(scriptOnly));
    // The remesher must be a program the script can run.
    dir.writeFile(QStringLiteral("quadriflow"), "");
    EXPECT_FALSE(Retopologizer::isAvailable(scriptOnly));
}

TEST(Retopologizer, RefusesBeforeWritingAnythingWithoutModelInterpreterOrTools)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    core::GenerationJob unplugged = job;
    unplugged.glbPath = dir.filePath(QStringLiteral("Volumes/Drive/job/output.glb"));
    core::GenerationJob noGlb = job;
    noGlb.glbPath.reset();
    Retopologizer::Tools noTools = st::fakeTools({{kPlainPack, st::pythonWithoutBake()}});
    noTools.resourcesFolder = dir.filePath(QStringLiteral("no-resources"));

    const struct {
        const char* name;
        Retopologizer::Tools tools;
        core::GenerationJob job;
        const char* explanation;
    } cases[] = {
        {"file gone", st::fakeTools({{kPlainPack, st::pythonWithoutBake()}}), unplugged,
         "This job has no model to retopologize. Is the workspace drive connected?"},
        {"no glb", st::fakeTools({{kPlainPack, st::pythonWithoutBake()}}), noGlb,
         "This job has no model to retopologize. Is the workspace drive connected?"},
        {"no interpreter", st::fakeTools({}), job,
         "Retopology needs an installed model engine, which provides the mesh tools. Install a model first, then "
         "try again."},
        {"no tools", noTools, job, "The retopology tools are missing from this build."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const RunRecord run = retopologize(row.tools, row.job);
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error().title(), QStringLiteral("Retopology failed"));
        EXPECT_EQ(run.result.error().explanation(), QString::fromUtf8(row.explanation));
        EXPECT_TRUE(run.starts.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("job/optimized"))));
    }
}

TEST(Retopologizer, RunsTheScriptAndMakesAGreyVersionWhenItCannotRebake)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    const QString record = dir.filePath(QStringLiteral("record.json"));
    const RunRecord run = retopologize(st::fakeTools({{kPlainPack, st::pythonWithoutBake()}},
                                               {{QStringLiteral("FAKE_RETOPO_RECORD"), record}}),
                                 job, RetopoDetail::high);
    ASSERT_TRUE(run.result.ok()) << run.result.error().explanation().toStdString();

    // The command line and the remesher's variable, exactly as the script expects them.
    const QString folder = dir.filePath(QStringLiteral("job/optimized/retopo_high"));
    const QJsonObject said = st::readRecord(record);
    EXPECT_EQ(said.value(QStringLiteral("argv")).toVariant().toStringList(),
              (QStringList{st::retopoResources() + QStringLiteral("/retopo.py"), *job.glbPath,
                           folder + QStringLiteral("/model.obj"), QStringLiteral("12000")}));
    EXPECT_EQ(said.value(QStringLiteral("quadriflow")).toString(), st::retopoResources() + QStringLiteral("/quadriflow"));
    EXPECT_EQ(said.value(QStringLiteral("interpreter")).toString(), st::pythonWithoutBake());

    // The first progress line came in two writes and is reported once.
    EXPECT_EQ(run.stages, (QList<Stage>{Stage::preparing, Stage::remeshing}));
    ASSERT_EQ(run.starts.size(), 1);
    EXPECT_EQ(run.starts.front().pid, said.value(QStringLiteral("pid")).toInt());

    const RetopoResult& result = *run.result;
    EXPECT_EQ(result.objPath, folder + QStringLiteral("/model.obj"));
    EXPECT_EQ(result.usdzPath, std::optional(folder + QStringLiteral("/model.usdz")));
    EXPECT_EQ(result.metadataPath, folder + QStringLiteral("/optimization.json"));
    EXPECT_EQ(result.quadCount, 6);
    EXPECT_EQ(result.beforeTriangles, 12);
    EXPECT_FALSE(result.textured);

    const std::vector<scene::MaterialPtr> materials = materialsOf(*result.usdzPath);
    ASSERT_FALSE(materials.empty());
    for (const scene::MaterialPtr& material : materials) {
        ASSERT_NE(material->diffuse.color(), nullptr);
        EXPECT_NEAR(material->diffuse.color()->r, 0.62f, 0.002f);
        EXPECT_NEAR(material->diffuse.color()->b, 0.62f, 0.002f);
        EXPECT_TRUE(material->doubleSided);
    }

    OptimizationMetadata expected;
    expected.source_model = QStringLiteral("output.glb");
    expected.created_at = QStringLiteral("2026-03-01T14:05:09Z");
    expected.preset = QStringLiteral("retopo_high");
    expected.quality = QStringLiteral("high");
    expected.texture_size = 0;
    expected.preserve_silhouette = true;
    expected.original_file_size_bytes = QFileInfo(*job.glbPath).size();
    expected.optimized_file_size_bytes = QFileInfo(result.objPath).size();
    expected.original_polygon_count = 12;
    expected.optimized_polygon_count = 6;
    expected.tools_used = {QStringLiteral("trimesh"), QStringLiteral("quadriflow")};
    expected.warnings = {QStringLiteral("Clean quad topology for editing. Texture rebake was skipped.")};
    EXPECT_EQ(OptimizationMetadata::read(result.metadataPath), expected);

    const std::vector<ModelVersion> versions = ModelVersions::list(job);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.front().title, QStringLiteral("Retopology (quads)"));
    EXPECT_EQ(versions.front().triangles, 6);
}

TEST(Retopologizer, PrefersAnInterpreterThatCanRebakeAndKeepsTheRebakedTexture)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    const QString record = dir.filePath(QStringLiteral("record.json"));
    // The pack that cannot rebake comes first in the candidates.
    const RunRecord run = retopologize(st::fakeTools({{kPlainPack, st::pythonWithoutBake()}, {kBakePack, st::pythonWithBake()}},
                                               {{QStringLiteral("FAKE_RETOPO_RECORD"), record}}),
                                 job);
    ASSERT_TRUE(run.result.ok()) << run.result.error().explanation().toStdString();
    EXPECT_EQ(st::readRecord(record).value(QStringLiteral("interpreter")).toString(), st::pythonWithBake());
    EXPECT_EQ(run.stages, (QList<Stage>{Stage::preparing, Stage::remeshing, Stage::texturing}));

    const RetopoResult& result = *run.result;
    EXPECT_TRUE(result.textured);
    ASSERT_TRUE(result.usdzPath);
    // The rebaked model keeps its own colour, made opaque and double-sided.
    const std::vector<scene::MaterialPtr> materials = materialsOf(*result.usdzPath);
    ASSERT_FALSE(materials.empty());
    for (const scene::MaterialPtr& material : materials) {
        EXPECT_TRUE(material->doubleSided);
        EXPECT_EQ(material->blendMode, scene::Material::BlendMode::replace);
        EXPECT_FLOAT_EQ(material->transparency, 1.0f);
        ASSERT_NE(material->diffuse.color(), nullptr);
        EXPECT_NEAR(material->diffuse.color()->b, scene::Color::fromLinear(0, 0, 0.8f).b, 0.002f);
    }

    const std::optional<OptimizationMetadata> metadata = OptimizationMetadata::read(result.metadataPath);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->preset, QStringLiteral("retopo_medium"));
    EXPECT_EQ(metadata->texture_size, 1024);
    EXPECT_EQ(metadata->tools_used,
              (QStringList{QStringLiteral("trimesh"), QStringLiteral("quadriflow"), QStringLiteral("xatlas")}));
    EXPECT_EQ(metadata->warnings,
              QStringList{QStringLiteral("Clean quad topology with the original texture rebaked onto new UVs.")});
}

TEST(Retopologizer, ARerunReplacesTheFilesAndNeverUsesTheEarlierRebake)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    const RunRecord first = retopologize(st::fakeTools({{kBakePack, st::pythonWithBake()}}), job);
    ASSERT_TRUE(first.result.ok());
    ASSERT_TRUE(first.result->textured);
    const QString folder = dir.filePath(QStringLiteral("job/optimized/retopo_medium"));
    for (const char* name : {"model.obj", "model.usdz", "optimization.json"})
        QFile(QDir(folder).filePath(QString::fromLatin1(name))).resize(0);

    // Only an interpreter without the rebake's modules is left this time.
    const RunRecord second = retopologize(st::fakeTools({{kPlainPack, st::pythonWithoutBake()}}), job);
    ASSERT_TRUE(second.result.ok()) << second.result.error().explanation().toStdString();
    EXPECT_EQ(second.result->objPath, first.result->objPath);
    EXPECT_FALSE(second.result->textured);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("model.glb"))));
    EXPECT_EQ(second.result->quadCount, 6);
    for (const scene::MaterialPtr& material : materialsOf(*second.result->usdzPath)) {
        ASSERT_NE(material->diffuse.color(), nullptr);
        EXPECT_NEAR(material->diffuse.color()->b, 0.62f, 0.002f);
    }
    const std::optional<OptimizationMetadata> metadata = OptimizationMetadata::read(second.result->metadataPath);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->texture_size, 0);
    EXPECT_EQ(metadata->tools_used, (QStringList{QStringLiteral("trimesh"), QStringLiteral("quadriflow")}));
    EXPECT_EQ(ModelVersions::list(job).size(), 1u);
}

TEST(Retopologizer, AFailedScriptIsExplainedByItsLastLines)
{
    const struct {
        const char* name;
        const char* exit;
        const char* lines;
        const char* explanation;
    } cases[] = {
        {"talks, then fails", "1", "5", "Retopology failed. line 3 line 4 line 5"},
        {"fails in silence", "2", "0", "Retopology failed. exit 2"},
        {"two lines", "3", "2", "Retopology failed. line 1 line 2"},
        {"succeeds without a mesh", "0", "0", "Retopology failed. exit 0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        st::TempDir dir;
        const core::GenerationJob job = st::cubeJob(dir);
        const RunRecord run = retopologize(st::fakeTools({{kPlainPack, st::pythonWithoutBake()}},
                                                   {{QStringLiteral("FAKE_RETOPO_EXIT"), QString::fromLatin1(row.exit)},
                                                    {QStringLiteral("FAKE_RETOPO_LINES"), QString::fromLatin1(row.lines)}}),
                                     job);
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error().explanation(), QString::fromLatin1(row.explanation));
        EXPECT_EQ(run.stages, (QList<Stage>{Stage::preparing, Stage::remeshing}));
        EXPECT_TRUE(ModelVersions::list(job).empty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("job/optimized/retopo_medium/optimization.json"))));
    }
}

TEST(Retopologizer, AnInterpreterThatCannotStartIsReportedWithTheSystemsReason)
{
    st::TempDir dir;
    const QString broken = dir.writeFile(QStringLiteral("python3.11"), "#!/nonexistent/interpreter\n");
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const RunRecord run = retopologize(st::fakeTools({{kPlainPack, broken}}), st::cubeJob(dir));
    ASSERT_FALSE(run.result.ok());
    EXPECT_TRUE(run.result.error().explanation().startsWith(QStringLiteral("The retopology script couldn't be started: ")))
        << run.result.error().explanation().toStdString();
    EXPECT_TRUE(run.starts.isEmpty());
}
