#pragma once

#include "core/GenerationJob.h"
#include "generation/GenerationPhase.h"
#include "ui/shell/AmbientMood.h"

#include <QString>

#include <optional>

namespace sculptory::ui::editor {

// Which stage view the editor pane shows, from the coordinator's phase, the job the user is
// looking at and the composer. Pure: the pane recreates its stage view whenever the route
// it gets from here changes.
struct EditorRouteInput {
    generation::GenerationPhase phase;
    std::optional<core::GenerationJob> viewedJob;
    std::optional<core::GenerationJob> currentJob;
    bool showComposer = false;
    bool photoLoaded = false; // the composer holds a main photo
};

struct EditorRoute {
    enum class Stage { result, failure, setup, emptyDrop, progress, nothing };
    Stage stage = Stage::nothing;
    std::optional<core::GenerationJob> job; // result and failure
    bool failed = false;                    // failure: true for a failure, false for a stop
    QString message;                        // failure
    bool offersEdit = false;
    bool offersRetry = false;
    bool offersFallback = false;

    friend bool operator==(const EditorRoute&, const EditorRoute&) = default;
};

using ui::AmbientMood;

EditorRoute route(const EditorRouteInput& input);
// The mood of the backdrop behind the stage view.
AmbientMood ambientMood(const EditorRouteInput& input);

// A route's identity for deciding whether the stage view must be made again: stage and job.
QString routeKey(const EditorRoute& route);

} // namespace sculptory::ui::editor
