/*
 * Builds the callbacks offered after a generation job ends: edit it, retry it, or run it again on
 * another backend. Each builder returns an empty function when its action doesn't apply, so
 * callers must test the result before invoking it. Every callback first dismisses the finished
 * job; retry and fallback then start a run only if the job's input reloads.
 */
#include "ui/editor/RecoveryActions.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "engines/GenerationBackend.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"

#include <QPointer>

namespace sculptory::ui::editor::RecoveryActions {

// With no pair here, passing this result to fallbackAction yields an empty function.
std::optional<FallbackPair> platformFallbackPair() { return std::nullopt; }

bool reloadForRegenerate(generation::GeneratorViewModel& generator, const core::GenerationJob& job)
{
    // The view model reports an unreadable input through its error and keeps the composer.
    bool failed = false;
    // The lambda captures the local flag by reference, so the connection must be cut before this
    // function returns.
    const auto watch = QObject::connect(&generator, &generation::GeneratorViewModel::changed, &generator,
                                        [&](generation::GeneratorViewModel::Field field) {
                                            if (field == generation::GeneratorViewModel::Field::presentedError
                                                && generator.presentedError())
                                                failed = true;
                                        });
    generator.loadForRegenerate(job);
    QObject::disconnect(watch);
    // The path comparison also rejects a load that raised no error but left another photo in the
    // composer; a job without an input path fails too.
    return !failed && job.inputImagePath && generator.originalPath() == job.inputImagePath;
}

std::function<void()> editAction(app::AppModel& model, const std::optional<core::GenerationJob>& job)
{
    if (!job)
        return {};
    // The callback may outlive both arguments, hence the guarded model pointer and the copied job.
    return [model = QPointer<app::AppModel>(&model), job = *job] {
        if (!model)
            return;
        model->coordinator().dismissFinished(job.id);
        model->generator().loadForEdit(job);
    };
}

std::function<void()> retryAction(app::AppModel& model, const std::optional<core::GenerationJob>& job)
{
    if (!job)
        return {};
    return [model = QPointer<app::AppModel>(&model), job = *job] {
        if (!model)
            return;
        model->coordinator().dismissFinished(job.id);
        if (reloadForRegenerate(model->generator(), job))
            model->generator().start(false, false, false);
    };
}

std::function<void()> fallbackAction(app::AppModel& model, const std::optional<core::GenerationJob>& job,
                                     const std::optional<FallbackPair>& pair)
{
    // These conditions are tested when the action is built, not again when it runs.
    if (!pair || !model.settings().debugMode() || model.coordinator().activeBackend().id() != pair->from)
        return {};
    const auto& backends = model.backends();
    if (std::none_of(backends.cbegin(), backends.cend(), [&](const auto& backend) { return backend->id() == pair->to; }))
        return {};
    if (!job)
        return {};
    return [model = QPointer<app::AppModel>(&model), job = *job, to = pair->to] {
        if (!model)
            return;
        model->coordinator().dismissFinished(job.id);
        // The backend changes only for a run that can really start.
        if (!reloadForRegenerate(model->generator(), job))
            return;
        // Reached only after a successful reload, so a failed one leaves the selected backend
        // unchanged.
        model->settings().setSelectedBackendID(to);
        model->settings().setUserChoseBackend(true);
        model->refreshBackendHealth();
        model->generator().start(false, false, false);
    };
}

} // namespace sculptory::ui::editor::RecoveryActions
