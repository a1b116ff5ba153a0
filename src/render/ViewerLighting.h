#pragma once

#include "render/ViewerBackground.h"
#include "render/ViewerEnvironment.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace sculptory::render {

// The lighting and camera part of a look. The fields are stored, encoded and applied as
// they are, never clamped. Their order is the order of the JSON keys.
struct ViewerLighting {
    ViewerEnvironment environment = ViewerEnvironment::studio;
    double azimuthDegrees = 315;   // key light's turn about the vertical axis
    double elevationDegrees = 40;  // key light's height above the horizon
    double intensity = 800;        // key light, in light intensity units (see LightUnits.h)
    double exposure = 0;           // stops; lights and environment scale by 2^exposure
    double warmth = 6500;          // key light colour temperature, kelvins
    double fill = 1.0;             // factor on the ambient fill light
    double shadowSoftness = 0.4;   // 0 to 1, blur of the ground shadow
    double shadowDarkness = 0.32;  // 0 to 1, opacity of the ground shadow
    ViewerBackground background = ViewerBackground::automatic;
    double lens = 50;              // focal length in millimetres on a 24 mm sensor
    bool orthographic = false;
    double environmentStrength = 1.0;
    bool environmentAsBackground = false;
    bool blurBackground = false;
    double textureBrightness = 1.0; // factor on the base colour in the textured mode
    bool wireframeOnTop = false;
    bool groundGrid = false;
    double spinSeconds = 8.0;       // seconds per turn of the preview spin

    // Field by field; doubles compare numerically, so a NaN makes two values unequal.
    bool operator==(const ViewerLighting&) const = default;

    // All 19 keys in field order. Numbers that JSON cannot hold (NaN, infinities) make the
    // encoding fail.
    std::optional<nlohmann::ordered_json> toJson() const;

    // Every key is optional (missing or null takes the default) and unknown keys are
    // ignored; a key of the wrong JSON kind, or an environment or background name that is no
    // raw value, fails the whole decode.
    static std::optional<ViewerLighting> fromJson(const nlohmann::json& json);
};

} // namespace sculptory::render
