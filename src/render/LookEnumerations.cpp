/*
 * Holds the fixed values behind the viewer's look choices: the text form of each mode, environment
 * and background, and the sky, light and colour numbers that go with them. The text tables serve
 * both directions, so toRaw and the matching FromRaw function read the same rows. The rest are
 * plain lookups by case that keep no state.
 */
#include "render/PreviewMode.h"
#include "render/ViewerBackground.h"
#include "render/ViewerEnvironment.h"

#include "core/RawValue.h"

namespace sculptory::render {

namespace {

using core::RawValueTable;

// The text can differ from the case's name, as "Wire" does for wireframe, so renaming a case
// leaves its text alone. A new case needs a row here and a larger count in the type.
constexpr RawValueTable<PreviewMode, 9> kPreviewModeRaw{{
    {PreviewMode::textured, "Textured"},
    {PreviewMode::wireframe, "Wire"},
    {PreviewMode::clay, "Clay"},
    {PreviewMode::glass, "Glass"},
    {PreviewMode::mirror, "Mirror"},
    {PreviewMode::gold, "Gold"},
    {PreviewMode::normals, "Normals"},
    {PreviewMode::xray, "X-Ray"},
    {PreviewMode::toon, "Toon"},
}};

constexpr RawValueTable<ViewerEnvironment, 8> kEnvironmentRaw{{
    {ViewerEnvironment::studio, "Studio"},
    {ViewerEnvironment::warm, "Warm"},
    {ViewerEnvironment::cool, "Cool"},
    {ViewerEnvironment::day, "Day"},
    {ViewerEnvironment::city, "City"},
    {ViewerEnvironment::outdoor, "Outdoor"},
    {ViewerEnvironment::sunset, "Sunset"},
    {ViewerEnvironment::night, "Night"},
}};

constexpr RawValueTable<ViewerBackground, 6> kBackgroundRaw{{
    {ViewerBackground::automatic, "auto"},
    {ViewerBackground::white, "white"},
    {ViewerBackground::light, "light"},
    {ViewerBackground::grey, "grey"},
    {ViewerBackground::dark, "dark"},
    {ViewerBackground::black, "black"},
}};

} // namespace

QString toRaw(PreviewMode mode) { return core::rawValueOf(kPreviewModeRaw, mode); }
std::optional<PreviewMode> previewModeFromRaw(QStringView raw)
{
    return core::caseForRawValue(kPreviewModeRaw, raw);
}

QString toRaw(ViewerEnvironment environment) { return core::rawValueOf(kEnvironmentRaw, environment); }
std::optional<ViewerEnvironment> viewerEnvironmentFromRaw(QStringView raw)
{
    return core::caseForRawValue(kEnvironmentRaw, raw);
}

SkyParameters skyParameters(ViewerEnvironment environment)
{
    // The numbers fill SkyParameters by position, so their order must follow that type. For warm
    // and cool they are only part of the look, since EnvironmentImages also white-balances those
    // two skies.
    switch (environment) {
    case ViewerEnvironment::studio: return {0.1, 0.9, 0.1, 4.0};
    case ViewerEnvironment::warm: return {0.35, 0.5, 0.55, 2.2};
    case ViewerEnvironment::cool: return {0.15, 0.85, 0.2, 2.6};
    case ViewerEnvironment::day: return {0.28, 0.75, 0.35, 0.6};
    case ViewerEnvironment::city: return {0.45, 0.55, 0.3, 0.9};
    case ViewerEnvironment::outdoor: return {0.3, 0.65, 0.4, 1.4};
    case ViewerEnvironment::sunset: return {0.6, 0.12, 0.75, 0.3};
    case ViewerEnvironment::night: return {0.9, -0.3, 0.1, 0.1};
    }
    return {};
}

SkyParameters studioSkyParameters() { return skyParameters(ViewerEnvironment::studio); }

double environmentLightFactor(ViewerEnvironment environment)
{
    return environment == ViewerEnvironment::night ? 0.5 : 1.0;
}

double fillBaseIntensity(ViewerEnvironment environment)
{
    // On the scale of LightUnits.h, where 1000 is radiance 1, these are 0.06 at night and 0.15
    // elsewhere.
    return environment == ViewerEnvironment::night ? 60.0 : 150.0;
}

QString toRaw(ViewerBackground background) { return core::rawValueOf(kBackgroundRaw, background); }
std::optional<ViewerBackground> viewerBackgroundFromRaw(QStringView raw)
{
    return core::caseForRawValue(kBackgroundRaw, raw);
}

std::optional<QColor> color(ViewerBackground background)
{
    switch (background) {
    // Automatic has no colour of its own, so callers must handle the empty result. LookMaterial
    // counts a missing background as neither dark nor light.
    case ViewerBackground::automatic: return std::nullopt;
    case ViewerBackground::white: return QColor::fromRgbF(1.0f, 1.0f, 1.0f);
    case ViewerBackground::light: return QColor::fromRgbF(0.9f, 0.9f, 0.9f);
    case ViewerBackground::grey: return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    case ViewerBackground::dark: return QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    case ViewerBackground::black: return QColor::fromRgbF(0.0f, 0.0f, 0.0f);
    }
    return std::nullopt;
}

} // namespace sculptory::render
