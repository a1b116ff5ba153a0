#pragma once

#include "core/OutputMode.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::mesh {

// Where a lighter copy of a model will be used: websites and applications, AR as USDZ, or
// a high-quality archive. The raw value names the preset in settings and requests; the
// metadata name is the preset's name on disk (its default version folder and the `preset`
// of the optimization.json it writes).
enum class OptimizePreset { webApp, arUSDZ, highQuality };

// How hard an optimisation cuts. The raw value is the `quality` the optimiser records.
enum class OptimizeStrength { safe, balanced, aggressive };

inline constexpr std::array kAllOptimizePresets{OptimizePreset::webApp, OptimizePreset::arUSDZ,
                                                OptimizePreset::highQuality};
inline constexpr std::array kAllOptimizeStrengths{OptimizeStrength::safe, OptimizeStrength::balanced,
                                                  OptimizeStrength::aggressive};

QString toRaw(OptimizePreset preset);
std::optional<OptimizePreset> optimizePresetFromRaw(QStringView raw);
QString toRaw(OptimizeStrength strength);
std::optional<OptimizeStrength> optimizeStrengthFromRaw(QStringView raw);

// "web_app", "ar_usdz" or "high_quality".
QString metadataName(OptimizePreset preset);

// What a preset and a strength ask for.
struct OptimizePlan {
    float keepRatio = 1.0f;         // share of the triangles to keep; 1 keeps all
    std::optional<int> textureCap;  // largest texture side in pixels; absent leaves textures alone

    friend bool operator==(const OptimizePlan&, const OptimizePlan&) = default;
};

// The web and AR presets keep 0.8, 0.5 or 0.25 of the triangles by strength and cap textures
// at their base side (2048 and 1024), halved when aggressive. The high-quality preset keeps
// 0.95 and every texture whatever the strength.
OptimizePlan plan(OptimizePreset preset, OptimizeStrength strength);

// The optimisation a finished generation gets by its output mode: none for the full model
// (or a job without a mode), the aggressive web copy for games, the balanced AR copy for
// AR and the web.
struct AutomaticOptimization {
    OptimizePreset preset;
    OptimizeStrength strength;
};
std::optional<AutomaticOptimization> automaticOptimization(std::optional<core::OutputMode> mode);

} // namespace sculptory::mesh
