/*
 * Checks the rebuilding of a job's model as quads by a script that runs inside Blender, from the
 * search for the tools to the files of the finished version. Most tests use a fake Blender and
 * script, steered through environment variables, so that exit codes, output and rebaking can be
 * chosen; the last one runs the real program. A run checks its inputs, starts the process, reports
 * stages from its progress lines, then writes the mesh, a USDZ and a metadata record into a folder
 * named for the detail. Failures must leave no record behind, because a version should be listed
 * only for a finished run.
 */
#include "mesh/RetopologyFixtures.h"

#include "mesh/ModelVersions.h"
#include "mesh/OptimizationMetadata.h"
#include "mesh/Retopologizer.h"
#include "scene/GlbWriter.h"
#include "scene/SceneReader.h"
#include "support/OutsideModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QVector3D>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace sculptory;
using namespace sculptory::mesh;
namespace st = sculptory::testing;
using Stage = Retopologizer::Stage;

namespace {

// A fixed time in UTC, so the created_at text in the record can be compared exactly.
QDateTime versionTime() { return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC); }

// One run and what it reported.
struct RunRecord {
    // Holds either the result or the error; tests check ok() before they read one of the two.
    core::Result<RetopoResult> result;
    QList<Stage> stages;
    // One entry per process reported as started. It stays empty when a run is refused or the
    // program cannot be launched.
    QList<core::ProcessIdentity> starts;
};

RunRecord retopologize(const Retopologizer::Tools& tools, const core::GenerationJob& job,
                 RetopoDetail detail = RetopoDetail::medium)
{
    QList<Stage> stages;
    QList<core::ProcessIdentity> starts;
    // Both callbacks append to locals by reference, and the lists are read as soon as the call
    // returns. This relies on retopologize blocking until the run is over.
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
    // ASSERT cannot be used in a function that returns a value, so a failed load is noted here and
    // an empty list goes back to the caller.
    EXPECT_TRUE(loaded.ok()) << path.toStdString();
    if (!loaded)
        return materials;
    loaded->rootNode().forEach([&](const scene::Node& node) {
        // Nodes that merely group others carry no geometry and are passed over.
        if (node.geometry)
            materials.insert(materials.end(), node.geometry->materials.begin(), node.geometry->materials.end());
    });
    return materials;
}

} // namespace

TEST(Retopologizer, DetailsAndStagesKeepTheirRawValuesAndTargets)
{
    // Each detail doubles the target of the one before: 3000, 6000, 12000. The raw text also ends
    // up in the folder name and the metadata preset, as in retopo_high, so changing it would
    // affect stored versions.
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
    // Parsing is case-sensitive and gives nothing for an unknown spelling, not a default detail.
    EXPECT_EQ(retopoDetailFromRaw(u"Medium"), std::nullopt);
    EXPECT_EQ(Retopologizer::stageFromRaw(u"texturing"), Stage::texturing);
    EXPECT_EQ(Retopologizer::toRaw(Stage::preparing), QStringLiteral("preparing"));
}

