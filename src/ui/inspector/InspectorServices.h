#pragma once

#include <QString>

#include <functional>

namespace sculptory::core {
class UserDefaults;
}
namespace sculptory::app {
class AppModel;
class FileRevealing;
}
namespace sculptory::mesh {
class RetopoActivity;
}

namespace sculptory::ui {

// The outside services the result screen and its inspector reach. Fields left empty take
// the application's own: the standard preferences, the desktop's file manager, the model's
// retopology record and the installed retopology tools.
struct InspectorServices {
    core::UserDefaults* defaults = nullptr;
    app::FileRevealing* reveal = nullptr;
    mesh::RetopoActivity* retopo = nullptr;
    // Why retopology cannot run here, empty when it can.
    std::function<QString()> retopoUnavailable;

    // Fills every empty field from `model`.
    InspectorServices resolved(app::AppModel& model) const;
};

} // namespace sculptory::ui
