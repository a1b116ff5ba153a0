/*
 * Turns counts, progress fractions, job records and ids into the heights, strings, lists and index
 * pairs that the Activity views show. The functions keep no state, so they can be called in any
 * order. The install and download lines share wholePercent, and the running and finished lines
 * share presetTitle and one separator. The limit of 12 finished rows stands in both contentHeight
 * and sliceFinished and has to change in both.
 */
#include "ui/utility/activity/ActivityRules.h"

#include "core/Formatting.h"
#include "core/GenerationJob.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sculptory::ui::activity {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

} // namespace

int contentHeight(const HeightInputs& in)
{
    int height = in.popover ? 46 : 12;
    if (in.queueNote)
        height += 42;
    height += 30;
    if (in.generating)
        height += 110;
    if (in.renderingVideo)
        height += 78;
    if (in.downloading > 0)
        height += 68 * in.downloading + 26;
    if (in.queued > 0)
        height += 70 * in.queued + 26;
    // 866 is 70 * 12 + 26, the branch below taken at 12, so a longer list asks for no more height.
    if (in.finished > 12)
        height += 866;
    else if (in.finished > 0)
        height += 70 * in.finished + 26;
    // With none of these four present, a plain window comes to 12 + 30 + 168 = 210. One generating
    // with two queued comes to 12 + 30 + 110 + 166 = 318.
    if (!in.generating && in.queued == 0 && in.downloading == 0 && in.finished == 0)
        height += 168;
    return std::clamp(height, kMinContentHeight, kMaxContentHeight);
}

