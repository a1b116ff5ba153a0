#pragma once

#include "core/GenerationJob.h"

#include <QString>

#include <functional>
#include <optional>

namespace sculptory::app {
class AppModel;
}
namespace sculptory::generation {
class GeneratorViewModel;
}

// The failure stage's ways forward: back to the job's inputs, the same run again, or the
// same run on another backend of the engine runner. Each action holds the model weakly and
// does nothing once it is gone. A run starts only when the job's inputs could be loaded
// again: a job whose photo is missing shows why and leaves the composer and the chosen
// backend as they were.
namespace sculptory::ui::editor::RecoveryActions {

// Moving a failed run from one backend to another.
struct FallbackPair {
    QString from;
    QString to;
};

// The pair this platform offers. The desktop original moves runs from the runner's MLX
// variant to its PyTorch one; MLX does not exist on Linux, where both variants run the same
// PyTorch engine, so there is no pair and the action stays hidden.
std::optional<FallbackPair> platformFallbackPair();

std::function<void()> editAction(app::AppModel& model, const std::optional<core::GenerationJob>& job);
std::function<void()> retryAction(app::AppModel& model, const std::optional<core::GenerationJob>& job);
// Offered only in debug mode, while the active backend is `pair.from`, when a backend
// `pair.to` is registered and a job is given.
std::function<void()> fallbackAction(app::AppModel& model, const std::optional<core::GenerationJob>& job,
                                     const std::optional<FallbackPair>& pair = platformFallbackPair());

// Loads the job's inputs for another run; false (with the reason shown by the generator)
// when they could not be read, the composer then unchanged.
bool reloadForRegenerate(generation::GeneratorViewModel& generator, const core::GenerationJob& job);

} // namespace sculptory::ui::editor::RecoveryActions
