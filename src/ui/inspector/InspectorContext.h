#pragma once

#include "ui/inspector/InspectorServices.h"

#include <functional>

namespace sculptory::viewer {
class CropSession;
}

namespace sculptory::ui {

class ResultState;

// What the result screen hands its inspector column and the column its tabs: the model, the
// screen's shared state and crop session, the outside services and the screen's actions.
struct InspectorContext {
    app::AppModel& model;
    ResultState& state;
    viewer::CropSession& crop;
    InspectorServices services; // resolved
    std::function<void()> resetCamera;
    std::function<void()> regenerate;
};

} // namespace sculptory::ui