TEST(Retopologizer, ReadsAStageOnlyFromACapitalisedProgressLine)
{
    // A line counts when it starts with PROGRESS, followed by blanks and the exact name of a
    // stage. Just the first word after the blanks is read, so "remeshing 40% of 6000 faces" is
    // still remeshing. A leading space, a missing gap, another case or an unknown name all give no
    // stage.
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

TEST(Retopologizer, IsAvailableWithBlenderAndTheScript)
{
    st::TempDir dir;
    EXPECT_TRUE(Retopologizer::isAvailable(st::fakeTools()));
    EXPECT_EQ(Retopologizer::unavailableReason(st::fakeTools()), QString());

    const QString notExecutable = dir.writeFile(QStringLiteral("blender"), "#!/bin/sh\n");
    // The text holds curly quotes, so it is compared through fromUtf8; fromLatin1 would split each
    // quote into several characters.
    const char* const noBlender = "Needs Blender, which carries the QuadriFlow remesher. Install the \u201Cblender\u201D "
                                  "package to rebuild models as quads.";
    // Each row spoils one of the two paths and leaves the other usable, so the reason given can be
    // traced to a single cause. An empty path, a plain file and a folder all count as having no
    // Blender.
    const struct {
        const char* name;
        QString blender;
        QString script;
        const char* reason;
    } cases[] = {
        {"not installed", QString(), st::fakeScript(), noBlender},
        {"not a program", notExecutable, st::fakeScript(), noBlender},
        {"a folder", dir.makeDir(QStringLiteral("a-folder")), st::fakeScript(), noBlender},
        {"no script", st::fakeBlender(), dir.filePath(QStringLiteral("retopo.py")),
         "The retopology tools are missing from this build."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Retopologizer::Tools tools = st::fakeTools();
        tools.blenderPath = row.blender;
        tools.scriptPath = row.script;
        EXPECT_FALSE(Retopologizer::isAvailable(tools));
        EXPECT_EQ(Retopologizer::unavailableReason(tools), QString::fromUtf8(row.reason));
    }
}

// The application's tools: the script built in, Blender wherever the search path finds it.
TEST(Retopologizer, TheApplicationFindsBlenderOnTheSearchPath)
{
    st::TempDir dir;
    const QString bin = dir.makeDir(QStringLiteral("bin"));
    QProcessEnvironment environment;
    // The first entry names a folder that is never created, so the search has to pass over it and
    // go on to the second. At this point bin exists but holds no program.
    environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("empty")) + QLatin1Char(':') + bin);
    EXPECT_FALSE(Retopologizer::isAvailable(Retopologizer::Tools::forApplication(environment)));

    QFile::copy(st::fakeBlender(), bin + QStringLiteral("/blender"));
    // The same environment now leads to a result, which shows that the earlier failed search was
    // not remembered.
    const Retopologizer::Tools tools = Retopologizer::Tools::forApplication(environment);
    EXPECT_EQ(tools.blenderPath, bin + QStringLiteral("/blender"));
    EXPECT_EQ(tools.scriptPath, Retopologizer::Tools::builtInScript());
    EXPECT_TRUE(Retopologizer::isAvailable(tools));
    QFile builtIn(tools.scriptPath);
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    // Looks for the name of the Blender operator that does the remeshing, as proof that the
    // built-in script can be read and is the right one.
    EXPECT_TRUE(builtIn.readAll().contains("quadriflow_remesh"));
}

TEST(Retopologizer, RefusesBeforeWritingAnythingWithoutModelBlenderOrScript)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    // Two ways to have no model: here the job has a path but no file lies there, and below the
    // path itself is unset. Both must give the same explanation.
    core::GenerationJob unplugged = job;
    unplugged.glbPath = dir.filePath(QStringLiteral("Volumes/Drive/job/output.glb"));
    core::GenerationJob noGlb = job;
    noGlb.glbPath.reset();
    Retopologizer::Tools noBlender = st::fakeTools();
    noBlender.blenderPath.clear();
    Retopologizer::Tools noScript = st::fakeTools();
    noScript.scriptPath = dir.filePath(QStringLiteral("no-resources/retopo.py"));

    const struct {
        const char* name;
        Retopologizer::Tools tools;
        core::GenerationJob job;
        const char* explanation;
    } cases[] = {
        {"file gone", st::fakeTools(), unplugged,
         "This job has no model to retopologize. Is the workspace drive connected?"},
        {"no glb", st::fakeTools(), noGlb, "This job has no model to retopologize. Is the workspace drive connected?"},
        {"no blender", noBlender, job,
         "Retopology needs Blender, which carries the QuadriFlow remesher. Install Blender, then try again."},
        {"no script", noScript, job, "The retopology tools are missing from this build."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const RunRecord run = retopologize(row.tools, row.job);
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error().title(), QStringLiteral("Retopology failed"));
        EXPECT_EQ(run.result.error().explanation(), QString::fromUtf8(row.explanation));
        // No process was started and no output folder was made, so the checks come before the
        // first side effect and a refused run needs no tidying up.
        EXPECT_TRUE(run.starts.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("job/optimized"))));
    }
}

