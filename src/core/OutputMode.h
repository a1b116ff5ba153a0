#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::core {

// The output mode chosen for a run: the full model, a lighter game-ready copy, or a copy
// sized for AR and the web.
enum class OutputMode { full, game, arWeb };

inline constexpr std::array kAllOutputModes{OutputMode::full, OutputMode::game, OutputMode::arWeb};

QString toRaw(OutputMode mode);
std::optional<OutputMode> outputModeFromRaw(QStringView raw);

} // namespace sculptory::core
