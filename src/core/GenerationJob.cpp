/*
 * Converts a job record to and from JSON, draws job ids and answers questions about a job's model.
 * toJson leaves empty optional fields out and fromJson reads them back as absent, so the two must
 * agree on every key and on which keys are required. fromJson gathers all fields through one
 * JsonFieldReader, whose failure state is checked once at the end; a record is returned whole or
 * not at all. The list reader falls back to it for text that its direct path does not take.
 */
#include "core/GenerationJob.h"

#include "core/IsoDateTime.h"
#include "core/JsonFields.h"

#include <QFileInfo>
#include <QLocale>
#include <QUuid>

namespace sculptory::core {

namespace {

QString drawID(const QDateTime& date)
{
    // Gregorian calendar and Western digits whatever the user's locale.
    const QString stamp = QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    // The first four characters lie before a UUID's first hyphen and its version digit, so all
    // four are random hexadecimal digits.
    const QString random = QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toLower();
    return QStringLiteral("job-") + stamp + QLatin1Char('-') + random;
}

void putOptional(nlohmann::json& json, const char* key, const std::optional<QString>& value)
{
    if (value)
        json[key] = toStd(*value);
}

} // namespace

QString GenerationJob::makeID(const QDateTime& date, const std::function<bool(const QString&)>& isTaken)
{
    // Four hexadecimal characters give 65,536 ids per second; two runs in one second can
    // collide, so a taken id is drawn again. The bound only guards against a predicate
    // that refuses everything.
    QString id = drawID(date);
    // An empty isTaken tests false, so the first draw stands. Redraws keep the same time stamp and
    // change only the suffix; after 4096 of them the last id is returned even if it is taken.
    for (int attempt = 0; isTaken && isTaken(id) && attempt < 4096; ++attempt)
        id = drawID(date);
    return id;
}

std::optional<QString> GenerationJob::displayModelURL() const
{
    // The pointers refer to the optional fields: the first dereference asks whether a path is set,
    // the second yields it. A path whose file is gone falls through to the next.
    for (const auto* candidate : {&optimizedModelPath, &usdzPath, &glbPath}) {
        if (*candidate && QFileInfo::exists(**candidate))
            return **candidate;
    }
    return std::nullopt;
}

bool GenerationJob::hasVertexColours() const
{
    // Photo Scan colours the surface it fits from the photos' points, one colour a vertex.
    return generatorID == QStringLiteral("apple-object-capture") && !imported.value_or(false);
}

nlohmann::json GenerationJob::toJson() const
{
    nlohmann::json json = {
        {"id", toStd(id)},
        {"name", toStd(name)},
        {"createdAt", toStd(formatIsoDateTime(createdAt))},
        {"preset", toStd(toRaw(preset))},
        {"seed", seed},
        {"status", toStd(toRaw(status))},
        {"backendID", toStd(backendID)},
        {"jobFolderPath", toStd(jobFolderPath)},
    };
    if (runtimeSeconds)
        json["runtimeSeconds"] = *runtimeSeconds;
    putOptional(json, "inputImagePath", inputImagePath);
    putOptional(json, "preparedImagePath", preparedImagePath);
    putOptional(json, "glbPath", glbPath);
    putOptional(json, "usdzPath", usdzPath);
    putOptional(json, "previewImagePath", previewImagePath);
    putOptional(json, "errorMessage", errorMessage);
    if (meshStats)
        json["meshStats"] = meshStats->toJson();
    if (outputMode)
        json["outputMode"] = toStd(toRaw(*outputMode));
    putOptional(json, "optimizedModelPath", optimizedModelPath);
    putOptional(json, "generatorID", generatorID);
    // A stored false is written too, so it stays distinct from an absent value when jobs are
    // compared.
    if (imported)
        json["imported"] = *imported;
    return json;
}

std::optional<GenerationJob> GenerationJob::fromJson(const nlohmann::json& json, SecondFraction fraction)
{
    JsonFieldReader reader(json);
    GenerationJob job;
    job.id = reader.requiredString("id");
    job.name = reader.requiredString("name");
    const QString created = reader.requiredString("createdAt");
    const auto preset = reader.requiredRaw("preset", [](const QString& t) { return generationPresetFromRaw(t); });
    // The bounds are those of a 32-bit unsigned integer, so the cast cannot change an accepted
    // seed.
    job.seed = static_cast<std::uint32_t>(reader.requiredInteger("seed", 0, 4294967295LL));
    const auto status = reader.requiredRaw("status", [](const QString& t) { return jobStatusFromRaw(t); });
    job.backendID = reader.requiredString("backendID");
    job.runtimeSeconds = reader.optionalDouble("runtimeSeconds");
    job.jobFolderPath = reader.requiredString("jobFolderPath");
    job.inputImagePath = reader.optionalString("inputImagePath");
    job.preparedImagePath = reader.optionalString("preparedImagePath");
    job.glbPath = reader.optionalString("glbPath");
    job.usdzPath = reader.optionalString("usdzPath");
    job.previewImagePath = reader.optionalString("previewImagePath");
    job.errorMessage = reader.optionalString("errorMessage");
    // Mesh statistics that are present but do not decode fail the whole record instead of being
    // dropped.
    if (const nlohmann::json* stats = reader.optionalValue("meshStats")) {
        job.meshStats = MeshStats::fromJson(*stats);
        if (!job.meshStats)
            reader.fail();
    }
    job.outputMode = reader.optionalRaw("outputMode", [](const QString& t) { return outputModeFromRaw(t); });
    job.optimizedModelPath = reader.optionalString("optimizedModelPath");
    job.generatorID = reader.optionalString("generatorID");
    job.imported = reader.optionalBool("imported");
    // This must come before preset and status are dereferenced below, since either is empty when
    // its text was missing or unknown.
    if (!reader.ok())
        return std::nullopt;

    const auto createdAt = parseIsoDateTime(created, fraction);
    if (!createdAt)
        return std::nullopt;
    job.createdAt = *createdAt;
    job.preset = *preset;
    job.status = *status;
    return job;
}

} // namespace sculptory::core
