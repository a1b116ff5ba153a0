/*
 * Produces one exported file from a job, a saved version or a bare model, by copying a file that
 * is already in the wanted format or by converting a model. `write` and `writeVersion` look for a
 * ready file first and otherwise hand the model to `convertFile`, which picks the writer; a
 * geometry-only export goes there straight away with a stripped temporary copy. `writeBulk` runs
 * `write` once per job it can serve. Writing a scene as GLB or USDZ holds the scene lock for the
 * whole load and write, while plain copies take no lock.
 */
#include "export/ModelExport.h"

#include "export/ExportDestinations.h"
#include "export/ExportError.h"
#include "export/GlbTextureStripper.h"
#include "export/ModelImporter.h"
#include "export/ObjWriter.h"
#include "export/PlyWriter.h"
#include "export/StlWriter.h"
#include "export/ThreeMFWriter.h"

#include "core/PathSafety.h"

#include "scene/GlbWriter.h"
#include "scene/ModelIOSerializer.h"
#include "scene/UsdzWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace sculptory::exporting::ModelExport {

namespace {

bool hasExtension(const QString& path, ExportFormat format)
{
    return QFileInfo(path).suffix().compare(fileExtension(format), Qt::CaseInsensitive) == 0;
}

core::Status writeGLB(const QString& modelPath, const QString& target)
{
    std::lock_guard lock(scene::ModelIOSerializer::lock());
    auto loaded = ModelImporter::loadScene(modelPath);
    if (!loaded)
        return exportFailed(loaded.error().explanation());
    if (auto written = scene::GlbWriter::write(loaded.value(), target); !written)
        return exportFailed(written.error().explanation());
    return core::Done{};
}

// The ready file when it may be copied as it is.
std::optional<QString> usableReadyFile(const core::GenerationJob& job, ExportFormat format, int printResolution)
{
    // For STL the resolution has to match exactly: a header with "resolution=256" is accepted only
    // when 256 is asked for. A header without one gives an empty optional, which never equals an
    // int, so that file is turned down too.
    const auto ready = sourceURL(format, job);
    if (!ready || !QFileInfo(*ready).isFile())
        return std::nullopt;
    // A print-ready STL made at another print detail than the one asked for is made anew.
    if (format == ExportFormat::stl && printReadyResolution(*ready) != printResolution)
        return std::nullopt;
    return ready;
}

core::Status copyReady(ExportFormat format, const QString& ready, const QString& target)
{
    // An OBJ names its material library inside its text, so a plain copy under a new name would
    // leave the materials behind.
    if (format == ExportFormat::obj)
        return copyObjWithSideFiles(ready, target);
    return ExportDestinations::copyFile(ready, target);
}

// The file a reference in an OBJ or MTL line names, when it is a plain file beside it.
std::optional<QString> sideFile(const QDir& folder, const QString& reference)
{
    // Trimming is needed because the reference may still carry the line ending that `readLine`
    // keeps. The name must pass the single-component check before it is joined to the folder.
    const QString name = reference.trimmed();
    if (!core::PathSafety::isSingleComponent(name) || !QFileInfo(folder.filePath(name)).isFile())
        return std::nullopt;
    return folder.filePath(name);
}

} // namespace

core::Result<PrintReport> convertFile(const QString& model, ExportFormat format, const QString& target,
                                      int printResolution, mesh::MeshSolidify::LoosePieces loosePieces)
{
    // Only USDZ and GLB are copied when the model already has that ending. OBJ, STL, PLY and 3MF
    // go through their writers even for a model of the same format, so a caller that wants an OBJ
    // kept as it is has to copy it itself, as `writeVersion` does.
    switch (format) {
    case ExportFormat::usdz:
        return reportOf(hasExtension(model, format) ? ExportDestinations::copyFile(model, target) : writeUSDZ(model, target));
    case ExportFormat::glb:
        return reportOf(hasExtension(model, format) ? ExportDestinations::copyFile(model, target) : writeGLB(model, target));
    case ExportFormat::obj: return reportOf(ObjWriter::convert(model, target));
    case ExportFormat::stl: return StlWriter::convert(model, target, printResolution, loosePieces);
    case ExportFormat::ply: return reportOf(PlyWriter::convert(model, target));
    case ExportFormat::threeMF: return ThreeMFWriter::convert(model, target, printResolution, loosePieces);
    case ExportFormat::video:
    case ExportFormat::image: break;
    }
    return exportFailed(QStringLiteral("This format is not written by the model export."));
}

