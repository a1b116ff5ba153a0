#include "mesh/SmartOptimizer.h"

#include "core/GenerationJob.h"
#include "core/ImageIOUtils.h"
#include "core/PathSafety.h"
#include "mesh/MeshSimplifier.h"
#include "mesh/ModelVersions.h"
#include "mesh/OptimizationMetadata.h"
#include "scene/GlbWriter.h"
#include "scene/ModelIOSerializer.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace sculptory::mesh::SmartOptimizer {

namespace {

using scene::Material;
using scene::MaterialProperty;
using scene::Node;

constexpr float kTargetError = 0.02f;
// From this keep ratio up a simplification would change nothing worth a pass.
constexpr float kNoSimplificationFrom = 0.999f;
// A shrunk JPEG texture is saved again at this quality (0 to 1).
constexpr double kJpegQuality = 0.9;

// The six texture slots the optimiser measures and shrinks, in this order; the others
// (specular, multiply, …) are left alone.
std::array<MaterialProperty*, 6> textureSlots(Material& m)
{
    return {&m.diffuse, &m.metalness, &m.roughness, &m.normal, &m.emission, &m.ambientOcclusion};
}
std::array<const MaterialProperty*, 6> textureSlots(const Material& m)
{
    return {&m.diffuse, &m.metalness, &m.roughness, &m.normal, &m.emission, &m.ambientOcclusion};
}

core::AppError fileSystemError(const QString& what, const QString& reason)
{
    return ModelVersions::writeError(QStringLiteral("Optimization failed"), what, reason);
}

// Makes (or, for fixed names, reuses) the version folder; its name, or the error.
core::Result<QString> versionFolder(const core::GenerationJob& job, const Options& options)
{
    QString reason;
    if (options.folder.kind == VersionFolder::Kind::nextSimplified) {
        const auto name = ModelVersions::createNumberedFolder(job.jobFolderPath, QStringLiteral("simplified_"), &reason);
        if (!name)
            return fileSystemError(QStringLiteral("The version folder couldn't be created"), reason);
        return *name;
    }
    const QString name =
        options.folder.kind == VersionFolder::Kind::named ? options.folder.name : metadataName(options.preset);
    if (!core::PathSafety::isSingleComponent(name))
        return fileSystemError(QStringLiteral("The version folder \u201C%1\u201D couldn't be created").arg(name),
                               QStringLiteral("a version folder needs a plain name"));
    if (!QDir().mkpath(QDir(ModelVersions::versionsFolder(job.jobFolderPath)).filePath(name)))
        return fileSystemError(QStringLiteral("The version folder \u201C%1\u201D couldn't be created").arg(name),
                               QStringLiteral("the folder can't be written"));
    return name;
}

// The shrunk image encoded as the original was (a JPEG stays a JPEG, at a quality that keeps
// its look; anything else becomes PNG), or the original itself when that encoding would
// weigh more: a JPEG already squeezed harder than ours can grow when it shrinks, and a
// lighter copy must never weigh more.
scene::MaterialImagePtr smallerEncoding(const scene::MaterialImagePtr& original, const QImage& shrunk)
{
    const bool jpeg = original->format() == "jpeg";
    // The scaling works with an alpha channel and an sRGB profile; a texture that had neither
    // gets neither back (a profile alone weighs kilobytes).
    const QImage before = original->image();
    QImage pixels = before.hasAlphaChannel() ? shrunk : shrunk.convertToFormat(QImage::Format_RGB32);
    if (!before.colorSpace().isValid())
        pixels.setColorSpace(QColorSpace());
    const std::optional<QByteArray> bytes =
        jpeg ? core::ImageIOUtils::jpegData(pixels, kJpegQuality) : core::ImageIOUtils::pngData(pixels);
    if (!bytes || bytes->isEmpty() || bytes->size() > original->encodedData().size())
        return original;
    return scene::MaterialImage::fromEncoded(*bytes, original->name());
}

// The simplified geometry with only the vertices its triangles use, in fetch order; null
// when the simplifier gives nothing or removes no triangle, so that the run says the mesh
// was not simplified rather than recording an unchanged copy as done.
scene::GeometryPtr simplifiedCopy(const scene::GeometryPtr& geometry, float keepRatio)
{
    const scene::GeometryPtr simplified = MeshSimplifier::simplify(geometry, keepRatio, kTargetError);
    if (!simplified || simplified == geometry)
        return nullptr;
    const auto before = geometry->elements.front().triangleIndices();
    const auto after = simplified->elements.front().triangleIndices();
    if (!before || !after || after->size() >= before->size())
        return nullptr;
    const scene::GeometryPtr small = MeshSimplifier::compacted(simplified);
    return small ? small : simplified;
}

} // namespace

