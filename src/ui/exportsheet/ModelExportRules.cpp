/*
 * Turns the export choices and a job's recorded figures into plain answers: which format applies,
 * what share of the mesh a typed target keeps, why a button is blocked and which words to show.
 * Apart from the small camera watch at the end, the functions keep no state between calls, so a
 * caller can simply ask again after a change. The ratio and the warning for a typed target share
 * one parser, so they agree on what counts as a number. The format answers build on the card
 * table, whose order decides the recommendation.
 */
#include "ui/exportsheet/ModelExportRules.h"

#include "core/Formatting.h"
#include "ui/exportsheet/DestinationRules.h"

#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <limits>

namespace sculptory::ui::ModelExportRules {

using exporting::ExportFormat;

namespace {

// The typed number: an optional sign, then digits only, within 64 bits, after trimming
// spaces and tabs (not line breaks). None for anything else.
std::optional<std::int64_t> typedNumber(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [&text](qsizetype i) { return text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'); };
    while (begin < end && blank(begin))
        ++begin;
    while (end > begin && blank(end - 1))
        --end;
    // In UTF-8 a digit from another script becomes several bytes outside '0' to '9', so the check
    // below turns it down.
    const std::string digits = text.mid(begin, end - begin).toStdString();
    if (digits.empty())
        return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        start = 1;
    }
    // A sign alone is no number.
    if (start == digits.size())
        return std::nullopt;
    for (std::size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return std::nullopt;
    }
    std::int64_t value = 0;
    // std::from_chars takes a minus but no plus, so the plus is dropped and the minus put back:
    // "+20000" is read as "20000". Parsing the minus together with the digits keeps the lowest
    // 64-bit value readable; anything past the range reports an error and gives none.
    const std::string body = (negative ? "-" : "") + digits.substr(start);
    const auto [end_, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end_ != body.data() + body.size())
        return std::nullopt;
    return value;
}

bool isBlank(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// Zero stands for "not recorded", so callers must test for it before they divide.
std::int64_t meshTriangles(const core::GenerationJob& job)
{
    return job.meshStats ? job.meshStats->triangles : 0;
}

} // namespace

const std::array<std::pair<ExportFormat, QString>, 6>& formatCards()
{
    // The order is a ranking as well as a layout: recommendedFormat takes the first card the job
    // can give. The table is built once and lives until the program ends, so the returned
    // reference stays valid.
    static const std::array<std::pair<ExportFormat, QString>, 6> cards{{
        {ExportFormat::glb, QStringLiteral("Web & engines")},
        {ExportFormat::usdz, QStringLiteral("USD & AR")},
        {ExportFormat::obj, QStringLiteral("DCC tools")},
        {ExportFormat::stl, QStringLiteral("3D printing")},
        {ExportFormat::ply, QStringLiteral("Point data")},
        {ExportFormat::threeMF, QStringLiteral("Fabrication")},
    }};
    return cards;
}

QString compactCount(std::int64_t count)
{
    if (count < 1000)
        return QString::number(count);
    // 1000 gives "1.0k". There is no larger unit, so two million reads "2000.0k".
    return QString::asprintf("%.1fk", double(count) / 1000.0);
}

std::optional<ExportFormat> recommendedFormat(const core::GenerationJob& job)
{
    for (const auto& [format, blurb] : formatCards()) {
        if (exporting::isAvailable(format, job))
            return format;
    }
    return std::nullopt;
}

ExportFormat currentFormat(std::optional<ExportFormat> selected, const core::GenerationJob& job)
{
    if (selected)
        return *selected;
    // USDZ is only a fallback to have something to show; the job may not offer it, which is why
    // disabledReason checks availability again.
    return recommendedFormat(job).value_or(ExportFormat::usdz);
}

std::optional<float> customKeepRatio(const QString& text, const core::GenerationJob& job)
{
    const std::optional<std::int64_t> target = typedNumber(text);
    if (!target || *target <= 0)
        return std::nullopt;
    const std::int64_t triangles = meshTriangles(job);
    if (triangles <= 0)
        return std::nullopt;
    // With 20000 triangles, a target of 5000 gives 0.25, 50 gives 0.0025 and is raised to 0.01,
    // and 30000 is lowered to 1. Out-of-range targets are thus clamped silently here;
    // triangleTargetProblem is what reports them.
    return std::min(std::max(float(*target) / float(triangles), 0.01f), 1.0f);
}

std::optional<QString> triangleTargetProblem(const QString& text, const core::GenerationJob& job)
{
    // An empty field is no mistake: without a ratio the chosen strength decides.
    if (isBlank(text))
        return std::nullopt;
    const std::optional<std::int64_t> target = typedNumber(text);
    if (!target || *target < 1)
        return QStringLiteral("Type a whole number of triangles, like 20000.");
    const std::int64_t triangles = meshTriangles(job);
    if (triangles < 1)
        return QStringLiteral("This job has no recorded triangle count, so use the strengths instead.");
    if (*target >= triangles)
        return QStringLiteral("This model has ") + compactCount(triangles) + QStringLiteral(" triangles, so nothing would be reduced.");
    // For 20000 triangles a target of 100 is a share of 0.005, so the text names 200 as the floor.
    // The limit matches the clamp in customKeepRatio.
    if (float(*target) / float(triangles) < 0.01f)
        return QStringLiteral("Below 1 percent of the mesh. The simplifier stops at ")
            + QString::number(std::int64_t(float(triangles) * 0.01f)) + QStringLiteral(" triangles.");
    return std::nullopt;
}

QString defaultTargetPlaceholder(const core::GenerationJob& job, mesh::OptimizeStrength strength)
{
    if (!job.meshStats)
        return QStringLiteral("e.g. 20000");
    float keep = 0.8f;
    if (strength == mesh::OptimizeStrength::balanced)
        keep = 0.5f;
    else if (strength == mesh::OptimizeStrength::aggressive)
        keep = 0.25f;
    // The fraction is cut off, not rounded. 20000 triangles suggest 16000, 10000 or 5000,
    // depending on the strength.
    return QString::number(std::int64_t(float(job.meshStats->triangles) * keep));
}

QString settingsSignature(mesh::OptimizePreset preset, mesh::OptimizeStrength strength, std::optional<float> ratio)
{
    QString ratioText = QStringLiteral("-");
    if (ratio) {
        // The shortest text that reads back as the same float.
        char buffer[32];
        // std::to_chars writes no terminating zero, so the length is passed on from the end
        // pointer.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *ratio);
        ratioText = error == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QString::number(*ratio);
    }
    return mesh::toRaw(preset) + QLatin1Char('|') + mesh::toRaw(strength) + QLatin1Char('|') + ratioText;
}

std::optional<QString> disabledReason(std::optional<ExportFormat> selected, const core::GenerationJob& job)
{
    if (exporting::isAvailable(currentFormat(selected, job), job))
        return std::nullopt;
    // The specific reason is given only when GLB was picked outright; an empty one falls through
    // to the general text.
    if (selected == ExportFormat::glb)
        if (const QString reason = exporting::glbUnavailableReason(job); !reason.isEmpty())
            return reason;
    return QStringLiteral("This format is not available for this job.");
}

bool exportUntextured(bool geometryOnly, ExportFormat format)
{
    return geometryOnly || format == ExportFormat::stl || format == ExportFormat::ply || format == ExportFormat::threeMF;
}

bool currentSolidifies(ExportFormat format)
{
    return format == ExportFormat::stl || format == ExportFormat::threeMF;
}

QString statLine(const core::GenerationJob& job, const std::optional<core::MeshStats>& shownCopy)
{
    if (shownCopy)
        return shownCopy->summary();
    if (job.meshStats)
        return job.meshStats->summary();
    switch (job.preset) {
    case core::GenerationPreset::fast: return QStringLiteral("Fast");
    case core::GenerationPreset::balanced: return QStringLiteral("Balanced");
    case core::GenerationPreset::quality: return QStringLiteral("High Quality");
    }
    return {};
}

QString optimizeResultLine(std::int64_t beforeTriangles, std::int64_t afterTriangles, std::int64_t beforeBytes,
                           std::int64_t afterBytes)
{
    return compactCount(beforeTriangles) + QStringLiteral(" \u2192 ") + compactCount(afterTriangles) + QStringLiteral(" tris \u00B7 ")
        + core::formatByteCount(beforeBytes) + QStringLiteral(" \u2192 ") + core::formatByteCount(afterBytes);
}

QString previewTitle(std::optional<std::int64_t> printPreviewTriangles)
{
    if (!printPreviewTriangles)
        return QStringLiteral("Saves as");
    return QStringLiteral("Saves as · ") + compactCount(*printPreviewTriangles) + QStringLiteral(" triangles");
}

QString printDetailCaption(core::PrintQuality quality)
{
    return tierBlurb(quality) + QStringLiteral(" Higher detail rebuilds the watertight solid on a finer grid. STL and 3MF only.");
}

QString presetTitle(mesh::OptimizePreset preset)
{
    switch (preset) {
    case mesh::OptimizePreset::webApp: return QStringLiteral("Web/App");
    case mesh::OptimizePreset::arUSDZ: return QStringLiteral("AR/USDZ");
    case mesh::OptimizePreset::highQuality: return QStringLiteral("High Quality");
    }
    return {};
}

QString strengthTitle(mesh::OptimizeStrength strength)
{
    switch (strength) {
    case mesh::OptimizeStrength::safe: return QStringLiteral("Safe");
    case mesh::OptimizeStrength::balanced: return QStringLiteral("Balanced");
    case mesh::OptimizeStrength::aggressive: return QStringLiteral("Aggressive");
    }
    return {};
}

QString exportTitle(bool optimize, ExportFormat format)
{
    return (optimize ? QStringLiteral("Optimize & Export ") : QStringLiteral("Export ")) + exporting::displayName(format);
}

void OrbitWatch::start(std::optional<QVector3D> direction, std::optional<float> distance)
{
    // The starting pose is the reference for later ticks. With nothing marked as moved, a camera
    // that stays put never asks for a picture.
    m_direction = direction;
    m_distance = distance;
    m_moved = false;
}

bool OrbitWatch::tick(std::optional<QVector3D> direction, std::optional<float> distance)
{
    // Without a camera the reference and a pending move are both kept for a later tick.
    if (!direction)
        return false;
    // For unit vectors the dot product is the cosine of the angle, and 0.9994 is just under 2
    // degrees. A first direction with no reference counts as a turn.
    const bool turned = !m_direction || QVector3D::dotProduct(*m_direction, *direction) < 0.9994f;
    // From a distance of 2.0 to 2.05 the change is 0.025, so it counts. The 0.01 floor prevents a
    // division by zero.
    const bool zoomed = m_distance && distance
        && std::abs(*distance - *m_distance) / std::max(*m_distance, 0.01f) > 0.02f;
    if (turned || zoomed) {
        // The reference moves only when a threshold is crossed, so slow drift adds up: steps of
        // 1.5 degrees in one direction count on the second tick.
        m_direction = direction;
        m_distance = distance;
        m_moved = true;
        return false;
    }
    if (!m_moved)
        return false;
    // Clearing the mark makes one finished move give one true, however long the camera then rests.
    m_moved = false;
    return true;
}

} // namespace sculptory::ui::ModelExportRules