std::optional<int> printReadyResolution(const QString& stlPath)
{
    QFile file(stlPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("resolution=(\\d{1,5})"));
    // Reading stops at 80 bytes, so mesh data after the header can't produce a match. Latin-1
    // accepts every byte value, which suits a binary header.
    const auto match = pattern.match(QString::fromLatin1(file.read(80)));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// Works line by line and writes in the order textures, library, OBJ. The OBJ therefore appears
// only after the files it refers to, but a failure part-way leaves the side files copied so far in
// the target folder.
core::Status copyObjWithSideFiles(const QString& objPath, const QString& target)
{
    QFile obj(objPath);
    if (!obj.open(QIODevice::ReadOnly))
        return exportFailed(QStringLiteral("\u201C%1\u201D couldn't be read: %2").arg(QFileInfo(objPath).fileName(), obj.errorString()));
    const QDir sourceFolder = QFileInfo(objPath).absoluteDir();
    const QDir targetFolder = QFileInfo(target).absoluteDir();
    const QString side = ObjWriter::sideFileBase(target);

    QByteArray objText;
    int libraries = 0;
    while (!obj.atEnd()) {
        QByteArray line = obj.readLine();
        // Other lines pass through byte for byte, line endings included. Everything after "mtllib
        // " is taken as one file name, so a name containing spaces is found.
        if (!line.startsWith("mtllib ")) {
            objText += line;
            continue;
        }
        const auto mtl = sideFile(sourceFolder, QString::fromUtf8(line.mid(7)));
        if (!mtl)
            continue; // a library outside the job folder is not carried along
        // With the side name "chair", the first library becomes "chair.mtl" and the next ones
        // "chair_1.mtl" and "chair_2.mtl". The number goes up before the library is opened, so one
        // that can't be read still uses up its name.
        const QString mtlName = libraries == 0 ? side + QStringLiteral(".mtl") : QStringLiteral("%1_%2.mtl").arg(side).arg(libraries);
        ++libraries;
        QFile library(*mtl);
        if (!library.open(QIODevice::ReadOnly))
            continue;
        QByteArray mtlText;
        while (!library.atEnd()) {
            const QByteArray mtlLine = library.readLine();
            const QByteArray trimmed = mtlLine.trimmed();
            // Options may stand between the keyword and the file name, so the name is looked for
            // after the last space. "map_Kd -s 2 2 2 wood.png" with the side name "chair" becomes
            // "map_Kd -s 2 2 2 chair_wood.png".
            const int space = trimmed.lastIndexOf(' ');
            const bool isMap = trimmed.startsWith("map_") || trimmed.startsWith("bump ") || trimmed.startsWith("disp ")
                || trimmed.startsWith("norm ") || trimmed.startsWith("refl ");
            if (!isMap || space < 0) {
                mtlText += mtlLine;
                continue;
            }
            // A map whose texture isn't found beside the OBJ loses its line, so the copied library
            // doesn't point at a file that was not copied.
            const auto texture = sideFile(sourceFolder, QString::fromUtf8(trimmed.mid(space + 1)));
            if (!texture)
                continue;
            // The new name depends only on the texture's own name, so several map lines that share
            // a texture go on sharing one copy.
            const QString textureName = side + QLatin1Char('_') + QFileInfo(*texture).fileName();
            if (auto status = ExportDestinations::copyFile(*texture, targetFolder.filePath(textureName)); !status)
                return status;
            mtlText += trimmed.left(space + 1) + textureName.toUtf8() + '\n';
        }
        if (auto status = writeExportFile(targetFolder.filePath(mtlName), mtlText); !status)
            return status;
        objText += "mtllib " + mtlName.toUtf8() + '\n';
    }
    return writeExportFile(target, objText);
}

core::Status writeUSDZ(const QString& glbPath, const QString& target)
{
    // The same lock as in `writeGLB`, held until the write has finished, so the two conversions
    // don't work on scenes at the same time.
    std::lock_guard lock(scene::ModelIOSerializer::lock());
    auto loaded = ModelImporter::loadScene(glbPath);
    if (!loaded)
        return exportFailed(loaded.error().explanation());
    // The writer's error names the file and the system's reason ("No space left on device").
    return scene::UsdzWriter::write(loaded.value(), target);
}

core::Result<PrintReport> write(const core::GenerationJob& job, ExportFormat format, int printResolution,
                                bool geometryOnly, const QString& target)
{
    if (format == ExportFormat::video)
        return exportFailed(QStringLiteral("Internal: video export must use exportVideo."));
    if (format == ExportFormat::image)
        return exportFailed(QStringLiteral("Internal: image export must use exportStill."));
    if (!isAvailable(format, job))
        return exportFailed(QStringLiteral("The %1 file for this job is missing. Is the workspace drive connected?").arg(displayName(format)));

    // Comes before the search for a ready file, since a ready file may carry textures. The
    // stripper reads binary glTF only, so a display model of another kind ends in its error.
    if (geometryOnly) {
        std::optional<QString> glb = job.glbPath;
        if (!glb)
            glb = job.displayModelURL();
        if (glb) {
            auto stripped = GlbTextureStripper::stripped(*glb);
            if (!stripped)
                return exportFailed(stripped.error().explanation());
            // The result is kept in a variable so that the temporary copy is removed whether the
            // conversion succeeded or failed. For GLB, `convertFile` merely copies the stripped
            // file, which already ends in ".glb".
            auto status = convertFile(stripped.value(), format, target, printResolution, loosePiecesOf(job));
            QFile::remove(stripped.value());
            return status;
        }
    }

    if (const auto ready = usableReadyFile(job, format, printResolution))
        return reportOf(copyReady(format, *ready, target));
    // USDZ is made from the job's GLB alone; the display model is not used in its place.
    if (format == ExportFormat::usdz) {
        if (!job.glbPath)
            return exportFailed(QStringLiteral("The USDZ file for this job is missing. Is the workspace drive connected?"));
        return reportOf(writeUSDZ(*job.glbPath, target));
    }
    const auto model = job.displayModelURL();
    // A GLB request that gets this far found no ready file, and a GLB is not rebuilt from the
    // display model.
    if (!model || format == ExportFormat::glb)
        return exportFailed(QStringLiteral("The %1 file for this job is missing. Is the workspace drive connected?").arg(displayName(format)));
    return convertFile(*model, format, target, printResolution, loosePiecesOf(job));
}

core::Result<PrintReport> writeVersion(const core::GenerationJob& job, const QString& versionModel, ExportFormat format,
                                       int printResolution, const QString& target)
{
    if (format == ExportFormat::video || format == ExportFormat::image)
        return exportFailed(QStringLiteral("This format is not written by the model export."));
    // For a version model "v2/model.glb" exported as STL this looks for "v2/model.stl". When that
    // file exists, the version model itself need not.
    const QString own = QFileInfo(versionModel).absoluteDir().filePath(QStringLiteral("model.") + fileExtension(format));
    // `convertFile` would send an OBJ through the OBJ writer, so it is copied here with its side
    // files. An STL found this way still goes through the STL writer, at `printResolution`.
    if (QFileInfo(own).isFile())
        return format == ExportFormat::obj ? reportOf(copyObjWithSideFiles(own, target))
                                           : convertFile(own, format, target, printResolution, loosePiecesOf(job));
    if (!QFileInfo(versionModel).isFile())
        return exportFailed(QStringLiteral("The version’s model file is missing. Is the workspace drive connected?"));
    return convertFile(versionModel, format, target, printResolution, loosePiecesOf(job));
}

core::Result<int> writeBulk(const QList<core::GenerationJob>& jobs, ExportFormat format, int printResolution,
                            const QString& folder)
{
    if (format == ExportFormat::video)
        return exportFailed(QStringLiteral("Video export is per model. Select a single card for it."));
    // A picture is rendered, not copied: bulk pictures go through the still export.
    if (format == ExportFormat::image)
        return exportFailed(QStringLiteral("Internal: image export must use exportStill."));
    int written = 0;
    for (const core::GenerationJob& job : jobs) {
        if (!isAvailable(format, job))
            continue;
        const bool hasReady = usableReadyFile(job, format, printResolution).has_value();
        // Mirrors the cases in which `write` reports a missing file. Such jobs are skipped here,
        // because an error from `write` ends the whole batch.
        if (!hasReady) {
            if (format == ExportFormat::glb || (format == ExportFormat::usdz && !job.glbPath)
                || (format != ExportFormat::usdz && !job.displayModelURL()))
                continue;
        }
        // Chosen inside the loop, after the previous job's file is on disk, so two jobs named
        // "Chair" get "Chair.stl" and "Chair 2.stl".
        const QString target = ExportDestinations::bulkFileURL(folder, ExportDestinations::safeFileName(job.name), fileExtension(format));
        auto status = write(job, format, printResolution, false, target);
        // Files written for earlier jobs stay in the folder, and their count is not returned with
        // the error.
        if (!status)
            return status.error();
        ++written;
    }
    // An empty list or one with nothing to export is an error, so a successful count is at least
    // 1.
    if (written == 0)
        return exportFailed(QStringLiteral("None of the selected generations has a %1 file.").arg(displayName(format)));
    return written;
}

} // namespace sculptory::exporting::ModelExport
