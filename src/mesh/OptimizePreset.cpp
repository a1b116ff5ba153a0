/*
 * Maps the optimisation presets and strengths to their text names and back, and turns a choice of
 * the two into concrete limits for triangles and texture size. The finished generation's output
 * mode selects such a pair, or none, and plan() then gives the numbers for it.
 */
#include "mesh/OptimizePreset.h"

#include "core/RawValue.h"

namespace sculptory::mesh {

namespace {

constexpr core::RawValueTable<OptimizePreset, 3> kPresetRaw{{
    {OptimizePreset::webApp, "webApp"},
    {OptimizePreset::arUSDZ, "arUSDZ"},
    {OptimizePreset::highQuality, "highQuality"},
}};

// Used only from preset to name; optimizePresetFromRaw searches kPresetRaw, so "web_app" is not
// found there.
constexpr core::RawValueTable<OptimizePreset, 3> kPresetMetadataName{{
    {OptimizePreset::webApp, "web_app"},
    {OptimizePreset::arUSDZ, "ar_usdz"},
    {OptimizePreset::highQuality, "high_quality"},
}};

constexpr core::RawValueTable<OptimizeStrength, 3> kStrengthRaw{{
    {OptimizeStrength::safe, "safe"},
    {OptimizeStrength::balanced, "balanced"},
    {OptimizeStrength::aggressive, "aggressive"},
}};

} // namespace

QString toRaw(OptimizePreset preset) { return core::rawValueOf(kPresetRaw, preset); }
std::optional<OptimizePreset> optimizePresetFromRaw(QStringView raw) { return core::caseForRawValue(kPresetRaw, raw); }
QString toRaw(OptimizeStrength strength) { return core::rawValueOf(kStrengthRaw, strength); }
std::optional<OptimizeStrength> optimizeStrengthFromRaw(QStringView raw)
{
    return core::caseForRawValue(kStrengthRaw, raw);
}
QString metadataName(OptimizePreset preset) { return core::rawValueOf(kPresetMetadataName, preset); }

OptimizePlan plan(OptimizePreset preset, OptimizeStrength strength)
{
    // Returns before the strength is looked at, so it has no effect here.
    if (preset == OptimizePreset::highQuality)
        return {0.95f, std::nullopt};
    const float keep = strength == OptimizeStrength::safe ? 0.8f : strength == OptimizeStrength::balanced ? 0.5f : 0.25f;
    const int baseSide = preset == OptimizePreset::webApp ? 2048 : 1024;
    // Aggressive halves the cap as well as the triangles kept: webApp gives 0.25 and 1024, arUSDZ
    // gives 0.25 and 512.
    return {keep, strength == OptimizeStrength::aggressive ? baseSide / 2 : baseSide};
}

std::optional<AutomaticOptimization> automaticOptimization(std::optional<core::OutputMode> mode)
{
    if (!mode)
        return std::nullopt;
    switch (*mode) {
    case core::OutputMode::full: return std::nullopt;
    // Through plan() this pair keeps 0.25 of the triangles with textures up to 1024; the arWeb
    // pair keeps 0.5 with the same cap.
    case core::OutputMode::game: return AutomaticOptimization{OptimizePreset::webApp, OptimizeStrength::aggressive};
    case core::OutputMode::arWeb: return AutomaticOptimization{OptimizePreset::arUSDZ, OptimizeStrength::balanced};
    }
    return std::nullopt;
}

} // namespace sculptory::mesh
