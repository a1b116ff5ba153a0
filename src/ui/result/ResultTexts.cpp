/*
 * Builds the short texts of the result screen from a job's record and from a version's file path.
 * metadataText is the main one: it uses isMock and presetText for some of its pieces and joins
 * what the record holds, while versionLabel works from the path alone. No function here keeps
 * anything between calls.
 */
#include "ui/result/ResultTexts.h"

#include "core/Formatting.h"
#include "ui/inspector/ModelStagePlan.h"

#include <QFileInfo>
#include <QStringList>

namespace sculptory::ui::ResultTexts {

bool isMock(const core::GenerationJob& job)
{
    return job.backendID == QLatin1String("mock");
}

QString presetText(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast:
        return QStringLiteral("Fast");
    case core::GenerationPreset::balanced:
        return QStringLiteral("Balanced");
    case core::GenerationPreset::quality:
        return QStringLiteral("High Quality");
    }
    return {};
}

QString metadataText(const core::GenerationJob& job, std::optional<std::int64_t> shownTriangles,
                     std::optional<std::int64_t> shownBytes)
{
    QStringList parts;
    if (isMock(job))
        parts.append(QStringLiteral("SIMULATED"));
    if (job.meshStats) {
        // Works on a copy, so the job's own figures stay as recorded. A byte count given without a
        // triangle count is ignored.
        core::MeshStats shown = *job.meshStats;
        if (shownTriangles) {
            shown.triangles = *shownTriangles;
            if (shownBytes)
                shown.fileSizeBytes = *shownBytes;
        }
        parts.append(shown.summary());
    }
    const ModelStagePlan::EngineFacts engine = ModelStagePlan::engineFacts(job);
    if (engine.name)
        parts.append(*engine.name);
    // A record without the imported flag counts as generated, so its preset is shown.
    if (!job.imported.value_or(false)) {
        parts.append(presetText(job.preset));
        if (job.runtimeSeconds)
            parts.append(core::formatDuration(*job.runtimeSeconds));
        if (!engine.photoScan)
            parts.append(QStringLiteral("seed ") + QString::number(job.seed));
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString versionLabel(const QString& versionPath)
{
    // The inner path() drops the file name and the outer fileName() keeps the last folder:
    // "x/web_app/model.glb" gives "web_app".
    const QString folder = QFileInfo(QFileInfo(versionPath).path()).fileName();
    if (folder.startsWith(QLatin1String("retopo_")))
        return QStringLiteral("Retopology (quads)");
    if (folder == QLatin1String("web_app"))
        return QStringLiteral("Web/App");
    if (folder == QLatin1String("ar_usdz"))
        return QStringLiteral("AR/USDZ");
    if (folder == QLatin1String("high_quality"))
        return QStringLiteral("High Quality");
    return QStringLiteral("This version");
}

} // namespace sculptory::ui::ResultTexts
