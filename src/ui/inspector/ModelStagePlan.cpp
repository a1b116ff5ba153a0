/*
 * Turns a generation job, its versions and its engine's catalogue entry into the texts and small
 * records an inspector can show. The functions keep no changing state and build no widgets, so a
 * result depends on the arguments and, for some, on the catalogue, the job's folder or the
 * system's locale. engineFacts() is the place where an engine's kind is turned into yes or no
 * answers, so that callers need not compare kinds themselves.
 */
#include "ui/inspector/ModelStagePlan.h"

#include "core/Formatting.h"
#include "storage/ModelManifest.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace sculptory::ui::ModelStagePlan {

// Offers half, a quarter and a tenth of the triangles, dropping a target that would keep fewer
// than 500. 2400 triangles give 1200 and 600, while 240 is left out. Below 1000 triangles the list
// is empty.
std::vector<SimplifyTarget> simplifyTargets(std::int64_t triangles)
{
    std::vector<SimplifyTarget> targets;
    for (const double ratio : {0.5, 0.25, 0.1}) {
        const auto kept = static_cast<std::int64_t>(static_cast<double>(triangles) * ratio);
        if (kept >= 500)
            targets.push_back({static_cast<float>(ratio), kept});
    }
    return targets;
}

namespace {

QString presetTitle(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast:
        return QStringLiteral("Fast");
    case core::GenerationPreset::balanced:
        return QStringLiteral("Balanced");
    case core::GenerationPreset::quality:
        return QStringLiteral("High");
    }
    return {};
}

} // namespace

// The order of the pushes is the order of the rows. An imported model gets a Source row in place
// of the rows about its generation, while the mesh rows at the end depend only on meshStats. Facts
// that are absent leave out their row and do not show a blank one.
InfoRows infoRows(const core::GenerationJob& job, const std::optional<QString>& engineName, bool usesPreset,
                  std::int64_t photoCount)
{
    InfoRows rows;
    if (job.imported.value_or(false)) {
        rows.push_back({QStringLiteral("Source"), QStringLiteral("Opened from file")});
    } else {
        rows.push_back({QStringLiteral("Made from"), photoCount == 1 ? QStringLiteral("1 photo")
                                                                     : QString::number(photoCount) + QStringLiteral(" photos")});
        if (engineName)
            rows.push_back({QStringLiteral("Engine"), *engineName});
        if (usesPreset)
            rows.push_back({QStringLiteral("Quality"), presetTitle(job.preset)});
        if (job.outputMode == core::OutputMode::game)
            rows.push_back({QStringLiteral("Mesh"), QStringLiteral("Low poly")});
        else if (job.outputMode == core::OutputMode::arWeb)
            rows.push_back({QStringLiteral("Mesh"), QStringLiteral("Optimized")});
        // generatorID is optional, and an empty optional is unequal to any string, so a job
        // without a generator still gets its Seed row.
        if (job.generatorID != QStringLiteral("apple-object-capture"))
            rows.push_back({QStringLiteral("Seed"), QString::number(job.seed)});
        if (job.runtimeSeconds)
            rows.push_back({QStringLiteral("Took"), core::formatDuration(*job.runtimeSeconds)});
    }
    if (job.meshStats) {
        const core::MeshStats& stats = *job.meshStats;
        rows.push_back({QStringLiteral("Triangles"), QLocale::system().toString(qlonglong(stats.triangles))});
        rows.push_back({QStringLiteral("Texture"), stats.textureSize > 0 ? QString::number(stats.textureSize) + QStringLiteral(" px")
                                                                         : QStringLiteral("None")});
        rows.push_back({QStringLiteral("On disk"), core::formatByteCount(stats.fileSizeBytes)});
    }
    return rows;
}

