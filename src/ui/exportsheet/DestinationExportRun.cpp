/*
 * Exports a model to a destination file in two ways: by copying a file that a saved version
 * already has, or by making a simplified copy and converting it. The simplified path alternates
 * between threads: optimizing and converting run on the pool for long work, while choosing the
 * destination, clean-up and reporting run on the exporter's thread. Its intermediate files live in
 * a work folder that is removed on success and on failure. An outcome is an error, a path, or an
 * empty value when no destination was given.
 */
#include "ui/exportsheet/DestinationExportRun.h"

#include "core/ErrorCatalog.h"
#include "core/LongWorkPool.h"
#include "export/ExportDestinations.h"
#include "export/ExportLeftovers.h"
#include "export/ExportManager.h"
#include "export/GlbTextureStripper.h"
#include "export/ModelExport.h"
#include "export/VersionOptimizer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace sculptory::ui::DestinationExportRun {

using exporting::ExportFormat;
namespace Destinations = exporting::ExportDestinations;

namespace {

// Runs `work` on the pool for long work and hands its result to `finish` on the exporter's
// (GUI) thread. The exporter outlives every sheet, so clean-up after the work always runs.
template <typename T>
void inBackground(exporting::ExportManager& exporter, std::function<T()> work, std::function<void(T)> finish)
{
    QPointer<exporting::ExportManager> target(&exporter);
    // The lambda is mutable because finish is moved out of it into the queued call; captures of an
    // ordinary lambda are const and would be copied.
    core::longWorkPool()->start([target, work = std::move(work), finish = std::move(finish)]() mutable {
        // The shared pointer carries the result across threads, so that handling the queued call
        // does not copy the value itself. It is moved out once, in finish.
        auto result = std::make_shared<T>(work());
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(), [result, finish = std::move(finish)] { finish(std::move(*result)); }, Qt::QueuedConnection);
    });
}

// A name as the file names of exports take it: one component, nothing that leaves the folder.
QString exportName(const QString& stem, ExportFormat format)
{
    // Passing all three values in one call matters: a model name that contains "%2" stays as it
    // is, whereas chained arg() calls would fill it in.
    return QStringLiteral("%1 %2.%3").arg(stem, Destinations::timestampSuffix(), exporting::fileExtension(format));
}

void removeWorkFolder(const QString& folder)
{
    QDir(folder).removeRecursively(); // a failure leaves a hidden folder; nothing to tell the user
}

} // namespace

