/*
 * Converts a draft record to a JSON object and back. Writing turns strings and dates into JSON
 * text and keeps the flags as JSON booleans; reading checks the presence and type of each key
 * before it builds a record. Reading is all or nothing: one bad value yields no record instead of
 * one filled in with defaults. The two functions agree on the key names only by spelling, so a key
 * changed in one must change in the other.
 */
#include "generation/DraftRecord.h"

#include "core/IsoDateTime.h"

#include <nlohmann/json.hpp>

namespace sculptory::generation {


nlohmann::json DraftRecord::toJson() const
{
    // Made as an array from the start, so a draft without extra views writes [] and not null,
    // which fromJson would turn down.
    nlohmann::json views = nlohmann::json::array();
    for (bool prepared : viewsHavePrepared)
        views.push_back(prepared);
    return {{"id", id.toStdString()},
            {"name", name.toStdString()},
            {"createdAt", core::formatIsoDateTime(createdAt).toStdString()},
            {"updatedAt", core::formatIsoDateTime(updatedAt).toStdString()},
            {"presetRaw", presetRaw.toStdString()},
            {"useFixedSeed", useFixedSeed},
            {"seedText", seedText.toStdString()},
            {"hasPrepared", hasPrepared},
            {"viewsHavePrepared", std::move(views)}};
}

std::optional<DraftRecord> DraftRecord::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // A missing key and a value of another type look the same to the caller: both give no value.
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    auto flag = [&](const char* key) -> std::optional<bool> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    };
    const auto id = text("id");
    const auto name = text("name");
    const auto created = text("createdAt");
    const auto updated = text("updatedAt");
    const auto preset = text("presetRaw");
    const auto fixedSeed = flag("useFixedSeed");
    const auto seed = text("seedText");
    const auto prepared = flag("hasPrepared");
    const auto views = json.find("viewsHavePrepared");
    if (!id || !name || !created || !updated || !preset || !fixedSeed || !seed || !prepared || views == json.end()
        || !views->is_array())
        return std::nullopt;
    const auto createdAt = core::parseIsoDateTime(*created);
    const auto updatedAt = core::parseIsoDateTime(*updated);
    if (!createdAt || !updatedAt)
        return std::nullopt;
    DraftRecord record{*id, *name, *createdAt, *updatedAt, *preset, *fixedSeed, *seed, *prepared, {}};
    // One entry that is not a boolean drops the whole record; skipping it would shift the later
    // flags onto the wrong views.
    for (const auto& view : *views) {
        if (!view.is_boolean())
            return std::nullopt;
        record.viewsHavePrepared << view.get<bool>();
    }
    return record;
}

} // namespace sculptory::generation