double InstallProgress::fraction() const
{
    double sum = 0;
    int count = 0;
    for (const auto& part : {weights, engine}) {
        // Tests presence, not value, so a part at 0.0 still counts: weights at 1.0 and engine at
        // 0.0 give 0.5.
        if (part) {
            sum += *part;
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / count;
}

bool InstallProgress::verifying() const
{
    // Absent weights don't hold this back, an absent engine part does. Engine 0.95 with weights
    // 0.98 is still false.
    return engine && *engine >= 0.9 && (!weights || *weights >= 0.999);
}

int wholePercent(double fraction)
{
    // 0.999 gives 99, not 100. The input is not clamped and has to be finite for the conversion to
    // int.
    return int(std::trunc(fraction * 100.0));
}

InstallRowContent installRowContent(const InstallProgress& progress, const std::optional<QString>& remaining)
{
    if (progress.verifying())
        return {true, 0, QStringLiteral("Verifying and installing\u2026")};
    const double fraction = progress.fraction();
    const QString percent = QString::number(wholePercent(fraction));
    QString text = remaining ? percent + QStringLiteral("%, ") + *remaining
                             : QStringLiteral("Installing\u2026 ") + percent + QStringLiteral("%");
    // Only the bar is raised: 0.004 draws a bar of 0.02 beside the text "0%".
    return {false, std::clamp(fraction, 0.02, 1.0), text};
}

QString downloadDetail(double percent, const QString& detail, const std::optional<QString>& remaining)
{
    // Despite its name, percent is a fraction here: 0.5 reads as "50%".
    if (remaining)
        return QString::number(wholePercent(percent)) + QStringLiteral("%, ") + *remaining;
    return detail;
}

QString presetTitle(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast: return QStringLiteral("Fast");
    case core::GenerationPreset::balanced: return QStringLiteral("Balanced");
    case core::GenerationPreset::quality: return QStringLiteral("High Quality");
    }
    return {};
}

QString stageShortName(std::optional<core::GenerationStage> stage)
{
    if (!stage)
        return QStringLiteral("Starting");
    switch (*stage) {
    case core::GenerationStage::validatingInput: return QStringLiteral("Validate");
    case core::GenerationStage::preparingImage: return QStringLiteral("Prepare");
    case core::GenerationStage::loadingModel: return QStringLiteral("Model");
    case core::GenerationStage::generatingStructure: return QStringLiteral("Structure");
    case core::GenerationStage::generatingMesh: return QStringLiteral("Mesh");
    case core::GenerationStage::bakingTextures: return QStringLiteral("Textures");
    case core::GenerationStage::exportingGLB: return QStringLiteral("Export");
    case core::GenerationStage::exportingUSDZ: return QStringLiteral("USDZ");
    case core::GenerationStage::finished: return QStringLiteral("Done");
    }
    return QStringLiteral("Starting");
}

QString runningDetail(bool paused, int percent, std::optional<core::GenerationStage> stage,
                      core::GenerationPreset preset, const std::optional<QString>& timeRemaining)
{
    QStringList parts;
    // Each arg call fills the lowest-numbered marker left, so the stage name has to go in before
    // the percent.
    if (paused)
        parts << QStringLiteral("Paused (%1%)").arg(percent);
    else
        parts << QStringLiteral("%1 %2%").arg(stageShortName(stage)).arg(percent);
    parts << presetTitle(preset);
    if (!paused && timeRemaining)
        parts << *timeRemaining;
    return parts.join(kDot);
}

QString finishedSubtitle(const core::GenerationJob& job)
{
    switch (job.status) {
    case core::JobStatus::completed: {
        QStringList parts;
        if (job.runtimeSeconds && std::isfinite(*job.runtimeSeconds))
            parts << QStringLiteral("Done in ") + core::formatDuration(*job.runtimeSeconds);
        parts << presetTitle(job.preset);
        if (job.meshStats)
            parts << job.meshStats->summary();
        return parts.join(kDot);
    }
    case core::JobStatus::failed:
        // The fallback covers only an absent message; an empty one is returned as it is.
        return job.errorMessage.value_or(QStringLiteral("Failed"));
    case core::JobStatus::cancelled:
        return QStringLiteral("Cancelled") + kDot + presetTitle(job.preset);
    case core::JobStatus::running:
        return QStringLiteral("Running");
    }
    return {};
}

std::optional<int> typicalMinutes(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    // 90 seconds give 2 and 20 seconds give 0, which differs from the empty result for an unknown
    // time.
    return int(std::round(*seconds / 60.0));
}

QString upNextTitle(bool queueHeld, bool batteryHold, bool engineMoveHold)
{
    // The first reason that holds wins, so a paused queue hides a battery hold.
    if (queueHeld)
        return QStringLiteral("Up next \u00B7 queue paused");
    if (batteryHold)
        return QStringLiteral("Up next \u00B7 waits for power");
    if (engineMoveHold)
        return QStringLiteral("Up next \u00B7 waits for the engine move");
    return QStringLiteral("Up next");
}

QString retopoStageText(mesh::Retopologizer::Stage stage)
{
    switch (stage) {
    case mesh::Retopologizer::Stage::preparing: return QStringLiteral("Preparing mesh");
    case mesh::Retopologizer::Stage::remeshing: return QStringLiteral("Building quads");
    case mesh::Retopologizer::Stage::texturing: return QStringLiteral("Baking texture");
    }
    return {};
}

FinishedSlices sliceFinished(const QList<core::GenerationJob>& sessionFinished)
{
    FinishedSlices slices;
    for (const core::GenerationJob& job : sessionFinished) {
        // The limits are counted apart and the scan goes on when one is reached: 15 completed and
        // 2 failed jobs give 12 and 2.
        if (job.status == core::JobStatus::completed) {
            if (slices.finished.size() < 12)
                slices.finished.append(job);
        } else if (slices.attention.size() < 6) {
            slices.attention.append(job);
        }
    }
    return slices;
}

std::optional<QueueMove> queueMove(const QList<QUuid>& queue, const QString& payload, const QUuid& target)
{
    // Text that is no UUID gives a null id, so foreign drag data ends here.
    const QUuid dropped = QUuid::fromString(payload.trimmed());
    if (dropped.isNull())
        return std::nullopt;
    const qsizetype from = queue.indexOf(dropped);
    const qsizetype to = queue.indexOf(target);
    if (from < 0 || to < 0 || from == to)
        return std::nullopt;
    // The offset is a gap in the list before the row is taken out. In A, B, C, dropping A on C
    // gives 0 and 3, behind C; dropping C on A gives 2 and 0, ahead of A.
    return QueueMove{int(from), int(from < to ? to + 1 : to)};
}

double progressFillWidth(double trackWidth, int percent)
{
    // A 200-pixel track gives 96 at 48 percent and 6 rather than 4 at 2 percent. There is no upper
    // cap.
    return std::max(6.0, trackWidth * percent / 100.0);
}

} // namespace sculptory::ui::activity
