/*
 * Turns a job's GLB into a version folder by running a headless Blender script and building the
 * rest from the files it leaves behind. `retopologize` checks its inputs, readies the script,
 * clears its old outputs and calls `runScript`, which blocks while passing the start and the
 * stages to the caller's handlers. The exit status and the presence of model.obj decide success,
 * and model.glb decides whether the result counts as textured; printed lines carry only progress
 * and the reason for a failure. The counts, the USDZ and finally the record are then made in that
 * order, since the record takes its figures from the earlier steps.
 */
#include "mesh/Retopologizer.h"

#include "core/ChildProcessSetup.h"
#include "core/GenerationJob.h"
#include "core/LineAccumulator.h"
#include "core/RawValue.h"
#include "mesh/ModelVersions.h"
#include "mesh/OptimizationMetadata.h"
#include "scene/GltfReader.h"
#include "scene/Material.h"
#include "scene/ModelIOSerializer.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>

namespace sculptory::mesh {

namespace {

// These words reach the disk in the folder name and in the record's preset and quality, so after a
// change here new runs no longer replace the folders of earlier ones.
constexpr core::RawValueTable<RetopoDetail, 3> kDetailRaw{{
    {RetopoDetail::low, "low"},
    {RetopoDetail::medium, "medium"},
    {RetopoDetail::high, "high"},
}};

// Must match the words the script prints: a progress line with a word not listed here reports no
// stage, and `keep` drops it as well.
constexpr core::RawValueTable<Retopologizer::Stage, 3> kStageRaw{{
    {Retopologizer::Stage::preparing, "preparing"},
    {Retopologizer::Stage::remeshing, "remeshing"},
    {Retopologizer::Stage::texturing, "texturing"},
}};

} // namespace

QString toRaw(RetopoDetail detail) { return core::rawValueOf(kDetailRaw, detail); }

std::optional<RetopoDetail> retopoDetailFromRaw(QStringView raw) { return core::caseForRawValue(kDetailRaw, raw); }

// The number is handed to the script as a goal; the count shown afterwards is taken from the OBJ
// by `faceLines` and may differ.
int targetFaceCount(RetopoDetail detail)
{
    switch (detail) {
    case RetopoDetail::low: return 3000;
    case RetopoDetail::medium: return 6000;
    case RetopoDetail::high: return 12000;
    }
    // Reached only by a value outside the enumerators, which gets medium's count. With no
    // `default` in the switch, the compiler can still warn when a new detail is not handled.
    return 6000;
}

namespace Retopologizer {

namespace {

using core::AppError;

const QString kTitle = QStringLiteral("Retopology failed");
const QString kProgressPrefix = QStringLiteral("PROGRESS ");
const QString kObjName = QStringLiteral("model.obj");
const QString kBakedName = QStringLiteral("model.glb");

// How long one wait for the script's output lasts before the loop looks whether it exited.
constexpr int kReadWaitMs = 500;

// How many of a failed run's last lines explain it.
constexpr qsizetype kExplainingLines = 3;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // `isFile` matters because folders usually carry the execute permission too.
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// `QFileInfo` understands ":/" resource paths, so the built-in script passes without first being
// copied out.
bool hasScript(const Tools& tools) { return !tools.scriptPath.isEmpty() && QFileInfo(tools.scriptPath).isFile(); }

// The script as a file Blender can read: the file itself, or a resource copied into `scratch`.
std::optional<QString> scriptFile(const QString& scriptPath, const QTemporaryDir& scratch)
{
    // A leading colon marks a Qt resource, which exists only inside this process; Blender is a
    // separate program and could not open it.
    if (!scriptPath.startsWith(u':'))
        return scriptPath;
    const QString copy = scratch.filePath(QFileInfo(scriptPath).fileName());
    // The copy is deleted together with `scratch`, so the caller has to keep that folder alive
    // until Blender has ended.
    if (!scratch.isValid() || !QFile::copy(scriptPath, copy))
        return std::nullopt;
    return copy;
}

// Why a run failed: its last lines, or its exit status when it said nothing.
QString failureText(const QStringList& lastLines, int exitStatus)
{
    // The lines "Error: A" and "Error: B" become "Error: A Error: B"; no lines and status 11 give
    // "exit 11".
    return lastLines.isEmpty() ? QStringLiteral("exit %1").arg(exitStatus) : lastLines.join(u' ');
}

std::int64_t faceLines(const QString& objPath)
{
    QFile file(objPath);
    // An unreadable file counts as 0 faces and does not fail the run.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::int64_t faces = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Each face statement counts once however many corners it has: "f 1 2 3 4" adds one, and
        // so does "f 1 2 3". The space keeps out longer keywords that begin with f.
        if (line.startsWith("f "))
            ++faces;
    }
    return faces;
}

// Primitives of every element of every node's geometry; 0 when the model does not load.
std::int64_t sourcePrimitives(const QString& glbPath)
{
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    const core::Result<scene::Scene> loaded = scene::GltfReader::read(glbPath);
    // The count only feeds the result and its record, so a source this reader cannot load does not
    // discard a finished remesh.
    if (!loaded)
        return 0;
    std::int64_t primitives = 0;
    loaded->rootNode().forEach([&primitives](const scene::Node& node) {
        if (node.geometry) {
            // Geometry shared by nodes counts once per node: 500 primitives used by two nodes add
            // 1000.
            for (const scene::GeometryElement& element : node.geometry->elements)
                primitives += element.primitiveCount;
        }
    });
    return primitives;
}

// The rebaked model keeps its new texture; it is made opaque and double-sided so that a
// remesh that flipped a face or left a seam open still shows a closed surface.
bool writeBakedUsdz(const QString& bakedPath, const QString& usdzPath)
{
    // Takes no lock itself; `writeUsdz` holds the scene lock around the call.
    core::Result<scene::Scene> loaded = scene::GltfReader::read(bakedPath);
    if (!loaded)
        return false;
    scene::Scene model = std::move(loaded).value();
    model.rootNode().forEach([](scene::Node& node) {
        if (!node.geometry)
            return;
        // A material shared by several nodes is set again at each visit, which is harmless because
        // the values are constants.
        for (const scene::MaterialPtr& material : node.geometry->materials) {
            if (!material)
                continue;
            material->doubleSided = true;
            material->blendMode = scene::Material::BlendMode::replace;
            material->transparency = 1.0f;
            material->writesToDepthBuffer = true;
        }
    });
    return bool(scene::UsdzWriter::write(model, usdzPath));
}

// Without a rebake the quads have no texture to show: one plain grey clay for all of them.
bool writePlainUsdz(const QString& objPath, const QString& usdzPath)
{
    core::Result<scene::Scene> loaded = scene::SceneReader::read(objPath);
    if (!loaded)
        return false;
    scene::Scene model = std::move(loaded).value();
    auto grey = std::make_shared<scene::Material>();
    grey->lightingModel = scene::Material::LightingModel::physicallyBased;
    grey->diffuse.contents = scene::Color{0.62f, 0.62f, 0.62f, 1.0f};
    grey->roughness.contents = 0.9f;
    grey->metalness.contents = 0.0f;
    grey->doubleSided = true;
    model.rootNode().forEach([&grey](scene::Node& node) {
        // The whole list is replaced, so materials that came with the OBJ are dropped and every
        // geometry points to the same grey one.
        if (node.geometry)
            node.geometry->materials = {grey};
    });
    return bool(scene::UsdzWriter::write(model, usdzPath));
}

std::optional<QString> writeUsdz(const QDir& folder, bool textured)
{
    // One lock covers both attempts, so the fallback must not take it again.
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    const QString usdzPath = folder.filePath(QString::fromLatin1(ModelVersions::kModelFileName));
    // Removed first so that, when neither attempt succeeds, the folder does not still offer an
    // earlier run's model.
    QFile::remove(usdzPath);
    if (textured && writeBakedUsdz(folder.filePath(kBakedName), usdzPath))
        return usdzPath;
    // Also reached when model.glb exists but cannot be loaded or exported; the quads are then
    // shown in grey.
    if (writePlainUsdz(folder.filePath(kObjName), usdzPath))
        return usdzPath;
    return std::nullopt;
}

OptimizationMetadata record(const QString& sourcePath, const QString& objPath, RetopoDetail detail,
                            const QDateTime& createdAt, std::int64_t beforeTriangles, std::int64_t quads,
                            bool textured)
{
    OptimizationMetadata metadata;
    metadata.source_model = QFileInfo(sourcePath).fileName();
    metadata.created_at = OptimizationMetadata::timestamp(createdAt);
    // Same text as the folder name built in `retopologize`, for example "retopo_low"; keep the two
    // in step.
    metadata.preset = QStringLiteral("retopo_") + toRaw(detail);
    metadata.quality = toRaw(detail);
    // A constant, not measured from model.glb; 0 stands for no rebaked texture.
    metadata.texture_size = textured ? 1024 : 0;
    metadata.preserve_silhouette = true;
    metadata.original_file_size_bytes = ModelVersions::recordedFileSize(sourcePath);
    // The size is that of the OBJ, not of the USDZ made from it.
    metadata.optimized_file_size_bytes = ModelVersions::recordedFileSize(objPath);
    // The two counts use different units: primitives of the source against faces of the OBJ. As a
    // quad splits into two triangles, 12000 triangles before and 6000 quads after are about
    // equally dense.
    metadata.original_polygon_count = beforeTriangles;
    metadata.optimized_polygon_count = quads;
    metadata.tools_used = {QStringLiteral("blender"), QStringLiteral("quadriflow")};
    metadata.warnings = {textured ? QStringLiteral("Clean quad topology with the original texture rebaked onto new UVs.")
                                  : QStringLiteral("Clean quad topology for editing. Texture rebake was skipped.")};
    return metadata;
}

// How the script's run ended.
struct ScriptRun {
    QStringList lastLines; // the last few lines of output that are neither empty nor progress
    int exitStatus = 0;    // the signal number when a signal ended it