QString description(OptimizeError error)
{
    switch (error) {
    case OptimizeError::noModel: return QStringLiteral("This job has no GLB to optimize. Is the workspace drive connected?");
    case OptimizeError::sceneLoadFailed: return QStringLiteral("The model couldn't be loaded for optimization.");
    case OptimizeError::exportFailed: return QStringLiteral("Writing the optimized model failed.");
    }
    return {};
}

core::AppError makeError(OptimizeError error)
{
    switch (error) {
    case OptimizeError::noModel:
        return core::AppError(QStringLiteral("Optimization failed"), description(error),
                              QStringLiteral("Connect the workspace drive, then try again."),
                              {core::AppError::FollowUp::revealWorkspace});
    case OptimizeError::sceneLoadFailed:
        return core::AppError(QStringLiteral("Optimization failed"), description(error),
                              QStringLiteral("Make sure the model file is complete, then try again."),
                              {core::AppError::FollowUp::revealOutputs, core::AppError::FollowUp::openLogs});
    case OptimizeError::exportFailed: break;
    }
    return core::AppError(QStringLiteral("Optimization failed"), description(error),
                          QStringLiteral("Make sure the workspace drive is connected and writable, then try again."),
                          {core::AppError::FollowUp::revealWorkspace, core::AppError::FollowUp::openLogs});
}

SceneFigures inspect(const scene::Scene& scene)
{
    SceneFigures figures;
    scene.rootNode().forEach([&figures](const Node& node) {
        if (!node.geometry)
            return;
        for (const scene::GeometryElement& element : node.geometry->elements)
            if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles)
                figures.triangles += element.primitiveCount;
        for (const scene::MaterialPtr& material : node.geometry->materials) {
            if (!material)
                continue;
            for (const MaterialProperty* slot : textureSlots(std::as_const(*material)))
                if (const scene::MaterialImagePtr image = slot->image()) {
                    const QImage pixels = image->image();
                    if (!pixels.isNull())
                        figures.maxTexture = std::max<std::int64_t>(figures.maxTexture,
                                                                    std::max(pixels.width(), pixels.height()));
                }
        }
    });
    return figures;
}

void resizeTextures(scene::Scene& scene, int cap)
{
    // One image may fill several slots (a packed metalness-roughness image): it is shrunk
    // once and every slot that held it takes the same smaller image.
    std::map<const scene::MaterialImage*, scene::MaterialImagePtr> shrunk;
    scene.rootNode().forEach([&](Node& node) {
        if (!node.geometry)
            return;
        for (const scene::MaterialPtr& material : node.geometry->materials) {
            if (!material)
                continue;
            for (MaterialProperty* slot : textureSlots(*material)) {
                const scene::MaterialImagePtr image = slot->image();
                if (!image)
                    continue;
                auto known = shrunk.find(image.get());
                if (known == shrunk.end()) {
                    scene::MaterialImagePtr replacement = image;
                    const QImage pixels = image->image();
                    if (!pixels.isNull() && std::max(pixels.width(), pixels.height()) > cap) {
                        const QImage smaller = core::ImageIOUtils::downscale(pixels, cap);
                        if (smaller.size() != pixels.size())
                            replacement = smallerEncoding(image, smaller);
                    }
                    known = shrunk.emplace(image.get(), replacement).first;
                }
                slot->contents = known->second;
            }
        }
    });
}

QString nextSimplifyFolder(const core::GenerationJob& job)
{
    return ModelVersions::nextNumberedName(job.jobFolderPath, QStringLiteral("simplified_"));
}

