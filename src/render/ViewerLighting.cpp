/*
 * Converts a look's lighting to JSON and back. Encoding checks the numbers before it writes a key;
 * decoding starts from a default value and passes each field through one reader, which remembers a
 * failure until the end. The key strings of the two directions must stay equal, since a misspelt
 * key would decode as absent and quietly give the default.
 */
#include "render/ViewerLighting.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sculptory::render {

namespace {

// Reads one optional field: absent or null keeps the default, the wrong kind fails.
class LightingReader {
public:
    // Only a reference is kept, so the JSON object must outlive the reader.
    explicit LightingReader(const nlohmann::json& object) : m_object(object) {}

    // Turns false at the first bad field and stays so; later good fields do not reset it.
    bool ok() const { return m_ok; }

    void read(const char* key, double& field)
    {
        if (const auto* value = present(key)) {
            // Integers count as numbers too, so 40 and 40.0 read alike, while the string "40"
            // fails.
            if (value->is_number())
                field = value->get<double>();
            else
                m_ok = false;
        }
    }

    void read(const char* key, bool& field)
    {
        // Only true and false pass; 0 and 1 are numbers in JSON and fail.
        if (const auto* value = present(key)) {
            if (value->is_boolean())
                field = value->get<bool>();
            else
                m_ok = false;
        }
    }

    // `fromRaw` returns an empty optional for an unknown name, so that case and a value that is
    // not a string end in the same failure, with the field left as it was.
    template <typename E, typename FromRaw>
    void readRaw(const char* key, E& field, FromRaw fromRaw)
    {
        if (const auto* value = present(key)) {
            const auto parsed = value->is_string()
                ? fromRaw(QString::fromStdString(value->get<std::string>()))
                : std::nullopt;
            if (parsed)
                field = *parsed;
            else
                m_ok = false;
        }
    }

private:
    // Folds absent and null into one null pointer, which is how the readers leave a default in
    // place without failing.
    const nlohmann::json* present(const char* key) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || found->is_null())
            return nullptr;
        return &*found;
    }

    const nlohmann::json& m_object;
    bool m_ok = true;
};

} // namespace

std::optional<nlohmann::ordered_json> ViewerLighting::toJson() const
{
    // The JSON library writes NaN and infinities as null, which `fromJson` would take as a missing
    // key and replace by the default. A new double field belongs in this list too.
    for (double number : {azimuthDegrees, elevationDegrees, intensity, exposure, warmth, fill,
                          shadowSoftness, shadowDarkness, lens, environmentStrength,
                          textureBrightness, spinSeconds}) {
        if (!std::isfinite(number))
            return std::nullopt;
    }
    // An ordered object keeps insertion order, so the order of these statements is the order of
    // the keys.
    nlohmann::ordered_json json;
    json["environment"] = toRaw(environment).toStdString();
    json["azimuthDegrees"] = azimuthDegrees;
    json["elevationDegrees"] = elevationDegrees;
    json["intensity"] = intensity;
    json["exposure"] = exposure;
    json["warmth"] = warmth;
    json["fill"] = fill;
    json["shadowSoftness"] = shadowSoftness;
    json["shadowDarkness"] = shadowDarkness;
    json["background"] = toRaw(background).toStdString();
    json["lens"] = lens;
    json["orthographic"] = orthographic;
    json["environmentStrength"] = environmentStrength;
    json["environmentAsBackground"] = environmentAsBackground;
    json["blurBackground"] = blurBackground;
    json["textureBrightness"] = textureBrightness;
    json["wireframeOnTop"] = wireframeOnTop;
    json["groundGrid"] = groundGrid;
    json["spinSeconds"] = spinSeconds;
    return json;
}

std::optional<ViewerLighting> ViewerLighting::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    ViewerLighting lighting;
    LightingReader reader(json);
    reader.readRaw("environment", lighting.environment, viewerEnvironmentFromRaw);
    reader.read("azimuthDegrees", lighting.azimuthDegrees);
    reader.read("elevationDegrees", lighting.elevationDegrees);
    reader.read("intensity", lighting.intensity);
    reader.read("exposure", lighting.exposure);
    reader.read("warmth", lighting.warmth);
    reader.read("fill", lighting.fill);
    reader.read("shadowSoftness", lighting.shadowSoftness);
    reader.read("shadowDarkness", lighting.shadowDarkness);
    reader.readRaw("background", lighting.background, viewerBackgroundFromRaw);
    reader.read("lens", lighting.lens);
    reader.read("orthographic", lighting.orthographic);
    reader.read("environmentStrength", lighting.environmentStrength);
    reader.read("environmentAsBackground", lighting.environmentAsBackground);
    reader.read("blurBackground", lighting.blurBackground);
    reader.read("textureBrightness", lighting.textureBrightness);
    reader.read("wireframeOnTop", lighting.wireframeOnTop);
    reader.read("groundGrid", lighting.groundGrid);
    reader.read("spinSeconds", lighting.spinSeconds);
    // One check covers all the reads above, and a partly filled value is dropped: a lens of null
    // gives 50, a lens of "50" gives nothing.
    if (!reader.ok())
        return std::nullopt;
    return lighting;
}

} // namespace sculptory::render