TEST(Retopologizer, RunsTheScriptAndMakesAGreyVersionWhenItCannotRebake)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    const QString record = dir.filePath(QStringLiteral("record.json"));
    // The variable tells the fake script where to write down its arguments and process id, which
    // the test reads back as JSON.
    const RunRecord run = retopologize(st::fakeTools({{QStringLiteral("FAKE_RETOPO_RECORD"), record}}), job,
                                       RetopoDetail::high);
    ASSERT_TRUE(run.result.ok()) << run.result.error().explanation().toStdString();

    // Blender's command line, and the script's arguments exactly as the script expects them.
    const QString folder = dir.filePath(QStringLiteral("job/optimized/retopo_high"));
    const QJsonObject said = st::readRecord(record);
    // The script sees its own path, the source model, the OBJ to write and the target face count,
    // in that order; high means 12000.
    EXPECT_EQ(said.value(QStringLiteral("argv")).toVariant().toStringList(),
              (QStringList{st::fakeScript(), *job.glbPath, folder + QStringLiteral("/model.obj"), QStringLiteral("12000")}));
    // Blender runs without a window and with factory settings, so a user's start-up file cannot
    // change the result. The exit code option turns a Python exception into a failed process, and
    // it stands before -P because Blender works through its arguments in order. What follows the
    // double dash is left to the script.
    EXPECT_EQ(said.value(QStringLiteral("blender")).toVariant().toStringList(),
              (QStringList{st::fakeBlender(), "-b", "--factory-startup", "-noaudio", "--python-exit-code", "1", "-P",
                           st::fakeScript(), "--", *job.glbPath, folder + QStringLiteral("/model.obj"), "12000"}));

    // The first progress line came in two writes and is reported once.
    EXPECT_EQ(run.stages, (QList<Stage>{Stage::preparing, Stage::remeshing}));
    ASSERT_EQ(run.starts.size(), 1);
    // The id handed to the callback is the one the running script sees for itself, so the caller
    // can identify the real process by it.
    EXPECT_EQ(run.starts.front().pid, said.value(QStringLiteral("pid")).toInt());

    const RetopoResult& result = *run.result;
    EXPECT_EQ(result.objPath, folder + QStringLiteral("/model.obj"));
    EXPECT_EQ(result.usdzPath, std::optional(folder + QStringLiteral("/model.usdz")));
    EXPECT_EQ(result.metadataPath, folder + QStringLiteral("/optimization.json"));
    // A cube has 6 square faces and 12 triangles.
    EXPECT_EQ(result.quadCount, 6);
    EXPECT_EQ(result.beforeTriangles, 12);
    EXPECT_FALSE(result.textured);

    const std::vector<scene::MaterialPtr> materials = materialsOf(*result.usdzPath);
    ASSERT_FALSE(materials.empty());
    for (const scene::MaterialPtr& material : materials) {
        // A colour pointer is null when the material has no plain colour, so this must hold before
        // the next lines dereference it.
        ASSERT_NE(material->diffuse.color(), nullptr);
        // 0.62 is the plain grey given to a model without a rebaked texture; the small tolerance
        // allows for rounding on the way through the file.
        EXPECT_NEAR(material->diffuse.color()->r, 0.62f, 0.002f);
        EXPECT_NEAR(material->diffuse.color()->b, 0.62f, 0.002f);
        EXPECT_TRUE(material->doubleSided);
    }

    OptimizationMetadata expected;
    expected.source_model = QStringLiteral("output.glb");
    expected.created_at = QStringLiteral("2026-03-01T14:05:09Z");
    expected.preset = QStringLiteral("retopo_high");
    expected.quality = QStringLiteral("high");
    // No texture was rebaked, so the size is 0.
    expected.texture_size = 0;
    expected.preserve_silhouette = true;
    // Sizes are taken from the files on disk. The optimized size is that of the OBJ and does not
    // include the USDZ beside it.
    expected.original_file_size_bytes = QFileInfo(*job.glbPath).size();
    expected.optimized_file_size_bytes = QFileInfo(result.objPath).size();
    expected.original_polygon_count = 12;
    expected.optimized_polygon_count = 6;
    expected.tools_used = {QStringLiteral("blender"), QStringLiteral("quadriflow")};
    expected.warnings = {QStringLiteral("Clean quad topology for editing. Texture rebake was skipped.")};
    EXPECT_EQ(OptimizationMetadata::read(result.metadataPath), expected);

    const std::vector<ModelVersion> versions = ModelVersions::list(job);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.front().title, QStringLiteral("Retopology (quads)"));
    // The field is named for triangles, but for this version it carries the 6 quads and not the 12
    // triangles they would split into.
    EXPECT_EQ(versions.front().triangles, 6);
}

