#pragma once

#include "core/BackendHealth.h"
#include "core/GenerationEnums.h"
#include "core/MemoryMode.h"

#include <QString>

#include <optional>

// The rules behind what the editor says about the selected engine's readiness.
namespace sculptory::app::EngineReadiness {

// A generator's name without its parenthesised note: "TripoSR (Fast draft)" gives
// "TripoSR"; a name without "(" is used whole.
QString shortName(const QString& generatorName);

// The readiness of a generator of `kind`: the backend's own check decides only for TRELLIS.2
// (and only while it does not report the engine missing); every other engine is ready
// exactly when it is fully installed. `blocker`, when given, is why it cannot become ready
// by installing ("Not available on Linux yet", a missing source, a failed check) and is
// said instead of the hint to install it.
core::BackendHealth forGenerator(core::EngineKind kind, bool fullyInstalled, const core::BackendHealth& runtimeHealth,
                                 const QString& shortName, const std::optional<QString>& blocker = std::nullopt);

// The memory mode a stored text selects: the two exact texts "efficiency" and
// "performance" select theirs, anything else is balanced.
core::MemoryMode memoryMode(const QString& raw);

} // namespace sculptory::app::EngineReadiness
