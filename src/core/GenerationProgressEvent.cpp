/*
 * Turns progress events into single lines of JSON and back. Writing goes from jsonLine through
 * LineWriter, which builds a JSON object for whichever alternative the payload holds, to a compact
 * dump with its slashes escaped. Reading parses the line and hands the object to eventFrom, which
 * picks the alternative by the "type" string and fills its fields through the lenient readers.
 * Keys and type strings are spelled out separately on the two sides, so a change to one needs the
 * same change to the other. A trip out and back keeps a duration only to a tenth of a second.
 */
#include "core/GenerationProgressEvent.h"

#include "core/JsonFields.h"

#include <cmath>

namespace sculptory::core {

namespace {

using json = nlohmann::json;
using Event = GenerationProgressEvent;

// Halves go away from zero: 0.05 → 0.1, -0.05 → -0.1, 0.04 → 0.
double roundedToTenths(double seconds) { return std::round(seconds * 10.0) / 10.0; }

// 83.96 rounds to 84.0 and becomes the integer 84, while 12.34 becomes 12.3. The size limit keeps
// the cast within the range of int64, outside which it would be undefined.
json durationValue(double seconds)
{
    const double rounded = roundedToTenths(seconds);
    // Whole values are written as integers ("84", not "84.0"), and -0 as 0.
    if (std::isfinite(rounded) && std::trunc(rounded) == rounded && std::fabs(rounded) < 1e15)
        return static_cast<std::int64_t>(rounded);
    // NaN and infinity also end up here. nlohmann writes them as null, which numberValue reads
    // back as 0.
    return rounded;
}

// The visitor for std::visit in jsonLine. It needs an overload for every alternative of Payload,
// or the visit does not compile.
struct LineWriter {
    json operator()(const Event::JobStarted& e) const
    {
        return {{"type", "job_started"}, {"job_id", toStd(e.jobID)}};
    }
    json operator()(const Event::StageStarted& e) const
    {
        return {{"type", "stage_started"}, {"stage", toStd(toRaw(e.stage))}, {"message", toStd(e.message)}};
    }
    json operator()(const Event::Progress& e) const
    {
        return {{"type", "progress"},
                {"stage", toStd(toRaw(e.stage))},
                {"percent", e.percent},
                {"stage_percent", e.stagePercent},
                {"message", toStd(e.message)}};
    }
    json operator()(const Event::Artifact& e) const
    {
        return {{"type", "artifact"}, {"kind", toStd(toRaw(e.kind))}, {"path", toStd(e.path)}};
    }
    json operator()(const Event::Log& e) const { return {{"type", "log"}, {"message", toStd(e.message)}}; }
    json operator()(const Event::JobFinished& e) const
    {
        return {{"type", "job_finished"}, {"duration_seconds", durationValue(e.durationSeconds)}};
    }
    json operator()(const Event::Error& e) const
    {
        return {{"type", "error"}, {"message", toStd(e.message)}, {"recoverable", e.recoverable}};
    }
    json operator()(const Event::JobCancelled&) const { return {{"type", "job_cancelled"}}; }
};

// Lenient field reads: a value of the wrong kind counts as missing.
std::optional<QString> textValue(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

std::int64_t wholeValue(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    return jsonWholeNumber(*it).value_or(0);
}

double numberValue(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->get<double>();
}

bool flagValue(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // 1 and 1.0 count as true. Any other number, such as 2 or 0.5, counts as false.
    if (it->is_number())
        return it->get<double>() == 1.0; // 1 and 0 stand for true and false
    return false;
}

// Only a missing or unknown "type", or a stage_started or artifact line whose stage or kind is not
// recognised, makes an object no event. Other gaps are filled with defaults.
std::optional<Event> eventFrom(const json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto type = textValue(object, "type");
    if (!type)
        return std::nullopt;

    if (*type == QLatin1String("job_started"))
        return Event::JobStarted{textValue(object, "job_id").value_or(QString())};
    if (*type == QLatin1String("stage_started")) {
        const auto raw = textValue(object, "stage");
        const auto stage = raw ? generationStageFromRaw(*raw) : std::nullopt;
        if (!stage)
            return std::nullopt;
        // The stage's title stands in only when the message is missing or not a string. An empty
        // message stays empty.
        return Event::StageStarted{*stage, textValue(object, "message").value_or(title(*stage))};
    }
    if (*type == QLatin1String("progress")) {
        const auto raw = textValue(object, "stage");
        const auto stage = raw ? generationStageFromRaw(*raw) : std::nullopt;
        // Unlike stage_started, a progress line with an unknown stage is kept, so its percentages
        // still arrive. The caller cannot tell the substituted stage from one the line really
        // named.
        return Event::Progress{stage.value_or(GenerationStage::generatingStructure), wholeValue(object, "percent"),
                               wholeValue(object, "stage_percent"), textValue(object, "message").value_or(QString())};
    }
    if (*type == QLatin1String("artifact")) {
        const auto raw = textValue(object, "kind");
        const auto kind = raw ? artifactKindFromRaw(*raw) : std::nullopt;
        if (!kind)
            return std::nullopt;
        return Event::Artifact{*kind, textValue(object, "path").value_or(QString())};
    }
    if (*type == QLatin1String("log"))
        return Event::Log{textValue(object, "message").value_or(QString())};
    if (*type == QLatin1String("job_finished"))
        return Event::JobFinished{numberValue(object, "duration_seconds")};
    if (*type == QLatin1String("error"))
        return Event::Error{textValue(object, "message").value_or(QStringLiteral("Unknown backend error")),
                            flagValue(object, "recoverable")};
    if (*type == QLatin1String("job_cancelled"))
        return Event::JobCancelled{};
    return std::nullopt;
}

} // namespace

QString GenerationProgressEvent::jsonLine() const
{
    // The strict handler makes dump throw on a string that is not valid UTF-8, instead of
    // replacing the bad bytes.
    try {
        // nlohmann keeps object keys in a std::map, so they come out in byte order, which for
        // UTF-8 is code-point order. Slashes occur only inside strings in compact JSON, so
        // escaping every one of them afterwards is safe.
        const std::string compact = std::visit(LineWriter{}, payload).dump(-1, ' ', false, json::error_handler_t::strict);
        std::string line;
        line.reserve(compact.size() + 8);
        for (const char c : compact) {
            if (c == '/')
                line += "\\/";
            else
                line += c;
        }
        return QString::fromStdString(line);
    } catch (const json::exception&) {
        // Still valid JSON, but without a "type", so fromJsonLine reads it back as no event.
        return QStringLiteral("{}");
    }
}

std::optional<GenerationProgressEvent> GenerationProgressEvent::fromJsonLine(const std::string& utf8Line)
{
    // With exceptions off, a syntax error gives a discarded value, tested below. An empty line
    // ends the same way.
    const json object = json::parse(utf8Line, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded())
        return std::nullopt;
    return eventFrom(object);
}

std::optional<GenerationProgressEvent> GenerationProgressEvent::fromJsonLine(QStringView line)
{
    return fromJsonLine(line.toUtf8().toStdString());
}

} // namespace sculptory::core