TEST(Retopologizer, KeepsARebakedTexture)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    // With this variable the fake script also delivers a rebaked model. No detail is passed, so
    // the run uses medium.
    const RunRecord run = retopologize(st::fakeTools({{QStringLiteral("FAKE_CAN_BAKE"), QStringLiteral("1")}}), job);
    ASSERT_TRUE(run.result.ok()) << run.result.error().explanation().toStdString();
    // The texturing stage appears in addition to the two that a run without a rebake reports.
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
        // The expected blue goes through fromLinear, because the model gives its colour as the
        // linear value 0.8. It lies well away from the 0.62 grey, so the test can tell which
        // material was written.
        EXPECT_NEAR(material->diffuse.color()->b, scene::Color::fromLinear(0, 0, 0.8f).b, 0.002f);
    }

    const std::optional<OptimizationMetadata> metadata = OptimizationMetadata::read(result.metadataPath);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->preset, QStringLiteral("retopo_medium"));
    // A rebaked version records the texture size 1024, where a grey one has 0.
    EXPECT_EQ(metadata->texture_size, 1024);
    EXPECT_EQ(metadata->tools_used, (QStringList{QStringLiteral("blender"), QStringLiteral("quadriflow")}));
    EXPECT_EQ(metadata->warnings,
              QStringList{QStringLiteral("Clean quad topology with the original texture rebaked onto new UVs.")});
}

TEST(Retopologizer, ARerunReplacesTheFilesAndNeverUsesTheEarlierRebake)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    const RunRecord first = retopologize(st::fakeTools({{QStringLiteral("FAKE_CAN_BAKE"), QStringLiteral("1")}}), job);
    ASSERT_TRUE(first.result.ok());
    ASSERT_TRUE(first.result->textured);
    const QString folder = dir.filePath(QStringLiteral("job/optimized/retopo_medium"));
    // Emptying the first run's files makes a stale one show: a file the second run did not rewrite
    // would have no content. The rebaked model.glb is left intact on purpose, since that is the
    // file which could be mistaken for a new rebake.
    for (const char* name : {"model.obj", "model.usdz", "optimization.json"})
        QFile(QDir(folder).filePath(QString::fromLatin1(name))).resize(0);

    // This time the script does not rebake.
    const RunRecord second = retopologize(st::fakeTools(), job);
    ASSERT_TRUE(second.result.ok()) << second.result.error().explanation().toStdString();
    EXPECT_EQ(second.result->objPath, first.result->objPath);
    EXPECT_FALSE(second.result->textured);
    // The old rebake must be gone, or the folder would hold a textured model beside a record that
    // says rebaking was skipped.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("model.glb"))));
    EXPECT_EQ(second.result->quadCount, 6);
    for (const scene::MaterialPtr& material : materialsOf(*second.result->usdzPath)) {
        ASSERT_NE(material->diffuse.color(), nullptr);
        // Blue at 0.62 is the plain grey, so none of the first run's colour came through.
        EXPECT_NEAR(material->diffuse.color()->b, 0.62f, 0.002f);
    }
    const std::optional<OptimizationMetadata> metadata = OptimizationMetadata::read(second.result->metadataPath);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->texture_size, 0);
    EXPECT_EQ(metadata->warnings, QStringList{QStringLiteral("Clean quad topology for editing. Texture rebake was skipped.")});
    // Both runs used the same detail and therefore the same folder, so there is still one version.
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
        // A new folder for each case, so files from one failure cannot affect the next.
        st::TempDir dir;
        const core::GenerationJob job = st::cubeJob(dir);
        const RunRecord run = retopologize(st::fakeTools({{QStringLiteral("FAKE_RETOPO_EXIT"), QString::fromLatin1(row.exit)},
                                                          {QStringLiteral("FAKE_RETOPO_LINES"), QString::fromLatin1(row.lines)}}),
                                           job);
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error().explanation(), QString::fromLatin1(row.explanation));
        // Progress lines arrive before the failure and are reported, but they stay out of the
        // explanation: the silent case still says just "exit 2".
        EXPECT_EQ(run.stages, (QList<Stage>{Stage::preparing, Stage::remeshing}));
        EXPECT_TRUE(ModelVersions::list(job).empty());
        // Without a metadata record the folder is not listed as a version, even if the run had
        // already created it.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("job/optimized/retopo_medium/optimization.json"))));
    }
}

