#pragma once

#include "core/BackendHealth.h"
#include "core/GenerationEnums.h"
#include "core/MemoryMode.h"

#include <QString>

// The rules behind what the editor says about the selected engine's readiness.
namespace sculptory::app::EngineReadiness {

// A generator's name without its parenthesised note: "TripoSR (Fast draft)" gives
// "TripoSR"; a name without "(" is used whole.
QString shortName(const QString& generatorName);

// The readiness of a generator of `kind`: the backend's own check decides only for TRELLIS.2
// (and only while it does not report the engine missing); every other engine is ready
// exactly when it is fully installed.
core::BackendHealth forGenerator(core::EngineKind kind, bool fullyInstalled, const core::BackendHealth& runtimeHealth,
                                 const QString& shortName);

// The memory mode a stored text selects: the two exact texts "efficiency" and
// "performance" select theirs, anything else is balanced.
core::MemoryMode memoryMode(const QString& raw);

} // namespace sculptory::app::EngineReadiness
