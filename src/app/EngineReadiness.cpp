/*
 * Turns install state, the backend's own check and an optional blocker into the one health value
 * and sentence shown for an engine. The functions keep no state.
 */
#include "app/EngineReadiness.h"

namespace sculptory::app::EngineReadiness {

using State = core::BackendHealth::State;

QString shortName(const QString& generatorName)
{
    const qsizetype bracket = generatorName.indexOf(u'(');
    // Only the cut name is trimmed; one without a bracket comes back unchanged.
    return bracket < 0 ? generatorName : generatorName.left(bracket).trimmed();
}

core::BackendHealth forGenerator(core::EngineKind kind, bool fullyInstalled, const core::BackendHealth& runtimeHealth,
                                 const QString& shortName, const std::optional<QString>& blocker)
{
    // A blocker replaces the whole sentence, so it has to name the engine itself if that is
    // wanted.
    const core::BackendHealth notInstalled{
        State::unavailable,
        blocker ? *blocker : shortName + QStringLiteral(" isn't installed yet. Install it in Settings \u203A Engines.")};
    const core::BackendHealth ready{State::ready, shortName + QStringLiteral(" ready")};
    switch (kind) {
    case core::EngineKind::trellis2MLX:
        // Its own check speaks for an engine that is installed; one that is not is never ready.
        if (fullyInstalled)
            return runtimeHealth;
        // Only a degraded report without a blocker passes through here. A ready report for an
        // engine that is not fully installed becomes unavailable.
        return blocker || runtimeHealth.state != State::degraded ? notInstalled : runtimeHealth;
    case core::EngineKind::objectCapture:
        // The blocker is not consulted here: a missing install is always explained by COLMAP.
        return fullyInstalled ? ready
                              : core::BackendHealth{State::unavailable,
                                                    shortName + QStringLiteral(" needs COLMAP, which is not installed "
                                                                               "on this computer.")};
    default:
        return fullyInstalled ? ready : notInstalled;
    }
}

core::MemoryMode memoryMode(const QString& raw)
{
    // The comparison is case-sensitive, so "Efficiency" gives balanced.
    if (raw == QLatin1String("efficiency"))
        return core::MemoryMode::efficiency;
    if (raw == QLatin1String("performance"))
        return core::MemoryMode::performance;
    return core::MemoryMode::balanced;
}

} // namespace sculptory::app::EngineReadiness