TEST(Retopologizer, ABlenderThatCannotStartIsReportedWithTheSystemsReason)
{
    st::TempDir dir;
    // The file exists and is made executable, so it passes the availability check. It fails when
    // the system tries to run it, because its interpreter does not exist.
    const QString broken = dir.writeFile(QStringLiteral("blender"), "#!/nonexistent/interpreter\n");
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Retopologizer::Tools tools = st::fakeTools();
    tools.blenderPath = broken;
    const RunRecord run = retopologize(tools, st::cubeJob(dir));
    ASSERT_FALSE(run.result.ok());
    // Just the start is compared, since the rest is the system's own wording.
    EXPECT_TRUE(run.result.error().explanation().startsWith(QStringLiteral("Blender couldn't be started: ")))
        << run.result.error().explanation().toStdString();
    // The start callback must not fire for a process that never ran.
    EXPECT_TRUE(run.starts.isEmpty());
}

// The built-in script is written into a scratch folder named for this process, so that the
// start-up sweep of another Sculptory of the same user (sharing the temporary folder) can
// tell it belongs to a program that still runs; the folder goes with the run.
TEST(Retopologizer, TheScriptsScratchFolderNamesItsOwnerAndGoesWithTheRun)
{
    st::TempDir dir;
    const QString seen = dir.filePath(QStringLiteral("script-folder.txt"));
    const QString blender = dir.writeFile(
        QStringLiteral("blender"),
        QStringLiteral("#!/bin/sh\nwhile [ \"$1\" != -P ]; do shift; done\ndirname \"$2\" > '%1'\nexit 1\n").arg(seen).toUtf8());
    QFile::setPermissions(blender, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Retopologizer::Tools tools = st::fakeTools();
    // The built-in script has to be used here, because it is the one that gets written into a
    // scratch folder.
    tools.scriptPath = Retopologizer::Tools::builtInScript();
    tools.blenderPath = blender;
    ASSERT_FALSE(retopologize(tools, st::cubeJob(dir)).result.ok());

    // dirname ends its output with a line break, which trimmed removes; otherwise the path
    // comparisons would fail.
    const QString folder = QString::fromUtf8(st::readFile(seen)).trimmed();
    EXPECT_EQ(QFileInfo(folder).path(), QDir::tempPath());
    const QString owner = QLatin1String(Retopologizer::kScratchFolderPrefix) + QString::number(QCoreApplication::applicationPid());
    // The dash after the process id is part of the check: without it, a folder of process 1234
    // would also match process 123.
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(owner + u'-')) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The real thing: Blender's QuadriFlow rebuilds Wuson, a model made by others, as quads near
// the target count, in the model's own place and axes.
TEST(Retopologizer, BlenderRebuildsAnOutsideModelAsQuadsNearTheTarget)
{
    // Uses the process's own environment, so a real Blender must be installed. If it is not, the
    // test fails with a hint and is not skipped.
    const Retopologizer::Tools tools = Retopologizer::Tools::forApplication();
    ASSERT_TRUE(Retopologizer::isAvailable(tools)) << Retopologizer::unavailableReason(tools).toStdString()
                                                   << " (scripts/setup installs Blender)";
    ASSERT_TRUE(st::hasOutsideModel(st::wusonObj())) << st::outsideModelsHint();
    st::TempDir dir;
    auto wuson = scene::SceneReader::read(st::wusonObj());
    ASSERT_TRUE(wuson.ok());
    const QString glb = dir.filePath(QStringLiteral("job/output.glb"));
    // The job folder has to exist before the GLB is written into it.
    QDir().mkpath(dir.filePath(QStringLiteral("job")));
    // The outside model is an OBJ, while a job is rebuilt from its GLB, so it is converted first.
    ASSERT_TRUE(scene::GlbWriter::write(wuson.value(), glb).ok());
    const core::GenerationJob job = st::jobIn(dir.filePath(QStringLiteral("job")), glb);

    const RunRecord run = retopologize(tools, job, RetopoDetail::low);
    ASSERT_TRUE(run.result.ok()) << run.result.error().explanation().toStdString();
    EXPECT_EQ(run.stages, (QList<Stage>{Stage::preparing, Stage::remeshing}));
    const RetopoResult& result = *run.result;
    // The remesher treats the target as a guide, so the count may be off by 40 %: more than 1800
    // and fewer than 4200 for 3000.
    EXPECT_GT(result.quadCount, 3000 * 6 / 10);
    EXPECT_LT(result.quadCount, 3000 * 14 / 10);
    // Counted from the original scene over all elements of all nodes, to check the number that the
    // run reports for the source model.
    std::int64_t triangles = 0;
    wuson->rootNode().forEach([&triangles](const scene::Node& node) {
        if (node.geometry)
            for (const scene::GeometryElement& element : node.geometry->elements)
                triangles += element.primitiveCount;
    });
    EXPECT_EQ(result.beforeTriangles, triangles);

    // Quad-dominant, and where the model was: inside its box, filling most of it. (Quads
    // of the low detail are larger than Wuson's thin tail is wide, so the tail goes.)
    QFile obj(result.objPath);
    ASSERT_TRUE(obj.open(QIODevice::ReadOnly));
    std::int64_t quads = 0, faces = 0;
    // The box starts inside out, so the first vertex replaces both limits on every axis.
    std::array<double, 3> low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
    for (const QByteArray& line : obj.readAll().split('\n')) {
        // An empty line still gives one empty word, so front() has something to return.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.front() == "f") {
            ++faces;
            // A face line is the letter f and its corners: five words make a quad, four a
            // triangle. Both kinds count as faces.
            quads += words.size() == 5 ? 1 : 0;
        } else if (words.front() == "v" && words.size() >= 4) {
            // Word 0 is the keyword, so the coordinate of an axis is at axis + 1. Comparing with
            // "v" alone keeps texture coordinates and normals out of the box.
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], words[axis + 1].toDouble());
                high[axis] = std::max(high[axis], words[axis + 1].toDouble());
            }
        }
    }
    // quadCount is the number of all faces, including the few that are not quads. The next line
    // therefore checks the share of true quads: of 3000 faces, more than 2700.
    EXPECT_EQ(faces, result.quadCount);
    EXPECT_GT(quads, faces * 9 / 10) << quads << " quads of " << faces;
    const auto bounds = wuson->boundingBox();
    ASSERT_TRUE(bounds);
    const QVector3D size = bounds->max - bounds->min;
    // Tolerances are taken from the longest side, so a thin axis is not held to a tiny margin.
    const double extent = std::max({size.x(), size.y(), size.z()});
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        // The result may stick out of the original box by 2 % of the longest side, and must fill
        // more than 60 % of it along each axis. The second limit is loose because of the lost
        // tail.
        EXPECT_GT(low[axis], bounds->min[axis] - 0.02 * extent);
        EXPECT_LT(high[axis], bounds->max[axis] + 0.02 * extent);
        EXPECT_GT(high[axis] - low[axis], 0.6 * (bounds->max[axis] - bounds->min[axis]));
    }
    // Its width and height are the body's own: the axes came back as they went.
    EXPECT_NEAR(high[0] - low[0], size.x(), 0.05 * extent);
    // Swapped or turned axes would show up here as a wrong width or height. Depth is left to the
    // looser check above.
    EXPECT_NEAR(high[1] - low[1], size.y(), 0.05 * extent);
    ASSERT_TRUE(result.usdzPath);
    ASSERT_EQ(ModelVersions::list(job).size(), 1u);
    // As with the fake script, the version lists the face count of the rebuilt mesh in its
    // triangles field.
    EXPECT_EQ(ModelVersions::list(job).front().triangles, result.quadCount);
}
