/*
 * Stores the viewer's look as a JSON object under one defaults key and reads it back. encoded()
 * and decoded() convert between the look and bytes, while save() and current() move those bytes to
 * and from the defaults. Reading is all or nothing: missing or unusable data gives a
 * default-constructed look.
 */
#include "render/SavedLook.h"

#include "core/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace sculptory::render {

PreviewMode SavedLook::mode() const
{
    // A material name that matches no mode counts as textured, while the stored text stays as it
    // is.
    return previewModeFromRaw(material).value_or(PreviewMode::textured);
}

std::optional<QByteArray> SavedLook::encoded() const
{
    auto lightingJson = lighting.toJson();
    if (!lightingJson)
        return std::nullopt;
    nlohmann::ordered_json json;
    json["lighting"] = std::move(*lightingJson);
    json["material"] = material.toStdString();
    json["groundShadow"] = groundShadow;
    return QByteArray::fromStdString(json.dump());
}

std::optional<SavedLook> SavedLook::decoded(const QByteArray& bytes)
{
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and so is turned away below.
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto lightingJson = json.find("lighting");
    const auto material = json.find("material");
    const auto groundShadow = json.find("groundShadow");
    if (lightingJson == json.end() || material == json.end() || !material->is_string()
        || groundShadow == json.end() || !groundShadow->is_boolean())
        return std::nullopt;
    auto lighting = ViewerLighting::fromJson(*lightingJson);
    if (!lighting)
        return std::nullopt;
    SavedLook look;
    look.lighting = *lighting;
    look.material = QString::fromStdString(material->get<std::string>());
    look.groundShadow = groundShadow->get<bool>();
    return look;
}

void SavedLook::save(core::UserDefaults& defaults) const
{
    // If the lighting has no JSON form, nothing is written and the previously saved look stays.
    if (const auto bytes = encoded())
        defaults.setValue(QString::fromLatin1(kDefaultsKey), *bytes);
}

void SavedLook::save() const { save(core::UserDefaults::standard()); }

SavedLook SavedLook::current(const core::UserDefaults& defaults)
{
    const auto bytes = defaults.dataValue(QString::fromLatin1(kDefaultsKey));
    if (!bytes)
        return {};
    return decoded(*bytes).value_or(SavedLook{});
}

SavedLook SavedLook::current() { return current(core::UserDefaults::standard()); }

} // namespace sculptory::render
