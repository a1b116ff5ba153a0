#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::render {

// The procedural skies that light a model (and may stand behind it).
enum class ViewerEnvironment { studio, warm, cool, day, city, outdoor, sunset, night };

inline constexpr std::array kAllViewerEnvironments{
    ViewerEnvironment::studio, ViewerEnvironment::warm,    ViewerEnvironment::cool,
    ViewerEnvironment::day,    ViewerEnvironment::city,    ViewerEnvironment::outdoor,
    ViewerEnvironment::sunset, ViewerEnvironment::night,
};

QString toRaw(ViewerEnvironment environment); // "Studio", "Warm", ...
std::optional<ViewerEnvironment> viewerEnvironmentFromRaw(QStringView raw);

// The four numbers that describe a procedural sky. Turbidity and upper-atmosphere
// scattering run from 0 to 1; the sun elevation is a fraction of a right angle above the
// horizon (negative below it); the ground albedo scales the light the ground reflects and
// may exceed 1 for a bright studio floor.
struct SkyParameters {
    double turbidity = 0;
    double sunElevation = 0;
    double upperAtmosphereScattering = 0;
    double groundAlbedo = 0;

    bool operator==(const SkyParameters&) const = default;
};

SkyParameters skyParameters(ViewerEnvironment environment);

// The neutral studio sky of offscreen pictures; the same numbers as the `studio` environment.
SkyParameters studioSkyParameters();

// Night dims the environment's light to half and the fill light's base from 150 to 60.
double environmentLightFactor(ViewerEnvironment environment);
double fillBaseIntensity(ViewerEnvironment environment);

} // namespace sculptory::render
