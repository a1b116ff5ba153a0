/*
 * Turns a model file into a finished job folder. importModel drives the rest: it parses the file
 * with loadScene, counts triangles, then has createImportFolder make a marked folder, which it
 * fills with the source copy, the USDZ, the GLB and the preview before markFinished takes the
 * marker away. Steps that can reject the file run before the folder exists, so a rejected file
 * leaves nothing to clean up. After that, a failed USDZ ends the import, while the other outputs
 * may fail and just leave their fields unset.
 */
#include "export/ModelImporter.h"

#include "core/AtomicFile.h"
#include "core/ImageIOUtils.h"
#include "export/ModelSnapshotRenderer.h"
#include "mesh/SmartOptimizer.h"
#include "scene/GlbWriter.h"
#include "scene/ModelIOSerializer.h"
#include "scene/Scene.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace sculptory::exporting::ModelImporter {

namespace {

constexpr int kPreviewSide = 512;

std::optional<QString> renderPreview(const QString& usdzPath, const QDir& folder)
{
    // The look is left absent, so the preview gets the studio lighting, and the transparent
    // background lets it sit on whatever is drawn behind it.
    ModelSnapshotRenderer::StillOptions options;
    options.size = QSizeF(kPreviewSide, kPreviewSide);
    options.angle = RenderAngle::threeQuarter;
    options.background = RenderBackground::transparent;
    const QImage still = ModelSnapshotRenderer::renderStill(usdzPath, options);
    if (still.isNull())
        return std::nullopt;
    const QString previewPath = folder.filePath(QStringLiteral("preview.png"));
    if (core::ImageIOUtils::writePNG(still, previewPath))
        return std::nullopt;
    return previewPath;
}

} // namespace

QString importFolderName(const QDateTime& now)
{
    // The time has a resolution of one second, so the suffix has to tell apart imports made within
    // the same second. Four hex digits give 65,536 possibilities, which makes a clash rare but not
    // impossible; createImportFolder handles that case.
    return QStringLiteral("imported-%1-%2")
        .arg(now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toLower());
}

core::Result<QString> createImportFolder(const QString& jobsRoot, const QDateTime& now)
{
    const auto failed = [&jobsRoot](const QString& reason) {
        return core::AppError(QStringLiteral("Import failed"),
                              QStringLiteral("The job folder couldn't be created in %1: %2.").arg(jobsRoot, reason),
                              QStringLiteral("Make sure the workspace drive is connected and writable, then import again."),
                              {core::AppError::FollowUp::revealWorkspace});
    };
    // This one error code steers the whole function: once it is set, the root is not created, the
    // loop is not entered, and the last line reports its message.
    std::error_code error;
    // An empty or relative jobs path would put the job into the working folder.
    if (jobsRoot.isEmpty() || QDir::isRelativePath(jobsRoot))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::filesystem::path root(jobsRoot.toStdString());
    if (!error)
        std::filesystem::create_directories(root, error);
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        const QString name = importFolderName(now);
        // For a directory that already exists, create_directory returns false without setting an
        // error. The loop then goes round again and draws a new suffix, so an existing job's
        // folder is never taken over.
        if (std::filesystem::create_directory(root / name.toStdString(), error)) {
            const QString folder = QDir(jobsRoot).filePath(name);
            QString reason;
            if (core::AtomicFile::write(QDir(folder).filePath(QLatin1String(kUnfinishedMarker)), {}, &reason))
                return name;
            // A folder without its marker would not be recognised by isUnfinishedImport, so it
            // must not stay behind when the marker can't be written.
            QDir(folder).removeRecursively();
            return failed(reason);
        }
        // The name may also be taken by something that is not a directory, which is reported as an
        // error. Clearing it allows another attempt; a different error, such as a missing
        // permission, ends the loop at once.
        if (error == std::errc::file_exists)
            error.clear();
    }
    // A clear error here means that all 100 attempts met a name already in use.
    return failed(error ? QString::fromStdString(error.message()) : QStringLiteral("no free folder name was found"));
}

void markFinished(const QString& folder) { QFile::remove(QDir(folder).filePath(QLatin1String(kUnfinishedMarker))); }

