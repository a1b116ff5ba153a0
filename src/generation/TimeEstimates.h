#pragma once

#include "core/GenerationEnums.h"
#include "core/GenerationJob.h"

#include <QList>
#include <QString>

#include <optional>

// How long runs take: the typical time of a model and preset from the history, the time a
// running job still needs, and that time as a short phrase.
namespace sculptory::generation::TimeEstimates {

// The median `runtimeSeconds` of the completed jobs of `generatorID` and `preset` (the upper
// middle value of an even count). A job without a generator id counts as a run of
// `defaultGeneratorID`. None when no such job has a run time.
std::optional<double> typicalSeconds(const QList<core::GenerationJob>& jobs, core::GenerationPreset preset,
                                     const QString& generatorID, const QString& defaultGeneratorID);

// Seconds still needed after `elapsed` seconds at `percent`: the history's figure up to 19 %,
// then a blend that moves from it to the figure the progress suggests as the run advances.
std::optional<double> secondsRemaining(double elapsed, int percent, std::optional<double> typical);

// "wrapping up…" under 20 s, "under a minute left" under 75 s, else "≈ N min left".
QString remainingPhrase(double seconds);

} // namespace sculptory::generation::TimeEstimates
