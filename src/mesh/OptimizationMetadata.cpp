/*
 * Turns the record of one model version into JSON bytes and back. Writing goes from the fields
 * through a JSON object to indented text, which is handed over as one finished block; reading runs
 * the same path in reverse. Each reading stage returns nothing on failure, so a caller gets a
 * complete record or none, never a partly filled one.
 */
#include "mesh/OptimizationMetadata.h"

#include "core/AtomicFile.h"
#include "core/IsoDateTime.h"
#include "core/JsonFields.h"

#include <QFile>

namespace sculptory::mesh {

namespace {

using core::fromStd;
using core::toStd;

nlohmann::json stringArray(const QStringList& list)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null, which
    // readStringArray would reject.
    nlohmann::json array = nlohmann::json::array();
    for (const QString& item : list)
        array.push_back(toStd(item));
    return array;
}

// Failure is reported twice: through the reader, which gathers the errors of the whole record, and
// through the empty return value. An empty array is valid and gives an empty list.
std::optional<QStringList> readStringArray(core::JsonFieldReader& reader, const char* key)
{
    const nlohmann::json* value = reader.requiredValue(key);
    if (!value || !value->is_array()) {
        reader.fail();
        return std::nullopt;
    }
    QStringList list;
    for (const nlohmann::json& item : *value) {
        // The type is checked first because get<std::string>() throws on any other kind. One bad
        // entry rejects the whole list, so no entry is silently lost.
        if (!item.is_string()) {
            reader.fail();
            return std::nullopt;
        }
        list.append(fromStd(item.get<std::string>()));
    }
    return list;
}

} // namespace

QString OptimizationMetadata::timestamp(const QDateTime& date) { return core::formatIsoDateTime(date); }

nlohmann::json OptimizationMetadata::toJson() const
{
    // nlohmann's objects keep their keys sorted, which is the order the file promises.
    return nlohmann::json{
        {"source_model", toStd(source_model)},
        {"created_at", toStd(created_at)},
        {"preset", toStd(preset)},
        {"quality", toStd(quality)},
        {"texture_size", texture_size},
        {"preserve_silhouette", preserve_silhouette},
        {"original_file_size_bytes", original_file_size_bytes},
        {"optimized_file_size_bytes", optimized_file_size_bytes},
        {"original_polygon_count", original_polygon_count},
        {"optimized_polygon_count", optimized_polygon_count},
        {"tools_used", stringArray(tools_used)},
        {"warnings", stringArray(warnings)},
    };
}

std::optional<OptimizationMetadata> OptimizationMetadata::fromJson(const nlohmann::json& json)
{
    // The reader collects failures while the fields are filled in, so a single check after the
    // last one covers them all.
    core::JsonFieldReader reader(json);
    OptimizationMetadata record;
    record.source_model = reader.requiredString("source_model");
    record.created_at = reader.requiredString("created_at");
    record.preset = reader.requiredString("preset");
    record.quality = reader.requiredString("quality");
    record.texture_size = reader.requiredInteger("texture_size");
    record.preserve_silhouette = reader.requiredBool("preserve_silhouette");
    record.original_file_size_bytes = reader.requiredInteger("original_file_size_bytes");
    record.optimized_file_size_bytes = reader.requiredInteger("optimized_file_size_bytes");
    record.original_polygon_count = reader.requiredInteger("original_polygon_count");
    record.optimized_polygon_count = reader.requiredInteger("optimized_polygon_count");
    auto tools = readStringArray(reader, "tools_used");
    auto warnings = readStringArray(reader, "warnings");
    // This must come before the two lists are dereferenced below, as either may be empty.
    if (!reader.ok() || !tools || !warnings)
        return std::nullopt;
    record.tools_used = std::move(*tools);
    record.warnings = std::move(*warnings);
    return record;
}

QByteArray OptimizationMetadata::encoded() const
{
    return QByteArray::fromStdString(toJson().dump(2));
}

std::optional<OptimizationMetadata> OptimizationMetadata::decode(const QByteArray& bytes)
{
    // The last argument turns exceptions off: malformed or empty input gives a discarded value,
    // which is tested next, instead of throwing.
    const nlohmann::json json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return fromJson(json);
}

std::optional<OptimizationMetadata> OptimizationMetadata::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(file.readAll());
}

bool OptimizationMetadata::write(const QString& path, QString* errorText) const
{
    return core::AtomicFile::write(path, encoded(), errorText);
}

} // namespace sculptory::mesh
