/*
 * Maps a snapshot of the generator's state to the stage the editor shows, to the mood behind it
 * and to a key for telling routes apart. In both route and ambientMood a viewed job comes before
 * the running phase, so an opened job decides the picture even while another one generates. A
 * caller passes the result of route to routeKey and rebuilds its view when the key differs from
 * the last one.
 */
#include "ui/editor/EditorRouting.h"

namespace sculptory::ui::editor {

using Kind = generation::GenerationPhase::Kind;
using Stage = EditorRoute::Stage;

EditorRoute route(const EditorRouteInput& input)
{
    EditorRoute result;
    if (const auto& viewed = input.viewedJob) {
        result.job = viewed;
        if (viewed->status == core::JobStatus::completed) {
            result.stage = Stage::result;
            return result;
        }
        // Every status other than completed ends here, but only a job that failed is called a
        // failure and offers the fallback.
        result.stage = Stage::failure;
        result.failed = viewed->status == core::JobStatus::failed;
        result.message = viewed->errorMessage.value_or(QStringLiteral("No output was produced."));
        result.offersEdit = result.offersRetry = true;
        result.offersFallback = result.failed;
        return result;
    }
    // The composer counts only with a photo in it: with showComposer set and no photo, a running
    // generation still shows its progress.
    const bool composer = input.showComposer && input.photoLoaded;
    switch (input.phase.kind) {
    case Kind::idle: result.stage = input.photoLoaded ? Stage::setup : Stage::emptyDrop; break;
    case Kind::generating: result.stage = composer ? Stage::setup : Stage::progress; break;
    case Kind::finished:
        if (composer) {
            result.stage = Stage::setup;
        } else if (input.currentJob) {
            // With neither composer nor job there is nothing to show, and the stage keeps its
            // default, nothing.
            result.stage = Stage::result;
            result.job = input.currentJob;
        }
        break;
    case Kind::cancelled:
        result.stage = Stage::failure;
        result.job = input.currentJob;
        result.failed = false;
        result.message = QStringLiteral("No output was produced. The partial job folder stays in your workspace.");
        result.offersEdit = result.offersRetry = input.currentJob.has_value();
        break;
    case Kind::failed:
        result.stage = Stage::failure;
        result.job = input.currentJob;
        result.failed = true;
        result.message = input.phase.message;
        // The recovery actions work on a job, so a failure that came before there was one offers
        // none of them.
        result.offersEdit = result.offersRetry = result.offersFallback = input.currentJob.has_value();
        break;
    }
    return result;
}

AmbientMood ambientMood(const EditorRouteInput& input)
{
    if (input.viewedJob)
        return input.viewedJob->status == core::JobStatus::completed ? AmbientMood::success : AmbientMood::failure;
    switch (input.phase.kind) {
    case Kind::idle:
    case Kind::cancelled: return AmbientMood::idle;
    case Kind::generating: return input.showComposer ? AmbientMood::idle : AmbientMood::generating;
    case Kind::finished: return input.showComposer && input.photoLoaded ? AmbientMood::idle : AmbientMood::success;
    case Kind::failed: return AmbientMood::failure;
    }
    return AmbientMood::idle;
}

QString routeKey(const EditorRoute& route)
{
    QString key = QString::number(int(route.stage));
    if (route.job)
        key += QLatin1Char(':') + route.job->id + QLatin1Char(':') + QString::number(int(route.job->status));
    // Failures of the same job can differ in words or actions, so these join the key. A failure
    // without a job and with the message "Disk full" gives "1:Disk full00"; a setup route is just
    // "2".
    if (route.stage == Stage::failure)
        key += QLatin1Char(':') + route.message + QString::number(route.offersEdit) + QString::number(route.offersFallback);
    return key;
}

} // namespace sculptory::ui::editor