core::Result<OptimizeResult> optimize(const core::GenerationJob& job, const Options& options)
{
    std::lock_guard guard(scene::ModelIOSerializer::lock());

    const std::optional<QString> source = options.sourcePath ? options.sourcePath : job.glbPath;
    if (!source || source->isEmpty() || !QFileInfo(*source).isFile())
        return makeError(OptimizeError::noModel);
    auto loaded = scene::SceneReader::read(*source);
    if (!loaded)
        return makeError(OptimizeError::sceneLoadFailed);
    scene::Scene scene = std::move(loaded).value();

    OptimizeResult result;
    result.preset = options.preset;
    const SceneFigures before = inspect(scene);
    result.beforeTriangles = before.triangles;
    result.beforeTexture = before.maxTexture;
    result.beforeBytes = ModelVersions::recordedFileSize(*source);

    const OptimizePlan chosen = plan(options.preset, options.strength);
    float keepRatio = chosen.keepRatio;
    if (options.customKeepRatio)
        keepRatio = std::isnan(*options.customKeepRatio) ? 1.0f : std::clamp(*options.customKeepRatio, 0.01f, 1.0f);

    // What really ran: our scene reader and writer, meshoptimizer, Qt's image scaling.
    QStringList tools{QStringLiteral("sculptory-scene")};
    QStringList warnings{QStringLiteral("Optimized copy created. Original preserved.")};

    if (keepRatio < kNoSimplificationFrom) {
        // A geometry several nodes share is simplified once and stays shared.
        std::map<const scene::Geometry*, scene::GeometryPtr> done;
        scene.rootNode().forEach([&](Node& node) {
            if (!node.geometry)
                return;
            auto known = done.find(node.geometry.get());
            if (known == done.end())
                known = done.emplace(node.geometry.get(), simplifiedCopy(node.geometry, keepRatio)).first;
            if (known->second) {
                node.geometry = known->second;
                result.simplified = true;
            }
        });
        if (result.simplified)
            tools.append(QStringLiteral("meshoptimizer"));
        else
            warnings.append(QStringLiteral("Mesh couldn't be simplified safely, so only textures were optimized."));
    }
    if (options.strength == OptimizeStrength::aggressive && result.simplified)
        warnings.append(QStringLiteral("Small surface details may be reduced if they exist as geometry."));
    if (chosen.textureCap) {
        resizeTextures(scene, *chosen.textureCap);
        tools.append(QStringLiteral("qimage"));
    }
    scene.rootNode().forEach([](Node& node) {
        if (!node.geometry)
            return;
        for (const scene::MaterialPtr& material : node.geometry->materials)
            if (material) {
                // Opaque whatever alpha the colour or texture carries.
                material->shaderModifiers.clear();
                material->transparency = 1.0f;
                material->blendMode = scene::Material::BlendMode::replace;
            }
    });

    auto folderName = versionFolder(job, options);
    if (!folderName)
        return folderName.error();
    result.folderName = folderName.value();
    const QDir folder(QDir(ModelVersions::versionsFolder(job.jobFolderPath)).filePath(result.folderName));

    const QString usdzPath = folder.filePath(QLatin1String(ModelVersions::kModelFileName));
    QFile::remove(usdzPath);
    if (scene::UsdzWriter::write(scene, usdzPath))
        result.usdzPath = usdzPath;

    // The copy as a GLB as well: what a GLB export of the version writes, and the form whose
    // size compares with a GLB source's.
    const QString glbPath = folder.filePath(QStringLiteral("model.glb"));
    QFile::remove(glbPath);
    if (scene::GlbWriter::write(scene, glbPath))
        result.glbPath = glbPath;

    if (options.preset != OptimizePreset::arUSDZ && options.objExport) {
        const QString objPath = folder.filePath(QStringLiteral("model.obj"));
        QFile::remove(objPath);
        if (options.objExport(scene, objPath))
            result.objPath = objPath;
    }
    if (!result.usdzPath && !result.objPath)
        return makeError(OptimizeError::exportFailed);

    // What the copy really holds: textures already below the cap keep their size, and a
    // model without textures has none.
    const SceneFigures after = inspect(scene);
    result.afterTriangles = after.triangles;
    result.afterTexture = after.maxTexture;
    // Like for like: a GLB source against the GLB copy (a USDZ holds its mesh as text, so it
    // weighs several times a GLB of the same mesh), any other source against the USDZ.
    const bool glbSource = QFileInfo(*source).suffix().compare(QLatin1String("glb"), Qt::CaseInsensitive) == 0;
    const QString written = glbSource && result.glbPath ? *result.glbPath
                            : result.usdzPath           ? *result.usdzPath
                                                        : *result.objPath;
    result.afterBytes = ModelVersions::recordedFileSize(written);
    result.warnings = warnings;

    OptimizationMetadata record;
    record.source_model = QFileInfo(*source).fileName();
    record.created_at = OptimizationMetadata::timestamp(options.createdAt);
    record.preset = metadataName(options.preset);
    record.quality = options.customKeepRatio ? QStringLiteral("custom") : toRaw(options.strength);
    record.texture_size = result.afterTexture;
    record.preserve_silhouette = options.strength != OptimizeStrength::aggressive;
    record.original_file_size_bytes = result.beforeBytes;
    record.optimized_file_size_bytes = result.afterBytes;
    record.original_polygon_count = result.beforeTriangles;
    record.optimized_polygon_count = result.afterTriangles;
    record.tools_used = tools;
    record.warnings = warnings;
    result.metadataPath = folder.filePath(QLatin1String(ModelVersions::kMetadataFileName));
    QString reason;
    if (!record.write(result.metadataPath, &reason))
        return fileSystemError(QStringLiteral("The version's record couldn't be written"), reason);
    return result;
}

} // namespace sculptory::mesh::SmartOptimizer
