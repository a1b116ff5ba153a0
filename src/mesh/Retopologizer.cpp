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

#include <algorithm>
#include <mutex>

namespace sculptory::mesh {

namespace {

constexpr core::RawValueTable<RetopoDetail, 3> kDetailRaw{{
    {RetopoDetail::low, "low"},
    {RetopoDetail::medium, "medium"},
    {RetopoDetail::high, "high"},
}};

constexpr core::RawValueTable<Retopologizer::Stage, 3> kStageRaw{{
    {Retopologizer::Stage::preparing, "preparing"},
    {Retopologizer::Stage::remeshing, "remeshing"},
    {Retopologizer::Stage::texturing, "texturing"},
}};

} // namespace

QString toRaw(RetopoDetail detail) { return core::rawValueOf(kDetailRaw, detail); }

std::optional<RetopoDetail> retopoDetailFromRaw(QStringView raw) { return core::caseForRawValue(kDetailRaw, raw); }

int targetFaceCount(RetopoDetail detail)
{
    switch (detail) {
    case RetopoDetail::low: return 3000;
    case RetopoDetail::medium: return 6000;
    case RetopoDetail::high: return 12000;
    }
    return 6000;
}

namespace Retopologizer {

namespace {

using core::AppError;

const QString kTitle = QStringLiteral("Retopology failed");
const QString kProgressPrefix = QStringLiteral("PROGRESS ");
const QString kObjName = QStringLiteral("model.obj");
const QString kBakedName = QStringLiteral("model.glb");
const QString kBakeProbe = QStringLiteral("import xatlas, scipy, PIL, trimesh");

// How long one wait for the script's output lasts before the loop looks whether it exited.
constexpr int kReadWaitMs = 500;

// How many of a failed run's last lines explain it.
constexpr qsizetype kExplainingLines = 3;

// The Python of these packs can run the script, the first installed one first.
const QStringList& packNames()
{
    static const QStringList names{QStringLiteral("engine-triposr"), QStringLiteral("engine-triposg"),
                                   QStringLiteral("engine-spar3d"), QStringLiteral("engine-sf3d"),
                                   QStringLiteral("engine")};
    return names;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// Why a run failed: its last lines, or its exit status when it said nothing.
QString failureText(const QStringList& lastLines, int exitStatus)
{
    return lastLines.isEmpty() ? QStringLiteral("exit %1").arg(exitStatus) : lastLines.join(u' ');
}

std::int64_t faceLines(const QString& objPath)
{
    QFile file(objPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::int64_t faces = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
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
    if (!loaded)
        return 0;
    std::int64_t primitives = 0;
    loaded->rootNode().forEach([&primitives](const scene::Node& node) {
        if (node.geometry) {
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
    core::Result<scene::Scene> loaded = scene::GltfReader::read(bakedPath);
    if (!loaded)
        return false;
    scene::Scene model = std::move(loaded).value();
    model.rootNode().forEach([](scene::Node& node) {
        if (!node.geometry)
            return;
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
        if (node.geometry)
            node.geometry->materials = {grey};
    });
    return bool(scene::UsdzWriter::write(model, usdzPath));
}

std::optional<QString> writeUsdz(const QDir& folder, bool textured)
{
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    const QString usdzPath = folder.filePath(QString::fromLatin1(ModelVersions::kModelFileName));
    QFile::remove(usdzPath);
    if (textured && writeBakedUsdz(folder.filePath(kBakedName), usdzPath))
        return usdzPath;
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
    metadata.preset = QStringLiteral("retopo_") + toRaw(detail);
    metadata.quality = toRaw(detail);
    metadata.texture_size = textured ? 1024 : 0;
    metadata.preserve_silhouette = true;
    metadata.original_file_size_bytes = ModelVersions::recordedFileSize(sourcePath);
    metadata.optimized_file_size_bytes = ModelVersions::recordedFileSize(objPath);
    metadata.original_polygon_count = beforeTriangles;
    metadata.optimized_polygon_count = quads;
    if (textured) {
        metadata.tools_used = {QStringLiteral("trimesh"), QStringLiteral("quadriflow"), QStringLiteral("xatlas")};
        metadata.warnings = {QStringLiteral("Clean quad topology with the original texture rebaked onto new UVs.")};
    } else {
        metadata.tools_used = {QStringLiteral("trimesh"), QStringLiteral("quadriflow")};
        metadata.warnings = {QStringLiteral("Clean quad topology for editing. Texture rebake was skipped.")};
    }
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
        if (lastLines.size() > kExplainingLines)
            lastLines.removeFirst();
    }
};

core::Result<ScriptRun> runScript(const Tools& tools, const QString& python, const QStringList& arguments,
                                  const StartHandler& onStart, const ProgressHandler& onProgress)
{
    QProcessEnvironment environment = tools.environment;
    environment.insert(QStringLiteral("QUADRIFLOW_BIN"), tools.remesherPath());

    QProcess script;
    script.setProgram(python);
    script.setArguments(arguments);
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    core::prepareChildProcess(script);
    script.start();
    if (!script.waitForStarted(-1))
        return AppError(kTitle, QStringLiteral("The retopology script couldn't be started: %1.").arg(script.errorString()),
                        QStringLiteral("Reinstall the model engine in Settings, then try again."),
                        {AppError::FollowUp::openSettings});
    if (onStart)
        onStart(core::startedProcessIdentity(script));

    ScriptRun run;
    core::LineAccumulator output;
    for (;;) {
        const bool arrived = script.waitForReadyRead(kReadWaitMs);
        for (const QString& line : output.consume(script.readAll())) {
            if (const std::optional<Stage> stage = progressStage(line); stage && onProgress)
                onProgress(*stage);
            run.keep(line);
        }
        if (!arrived && script.state() == QProcess::NotRunning)
            break;
    }
    // Whatever came with the exit only explains it; the stages are over.
    for (const QString& line : output.consume(script.readAll()) + output.flush())
        run.keep(line);
    run.exitStatus = script.exitCode();
    return run;
}

} // namespace

QString toRaw(Stage stage) { return core::rawValueOf(kStageRaw, stage); }

std::optional<Stage> stageFromRaw(QStringView raw) { return core::caseForRawValue(kStageRaw, raw); }

std::optional<Stage> progressStage(QStringView line)
{
    if (!line.startsWith(kProgressPrefix))
        return std::nullopt;
    const QList<QStringView> words = line.sliced(kProgressPrefix.size()).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    return stageFromRaw(words.front());
}

QString description(const RetopoError& error)
{
    switch (error.kind) {
    case RetopoError::Kind::failed: return QStringLiteral("Retopology failed. ") + error.text;
    case RetopoError::Kind::noModel:
        return QStringLiteral("This job has no model to retopologize. Is the workspace drive connected?");
    case RetopoError::Kind::noPython:
        return QStringLiteral("Retopology needs an installed model engine, which provides the mesh tools. "
                              "Install a model first, then try again.");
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
    case RetopoError::Kind::noPython:
        return AppError(kTitle, description(error), QStringLiteral("Install a model engine in Settings."),
                        {AppError::FollowUp::openSettings});
    case RetopoError::Kind::toolsMissing: break;
    }
    return AppError(kTitle, description(error), QStringLiteral("Reinstall Sculptory to bring the tools back."));
}

QString Tools::scriptPath() const { return QDir(resourcesFolder).filePath(QStringLiteral("retopo.py")); }

QString Tools::remesherPath() const { return QDir(resourcesFolder).filePath(QStringLiteral("quadriflow")); }

QString Tools::defaultResourcesFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/sculptory"));
}

Tools Tools::forApplication(std::function<std::optional<QString>(const QString& packName)> packPython)
{
    return Tools{defaultResourcesFolder(), QProcessEnvironment::systemEnvironment(), std::move(packPython)};
}

QStringList pythonCandidates(const Tools& tools)
{
    QStringList candidates;
    const QString developer = tools.environment.value(QStringLiteral("SCULPTORY_RETOPO_PYTHON"));
    if (isExecutableFile(developer))
        candidates.append(developer);
    if (tools.packPython) {
        for (const QString& pack : packNames()) {
            if (const std::optional<QString> python = tools.packPython(pack); python && isExecutableFile(*python))
                candidates.append(*python);
        }
    }
    return candidates;
}

bool bakeCapable(const QString& python)
{
    QProcess probe;
    probe.setProgram(python);
    probe.setArguments({QStringLiteral("-c"), kBakeProbe});
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    core::prepareChildProcess(probe);
    probe.start();
    if (!probe.waitForStarted(-1))
        return false;
    probe.waitForFinished(-1);
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool isAvailable(const Tools& tools)
{
    return QFileInfo(tools.scriptPath()).isFile() && isExecutableFile(tools.remesherPath())
           && !pythonCandidates(tools).isEmpty();
}

core::Result<RetopoResult> retopologize(const Tools& tools, const core::GenerationJob& job, RetopoDetail detail,
                                        const QDateTime& createdAt, const StartHandler& onStart,
                                        const ProgressHandler& onProgress)
{
    if (!job.glbPath || job.glbPath->isEmpty() || !QFileInfo(*job.glbPath).isFile())
        return makeError({RetopoError::Kind::noModel, {}});
    const QString source = *job.glbPath;

    const QStringList candidates = pythonCandidates(tools);
    if (candidates.isEmpty())
        return makeError({RetopoError::Kind::noPython, {}});
    if (!QFileInfo(tools.scriptPath()).isFile() || !isExecutableFile(tools.remesherPath()))
        return makeError({RetopoError::Kind::toolsMissing, {}});
    // Probed only once the run can go ahead: each probe starts an interpreter.
    QString python = candidates.front();
    for (const QString& candidate : candidates) {
        if (bakeCapable(candidate)) {
            python = candidate;
            break;
        }
    }

    const QString folderName = QStringLiteral("retopo_") + toRaw(detail);
    const QDir folder(QDir(ModelVersions::versionsFolder(job.jobFolderPath)).filePath(folderName));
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
        runScript(tools, python, {tools.scriptPath(), source, objPath, QString::number(targetFaceCount(detail))},
                  onStart, onProgress);
    if (!run)
        return run.error();
    if (run->exitStatus != 0 || !QFileInfo(objPath).isFile())
        return makeError(RetopoError::failed(failureText(run->lastLines, run->exitStatus)));

    RetopoResult result;
    result.objPath = objPath;
    result.quadCount = faceLines(objPath);
    result.beforeTriangles = sourcePrimitives(source);
    result.textured = QFileInfo(folder.filePath(kBakedName)).isFile();
    result.usdzPath = writeUsdz(folder, result.textured);

    result.metadataPath = folder.filePath(QString::fromLatin1(ModelVersions::kMetadataFileName));
    const OptimizationMetadata metadata =
        record(source, objPath, detail, createdAt, result.beforeTriangles, result.quadCount, result.textured);
    if (QString reason; !metadata.write(result.metadataPath, &reason))
        return ModelVersions::writeError(kTitle, QStringLiteral("The retopology record couldn't be written"), reason);
    return result;
}

} // namespace Retopologizer

} // namespace sculptory::mesh
