/*
 * Estimates how long a run still needs from two sources: earlier completed runs and the job's own
 * progress. The median run time can be passed on as the typical time of the blend, whose result in
 * seconds can then be put into words. Nothing is kept between calls.
 */
#include "generation/TimeEstimates.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sculptory::generation::TimeEstimates {

std::optional<double> typicalSeconds(const QList<core::GenerationJob>& jobs, core::GenerationPreset preset,
                                     const QString& generatorID, const QString& defaultGeneratorID)
{
    std::vector<double> times;
    for (const core::GenerationJob& job : jobs) {
        if (job.status != core::JobStatus::completed || job.preset != preset || !job.runtimeSeconds)
            continue;
        if (job.generatorID.value_or(defaultGeneratorID) != generatorID)
            continue;
        times.push_back(*job.runtimeSeconds);
    }
    if (times.empty())
        return std::nullopt;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::optional<double> secondsRemaining(double elapsed, int percent, std::optional<double> typical)
{
    std::optional<double> fromHistory;
    // A run already past its typical time counts as 0 s left here, not as a negative figure.
    if (typical)
        fromHistory = std::max(0.0, *typical - elapsed);
    if (percent <= 19)
        return fromHistory;
    // The return above keeps zero out of this division. With 60 s gone at 50 % and a typical 100
    // s, progress suggests 60 s and history 40 s, so the blend gives 50 s.
    const double fromProgress = std::max(0.0, elapsed / percent * 100.0 - elapsed);
    if (!fromHistory)
        return fromProgress;
    const double weight = std::clamp(percent / 100.0, 0.0, 1.0);
    return weight * fromProgress + (1.0 - weight) * *fromHistory;
}

QString remainingPhrase(double seconds)
{
    if (seconds < 20)
        return QStringLiteral("wrapping up…");
    if (seconds < 75)
        return QStringLiteral("under a minute left");
    // Rounds to the nearest minute: 80 s reads as 1 min, 90 s as 2 min.
    return QStringLiteral("≈ %1 min left").arg(static_cast<long long>(std::round(seconds / 60.0)));
}

} // namespace sculptory::generation::TimeEstimates
