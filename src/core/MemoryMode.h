#pragma once

#include "core/RawValue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::core {

// How much memory an engine may reserve: little, a balanced share, or as much as it likes.
// Stored in the preferences as its raw value and handed to the backends with each run.
enum class MemoryMode { efficiency, balanced, performance };

inline constexpr std::array kAllMemoryModes{MemoryMode::efficiency, MemoryMode::balanced, MemoryMode::performance};

inline constexpr RawValueTable<MemoryMode, 3> kMemoryModeRaw{{
    {MemoryMode::efficiency, "efficiency"},
    {MemoryMode::balanced, "balanced"},
    {MemoryMode::performance, "performance"},
}};

inline QString toRaw(MemoryMode mode) { return rawValueOf(kMemoryModeRaw, mode); }
inline std::optional<MemoryMode> memoryModeFromRaw(QStringView raw) { return caseForRawValue(kMemoryModeRaw, raw); }

} // namespace sculptory::core