// The original is always v1 and comes last, with no URL. The versions above it count down, so the
// first entry must be the newest: two versions become v3 and v2.
std::vector<VersionRow> versionRows(const QString& originalTitle, const QString& originalDetail,
                                    const std::vector<mesh::ModelVersion>& versions)
{
    std::vector<VersionRow> rows;
    const auto count = static_cast<std::int64_t>(versions.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const mesh::ModelVersion& version = versions[std::size_t(i)];
        rows.push_back({QStringLiteral("v") + QString::number(count - i + 1), version.title, version.detail(), version.url});
    }
    rows.push_back({QStringLiteral("v1"), originalTitle, originalDetail, std::nullopt});
    return rows;
}

QString settingsText(const QString& name, const InfoRows& rows)
{
    QStringList lines{name};
    for (const InfoRow& row : rows)
        lines.append(row.key + QStringLiteral(": ") + row.value);
    return lines.join(QLatin1Char('\n'));
}

QString createdText(const QDateTime& createdAt, const QLocale& locale)
{
    // The locale's short time keeps its own order and hour style; only the seconds go (with
    // the separator before them).
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    // For example, a format of HH:mm:ss becomes HH:mm, and one that has no seconds stays as it is.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(seconds);
    const QDateTime local = createdAt.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
        + locale.toString(local.time(), time);
}

QString compactCount(std::int64_t count)
{
    if (count < 1000)
        return QString::number(count);
    if (count < 10000)
        return QString::asprintf("%.1fk", double(count) / 1000.0);
    return QString::number(static_cast<std::int64_t>(std::round(double(count) / 1000.0))) + QLatin1Char('k');
}

// The fraction of a triangle is cut off and not rounded: 1001 at 0.5 gives 500.
std::int64_t simplifyResult(std::int64_t triangles, float ratio)
{
    const float kept = static_cast<float>(triangles) * ratio;
    return static_cast<std::int64_t>(kept);
}

// Cuts at the first opening bracket and trims the space left before it, so "Name (detail)" becomes
// "Name".
QString shortEngineName(const QString& catalogueName)
{
    const qsizetype bracket = catalogueName.indexOf(QLatin1Char('('));
    return (bracket < 0 ? catalogueName : catalogueName.left(bracket)).trimmed();
}

// Without a generator ID or a catalogue row the defaults come back unchanged. known is set only
// once a row was found, so it tells a real "no" from a missing entry.
EngineFacts engineFacts(const core::GenerationJob& job)
{
    EngineFacts facts;
    if (!job.generatorID)
        return facts;
    const std::optional<storage::ModelManifest> row = storage::ModelManifest::generator(*job.generatorID);
    if (!row)
        return facts;
    facts.known = true;
    facts.name = shortEngineName(row->name);
    const core::EngineKind kind = row->engineKind;
    facts.photoScan = kind == core::EngineKind::objectCapture;
    facts.usesPreset = kind == core::EngineKind::trellis2MLX || kind == core::EngineKind::objectCapture;
    facts.geometryOnly = kind == core::EngineKind::step1X || kind == core::EngineKind::hi3DGen
                         || kind == core::EngineKind::pixal3D || kind == core::EngineKind::lato2;
    facts.tagline = row->tagline();
    facts.pickerIcon = row->pickerIcon();
    return facts;
}

// Starts at one and adds each file named view_*.png, so a folder with two of them gives 3. A
// missing folder also gives 1.
std::int64_t photoCount(const QString& jobFolderPath)
{
    // An empty path has to stop here, because QDir would take it as the working directory and
    // count files there.
    if (jobFolderPath.isEmpty())
        return 1;
    const QDir folder(jobFolderPath);
    if (!folder.exists())
        return 1;
    std::int64_t count = 1;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1String("view_")) && name.endsWith(QLatin1String(".png")))
            ++count;
    }
    return count;
}

// Whole thousands by integer division, so 1999 reads "1k tris"; compactCount() rounds instead.
QString triangleText(std::int64_t count)
{
    if (count < 1000)
        return QString::number(count) + QStringLiteral(" tris");
    return QString::number(count / 1000) + QStringLiteral("k tris");
}

} // namespace sculptory::ui::ModelStagePlan