bool isUnfinishedImport(const QString& folder)
{
    // isDir follows symbolic links, so links are excluded separately; otherwise the marker would
    // be looked up in the link's target. Pass the path without a trailing slash, because fileName
    // is empty with one and the prefix test then fails.
    const QFileInfo info(folder);
    return info.fileName().startsWith(QLatin1String("imported-")) && info.isDir() && !info.isSymLink()
           && QFileInfo(QDir(folder).filePath(QLatin1String(kUnfinishedMarker))).isFile();
}

QString description(ImportError error, const QString& fileName)
{
    switch (error) {
    case ImportError::unreadable: return fileName + QStringLiteral(" couldn't be read as a 3D model.");
    case ImportError::empty: return QStringLiteral("The file contains no geometry.");
    case ImportError::writeFailed: return QStringLiteral("The imported copy couldn't be written to the workspace.");
    }
    return {};
}

core::AppError makeError(ImportError error, const QString& fileName, const QString& reason)
{
    QString explanation = description(error, fileName);
    if (!reason.isEmpty()) {
        // With the reason "disk full." the text becomes "The imported copy couldn't be written to
        // the workspace: disk full." No stop is added here, so the reason has to bring its own.
        explanation.chop(1); // the sentence's full stop: the reason ends it
        explanation += QStringLiteral(": ") + reason;
    }
    if (error == ImportError::writeFailed)
        return core::AppError(QStringLiteral("Import failed"), explanation,
                              QStringLiteral("Make sure the workspace drive is connected and writable, then import again."),
                              {core::AppError::FollowUp::revealWorkspace});
    return core::AppError(QStringLiteral("Import failed"), explanation,
                          QStringLiteral("Choose a GLB, glTF, USDZ, OBJ, STL, PLY or 3MF file that holds a 3D model."));
}

const QStringList& supportedExtensions()
{
    static const QStringList extensions{QStringLiteral("glb"), QStringLiteral("gltf"), QStringLiteral("usdz"),
                                        QStringLiteral("usd"), QStringLiteral("usdc"), QStringLiteral("obj"),
                                        QStringLiteral("stl"), QStringLiteral("ply"),   QStringLiteral("3mf")};
    return extensions;
}

// The suffix is what follows the last dot, so "chair.v2.GLB" is tested as "glb".
bool isSupported(const QString& path) { return supportedExtensions().contains(QFileInfo(path).suffix().toLower()); }

namespace {

// What to try instead, never suggesting the format the file already has.
QString suggestionFor(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const auto sameFamily = [&extension](const QString& format) {
        const QString f = format.toLower();
        if (f == QLatin1String("glb") || f == QLatin1String("gltf"))
            return extension == QLatin1String("glb") || extension == QLatin1String("gltf");
        // The USD extensions count as one family: for "chair.usdc" the list reads "GLB, glTF, OBJ,
        // STL, PLY or 3MF".
        if (f == QLatin1String("usdz"))
            return extension.startsWith(QLatin1String("usd"));
        return extension == f;
    };
    QStringList others;
    for (const char* format : {"GLB", "glTF", "USDZ", "OBJ", "STL", "PLY", "3MF"})
        if (!sameFamily(QString::fromLatin1(format)))
            others << QString::fromLatin1(format);
    // One family removes at most two of the seven formats (GLB and glTF together), so at least
    // five remain and last() always has an entry to return.
    const QString list = others.mid(0, others.size() - 1).join(QLatin1String(", ")) + QLatin1String(" or ") + others.last();
    return QStringLiteral("Save the model again from the program that made it, or choose a %1 file.").arg(list);
}

} // namespace

core::Result<scene::Scene> loadScene(const QString& path)
{
    auto loaded = scene::SceneReader::read(path);
    if (!loaded) {
        // The reader's reason (a compression it can't read, a binary USD layer, a damaged
        // file) is what the user can act on; keep it.
        const QString reason = scene::SceneReader::reasonOf(loaded.error());
        QString explanation = description(ImportError::unreadable, QFileInfo(path).fileName());
        // Unlike in makeError, the full stop is added here, after the reader's reason.
        if (!reason.isEmpty())
            explanation = explanation.chopped(1) + QStringLiteral(": ") + reason + QLatin1Char('.');
        return core::AppError(QStringLiteral("Import failed"), explanation, suggestionFor(path));
    }
    return std::move(loaded).value();
}