// The random part is the first eight digits of a UUID in capitals: 3f2a9c1e-… gives the prefix
// followed by 3F2A9C1E. Without the braces, those eight characters are all hexadecimal digits.
QString simplifyWorkFolderName()
{
    return QString::fromLatin1(exporting::ExportLeftovers::kSimplifyWorkPrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

// Works on the calling thread and converts nothing: the version's folder must already hold a model
// file with the extension of the format, or the copy reports an error. The export is noted only
// after the copy has succeeded.
Outcome exportVersion(exporting::ExportManager& exporter, const core::GenerationJob& job,
                      const mesh::ModelVersion& version, ExportFormat format)
{
    const QString source = QFileInfo(version.url).dir().filePath(QStringLiteral("model.") + exporting::fileExtension(format));
    const QString title = Destinations::safeFileName(version.title);
    const auto target = exporter.destinationURL(exportName(Destinations::safeFileName(job.name) + QLatin1Char(' ') + title, format));
    if (!target)
        return std::optional<QString>();
    if (const core::Status copied = Destinations::copyFile(source, *target); !copied)
        return copied.error();
    exporter.noteExport(*target, false);
    return std::optional<QString>(*target);
}

void exportSimplified(exporting::ExportManager& exporter, const core::GenerationJob& job, ExportFormat format,
                      float keepRatio, bool geometryOnly, int printResolution, QObject* context, Done done)
{
    const QString folderName = simplifyWorkFolderName();
    // Worked out before the work starts, from the same name that the optimizer is given, so the
    // folder can be removed even when optimizing fails and returns no paths.
    const QString workFolder = QDir(mesh::ModelVersions::versionsFolder(job.jobFolderPath)).filePath(folderName);
    const QDateTime createdAt = QDateTime::currentDateTime();
    QPointer<QObject> guard(context);
    QPointer<exporting::ExportManager> manager(&exporter);
    // Both stages report through this. If the context object has gone, the caller is not called,
    // but the clean-up around it still runs.
    auto report = [guard, done](Outcome outcome) {
        if (guard)
            done(std::move(outcome));
    };

    using Optimized = core::Result<mesh::SmartOptimizer::OptimizeResult>;
    inBackground<Optimized>(
        exporter,
        [job, keepRatio, geometryOnly, folderName, createdAt]() -> Optimized {
            mesh::SmartOptimizer::Options options;
            options.preset = mesh::OptimizePreset::highQuality;
            options.strength = mesh::OptimizeStrength::safe;
            options.customKeepRatio = keepRatio;
            options.folder = mesh::SmartOptimizer::VersionFolder::named(folderName);
            options.createdAt = createdAt;
            // A geometry-only copy is simplified from the model without its textures, so
            // that the lighter file carries none either.
            std::optional<QString> untextured;
            if (geometryOnly && job.glbPath) {
                auto stripped = exporting::GlbTextureStripper::stripped(*job.glbPath);
                if (!stripped)
                    return stripped.error();
                untextured = stripped.value();
                options.sourcePath = untextured;
            }
            // The stripped file is the optimizer's input and must exist until it returns. It is
            // removed before the result is looked at, so a failed run leaves none behind.
            Optimized optimized = exporting::VersionOptimizer::optimize(job, options);
            if (untextured)
                QFile::remove(*untextured);
            return optimized;
        },
        [manager, job, format, printResolution, workFolder, report](Optimized optimized) {
            if (!optimized) {
                removeWorkFolder(workFolder);
                report(optimized.error());
                return;
            }
            const std::optional<QString> copy = optimized.value().usdzPath;
            if (!copy || !manager) {
                removeWorkFolder(workFolder);
                report(core::ErrorCatalog::exportFailed(QStringLiteral("The simplified copy could not be written.")));
                return;
            }
            const QString name = exportName(Destinations::safeFileName(job.name) + QStringLiteral(" simplified"), format);
            // No destination is not treated as an error: the simplified copy is discarded and the
            // caller gets an empty outcome.
            const auto target = manager->destinationURL(name);
            if (!target) {
                removeWorkFolder(workFolder);
                report(std::optional<QString>());
                return;
            }
            using Written = core::Result<exporting::PrintReport>;
            // The work folder has to survive this second stage, because the conversion reads the
            // copy inside it. Hence it is removed in the callback below and not here.
            inBackground<Written>(
                *manager,
                [source = *copy, target = *target, format, printResolution,
                 loosePieces = exporting::loosePiecesOf(job)]() -> Written {
                    return exporting::ModelExport::convertFile(source, format, target, printResolution, loosePieces);
                },
                [manager, target = *target, workFolder, report](Written written) {
                    removeWorkFolder(workFolder);
                    if (!written) {
                        report(written.error());
                        return;
                    }
                    if (manager)
                        manager->noteExport(target, false, {}, exporting::looseSpecksText(written->droppedPieces));
                    report(std::optional<QString>(target));
                });
        });
}

// Puts the photo next to the exported file under a matching name: "Vase 2.1.usdz" with a jpg photo
// becomes "Vase 2.1 source.jpg", as only the last extension is dropped. A missing photo or a
// failed copy is passed over silently, since the model itself is already exported.
void copySourcePhoto(const core::GenerationJob& job, const QString& exportedFile)
{
    if (!job.inputImagePath || !QFileInfo(*job.inputImagePath).isFile())
        return;
    const QFileInfo exported(exportedFile);
    const QString name = exported.completeBaseName() + QStringLiteral(" source.") + QFileInfo(*job.inputImagePath).suffix();
    const QString target = Destinations::collisionFreeURL(exported.absolutePath(), name);
    (void)Destinations::copyFile(*job.inputImagePath, target);
}

} // namespace sculptory::ui::DestinationExportRun