    void keep(const QString& line)
    {
        if (line.isEmpty() || line.startsWith(kProgressPrefix))
            return;
        lastLines.append(line);
        // Keeps a sliding window: when a fourth line arrives the first one goes, so memory stays
        // bounded however much Blender prints.
        if (lastLines.size() > kExplainingLines)
            lastLines.removeFirst();
    }
};

core::Result<ScriptRun> runScript(const Tools& tools, const QString& script, const QStringList& arguments,
                                  const StartHandler& onStart, const ProgressHandler& onProgress)
{
    QProcess blender;
    blender.setProgram(tools.blenderPath);
    // No window, no user settings or add-ons, no sound; a failing script fails the run.
    blender.setArguments(QStringList{QStringLiteral("-b"), QStringLiteral("--factory-startup"), QStringLiteral("-noaudio"),
                                     QStringLiteral("--python-exit-code"), QStringLiteral("1"), QStringLiteral("-P"), script,
                                     QStringLiteral("--")}
                         + arguments);
    blender.setProcessEnvironment(tools.environment);
    // Python tracebacks go to standard error; merging the channels lets `readAll` pick them up for
    // the failure text.
    blender.setProcessChannelMode(QProcess::MergedChannels);
    // Has to come before `start`, when the child takes its setup. Whoever stops the run relies on
    // Blender leading its own process group.
    core::prepareChildProcess(blender);
    blender.start();
    // -1 means no time limit; the wait returns false only when the program fails to start.
    if (!blender.waitForStarted(-1))
        return AppError(kTitle, QStringLiteral("Blender couldn't be started: %1.").arg(blender.errorString()),
                        QStringLiteral("Check that Blender opens on this computer, then try again."));
    // Comes before any output is read, so the caller knows the process before it hears of a stage.
    // The test is needed because calling an empty `std::function` throws.
    if (onStart)
        onStart(core::startedProcessIdentity(blender));

    ScriptRun run;
    // Lives across the passes of the loop because one read can end in the middle of a line.
    core::LineAccumulator output;
    for (;;) {
        // False means a timeout as well as an exit. A script silent for two seconds gives about
        // four false returns while still running, so false alone must not end the loop.
        const bool arrived = blender.waitForReadyRead(kReadWaitMs);
        for (const QString& line : output.consume(blender.readAll())) {
            if (const std::optional<Stage> stage = progressStage(line); stage && onProgress)
                onProgress(*stage);
            run.keep(line);
        }
        // Both conditions are needed: output that arrived together with the exit gets another pass
        // before the loop ends.
        if (!arrived && blender.state() == QProcess::NotRunning)
            break;
    }
    // Whatever came with the exit only explains it; the stages are over.
    for (const QString& line : output.consume(blender.readAll()) + output.flush())
        run.keep(line);
    // A run killed by a signal gives that signal's number here, so it is not 0 and `retopologize`
    // treats it as failed.
    run.exitStatus = blender.exitCode();
    return run;
}

} // namespace

QString toRaw(Stage stage) { return core::rawValueOf(kStageRaw, stage); }

std::optional<Stage> stageFromRaw(QStringView raw) { return core::caseForRawValue(kStageRaw, raw); }

std::optional<Stage> progressStage(QStringView line)
{
    if (!line.startsWith(kProgressPrefix))
        return std::nullopt;
    // "PROGRESS remeshing 40" gives the words "remeshing" and "40", and the first selects the
    // stage. Skipping empty parts tolerates extra spaces and leaves no words for a bare prefix.
    const QList<QStringView> words = line.sliced(kProgressPrefix.size()).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    return stageFromRaw(words.front());
}

QString description(const RetopoError& error)
{
    switch (error.kind) {
    // The only kind that uses `text`; the others have fixed sentences.
    case RetopoError::Kind::failed: return QStringLiteral("Retopology failed. ") + error.text;
    case RetopoError::Kind::noModel:
        return QStringLiteral("This job has no model to retopologize. Is the workspace drive connected?");
    case RetopoError::Kind::noBlender:
        return QStringLiteral("Retopology needs Blender, which carries the QuadriFlow remesher. "
                              "Install Blender, then try again.");
    case RetopoError::Kind::toolsMissing: return QStringLiteral("The retopology tools are missing from this build.");
    }
    return {};
}

AppError makeError(const RetopoError& error)
{
    switch (error.kind) {
    case RetopoError::Kind::failed:
        return AppError(kTitle, description(error), QStringLiteral("Try again, or choose a lower detail."));
    case RetopoError::Kind::noModel:
        return AppError(kTitle, description(error), QStringLiteral("Connect the workspace drive, then try again."),
                        {AppError::FollowUp::revealWorkspace});
    case RetopoError::Kind::noBlender:
        return AppError(kTitle, description(error),
                        QStringLiteral("Install the \u201Cblender\u201D package with your system's package manager."));
    // Leaves the switch for the last return, which also serves any value outside the enumerators.
    case RetopoError::Kind::toolsMissing: break;
    }
    return AppError(kTitle, description(error), QStringLiteral("Reinstall Sculptory to bring the tools back."));
}

// The leading colon is what makes `scriptFile` copy it out for each run.
QString Tools::builtInScript() { return QStringLiteral(":/sculptory/mesh/retopo.py"); }

Tools Tools::forApplication(const QProcessEnvironment& environment)
{
    // Searches the PATH of the given environment, the one Blender will inherit. Should the list be
    // empty, Qt falls back to this process's own PATH.
    const QStringList searchPath = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    return Tools{builtInScript(), QStandardPaths::findExecutable(QStringLiteral("blender"), searchPath), environment};
}

bool isAvailable(const Tools& tools) { return hasScript(tools) && isExecutableFile(tools.blenderPath); }

QString unavailableReason(const Tools& tools)
{
    // Same order as the checks in `retopologize`, so with both missing each of them names Blender.
    if (!isExecutableFile(tools.blenderPath))
        return QStringLiteral("Needs Blender, which carries the QuadriFlow remesher. Install the \u201Cblender\u201D "
                              "package to rebuild models as quads.");
    if (!hasScript(tools))
        return description({RetopoError::Kind::toolsMissing, {}});
    return {};
}

core::Result<RetopoResult> retopologize(const Tools& tools, const core::GenerationJob& job, RetopoDetail detail,
                                        const QDateTime& createdAt, const StartHandler& onStart,
                                        const ProgressHandler& onProgress)
{
    // Tests the file as well as the path, since a recorded GLB may sit on a drive that is no
    // longer connected.
    if (!job.glbPath || job.glbPath->isEmpty() || !QFileInfo(*job.glbPath).isFile())
        return makeError({RetopoError::Kind::noModel, {}});
    const QString source = *job.glbPath;

    // Checked again here although `isAvailable` exists, because Blender may have been removed
    // since a caller asked.
    if (!isExecutableFile(tools.blenderPath))
        return makeError({RetopoError::Kind::noBlender, {}});
    if (!hasScript(tools))
        return makeError({RetopoError::Kind::toolsMissing, {}});
    // Named for its owner, so that another Sculptory's start-up sweep leaves it alone.
    const QTemporaryDir scratch(QDir(QDir::tempPath())
                                    .filePath(QLatin1String(kScratchFolderPrefix)
                                              + QString::number(QCoreApplication::applicationPid())
                                              + QStringLiteral("-XXXXXX")));
    const std::optional<QString> script = scriptFile(tools.scriptPath, scratch);
    if (!script)
        return makeError({RetopoError::Kind::toolsMissing, {}});

    const QString folderName = QStringLiteral("retopo_") + toRaw(detail);
    const QDir folder(QDir(ModelVersions::versionsFolder(job.jobFolderPath)).filePath(folderName));
    // `mkpath` also succeeds when the folder already exists, which is what lets a second run at
    // the same detail reuse it.
    if (!QDir().mkpath(folder.path()))
        return ModelVersions::writeError(kTitle,
                                         QStringLiteral("The version folder \u201C%1\u201D couldn't be created").arg(folderName),
                                         QStringLiteral("the folder can't be written"));

    // An earlier run's outputs must not pass for this run's: a stale model.glb would make
    // a run that skipped the rebake look textured.
    const QString objPath = folder.filePath(kObjName);
    QFile::remove(objPath);
    QFile::remove(folder.filePath(kBakedName));

    const core::Result<ScriptRun> run =
        runScript(tools, *script, {source, objPath, QString::number(targetFaceCount(detail))}, onStart, onProgress);
    // An error here means Blender never started; a script that ran and failed comes back as a
    // `ScriptRun` with its status.
    if (!run)
        return run.error();
    // Either sign is enough to fail: an OBJ left by a run that exited with an error may be
    // incomplete, and a status of 0 proves nothing without the file.
    if (run->exitStatus != 0 || !QFileInfo(objPath).isFile())
        return makeError(RetopoError::failed(failureText(run->lastLines, run->exitStatus)));

    RetopoResult result;
    result.objPath = objPath;
    result.quadCount = faceLines(objPath);
    result.beforeTriangles = sourcePrimitives(source);
    // The file's presence can be trusted as the sign of a rebake only because any older model.glb
    // was removed before the run.
    result.textured = QFileInfo(folder.filePath(kBakedName)).isFile();
    result.usdzPath = writeUsdz(folder, result.textured);

    result.metadataPath = folder.filePath(QString::fromLatin1(ModelVersions::kMetadataFileName));
    const OptimizationMetadata metadata =
        record(source, objPath, detail, createdAt, result.beforeTriangles, result.quadCount, result.textured);
    // Written last, once all its figures are known. A failure here is returned as an error, yet
    // the OBJ and any USDZ stay in the folder.
    if (QString reason; !metadata.write(result.metadataPath, &reason))
        return ModelVersions::writeError(kTitle, QStringLiteral("The retopology record couldn't be written"), reason);
    return result;
}

} // namespace Retopologizer

} // namespace sculptory::mesh