std::int64_t triangleCount(const scene::Scene& scene)
{
    std::int64_t triangles = 0;
    scene.rootNode().forEach([&triangles](const scene::Node& node) {
        if (!node.geometry)
            return;
        // Elements of another primitive type add nothing, so a scene made up only of those gives 0
        // and importModel rejects it as empty.
        for (const scene::GeometryElement& element : node.geometry->elements)
            if (element.primitiveType == scene::GeometryElement::PrimitiveType::triangles)
                triangles += element.primitiveCount;
    });
    return triangles;
}

core::Result<core::GenerationJob> importModel(const QString& sourcePath, const QString& jobsRoot, const QDateTime& now)
{
    // The parse makes a scene nobody else sees: it runs before the scene lock is taken, so a
    // slow or stuck file never holds up the application's other scene work.
    auto loaded = loadScene(sourcePath);
    if (!loaded)
        return loaded.error();
    // Held until the function returns, so the counting, both writers, the preview and the texture
    // inspection all run under it.
    std::lock_guard guard(scene::ModelIOSerializer::lock());
    const std::int64_t triangles = triangleCount(loaded.value());
    if (triangles < 1)
        return makeError(ImportError::empty);

    auto folderName = createImportFolder(jobsRoot, now);
    if (!folderName)
        return folderName.error();
    const QDir folder(QDir(jobsRoot).filePath(folderName.value()));
    const QFileInfo source(sourcePath);

    QFile::copy(sourcePath, folder.filePath(source.fileName())); // the job works without its copy

    const QString usdzPath = folder.filePath(QStringLiteral("output.usdz"));
    if (const core::Status written = scene::UsdzWriter::write(loaded.value(), usdzPath); !written) {
        // This takes the source copy and the marker along with the folder, so no trace of the
        // failed import stays in the workspace.
        QDir(folder).removeRecursively();
        return makeError(ImportError::writeFailed, {}, written.error().explanation());
    }

    core::GenerationJob job;
    // Simplify, optimise and the GLB, game-engine and web exports work from a GLB: a GLB is
    // kept as it came, every other model is written as one.
    const QString glbPath = folder.filePath(QStringLiteral("output.glb"));
    // A source that is itself called "output.glb" was already copied to this path above.
    // QFile::copy refuses to overwrite, so without the removal the copy below would fail and the
    // job would lose its GLB.
    QFile::remove(glbPath);
    const bool glbKept = source.suffix().toLower() == QLatin1String("glb")
                             ? QFile::copy(sourcePath, glbPath)
                             : scene::GlbWriter::write(loaded.value(), glbPath).ok();
    if (glbKept)
        job.glbPath = glbPath;
    // The renderer takes the scene lock again; it is recursive.
    job.previewImagePath = renderPreview(usdzPath, folder);

    // The folder name serves as the id too, so the exclusive creation of the folder also keeps ids
    // apart within one jobs folder.
    job.id = folderName.value();
    // Only the last extension is dropped: "chair.v2.glb" gives the name "chair.v2".
    job.name = source.completeBaseName();
    job.createdAt = now;
    job.preset = core::GenerationPreset::balanced;
    job.seed = 0;
    job.status = core::JobStatus::completed;
    job.backendID = QStringLiteral("imported");
    job.jobFolderPath = folder.absolutePath();
    job.usdzPath = usdzPath;
    // The largest texture side, as a generated model records it, so the Info tab and the
    // library's filters see a textured import as textured.
    const std::int64_t texture = mesh::SmartOptimizer::inspect(loaded.value()).maxTexture;
    // The size falls back to 0 if the source is no longer there.
    job.meshStats = core::MeshStats{triangles, texture, source.exists() ? source.size() : 0};
    job.imported = true;
    // Has to stay behind every step that writes into the folder. Without the marker a half-filled
    // folder would pass for a finished one if the process stopped part way.
    markFinished(folder.absolutePath());
    return job;
}

} // namespace sculptory::exporting::ModelImporter
