#pragma once

// The rows of the Activity window. Each is built from the application's state of the moment
// and holds none of its own; its controls call the services' operations directly.

#include "ui/utility/activity/ActivityRules.h"
#include "ui/utility/activity/ActivityWidgets.h"

#include "storage/ModelManifest.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace sculptory::exporting {
class ExportManager;
}

namespace sculptory::app {
class AppModel;
}

namespace sculptory::core {
struct GenerationJob;
}

namespace sculptory::generation {
struct QueuedRequest;
}

namespace sculptory::ui::activity {

// One engine being set up: its catalogue row and the progress of its parts.
struct InstallingItem {
    storage::ModelManifest manifest;
    InstallProgress progress;
};

// What every row needs besides its record.
struct RowContext {
    app::AppModel* model = nullptr;
    std::shared_ptr<ThumbCache> thumbs;
    // A finished row's "Delete Generation & Files…": the confirmation is the overview's.
    std::function<void(const core::GenerationJob& job)> askDelete;
};

QWidget* runningRow(const RowContext& context, const core::GenerationJob& job, QWidget* parent);
QWidget* queuedRow(const RowContext& context, const generation::QueuedRequest& request, QWidget* parent);
QWidget* finishedRow(const RowContext& context, const core::GenerationJob& job, QWidget* parent);
QWidget* noteRow(const RowContext& context, const QString& note, QWidget* parent);
QWidget* downloadRow(const RowContext& context, const storage::ModelManifest& manifest, QWidget* parent);
QWidget* installingRow(const RowContext& context, const InstallingItem& item, QWidget* parent);
// The clip being rendered: its name, how far it is and the time left (following the
// exporter), and a button that stops it.
QWidget* videoRow(exporting::ExportManager& exporter, QWidget* parent);
QWidget* retopoRow(const RowContext& context, QWidget* parent);

// Brings the main window forward on the editor screen.
void showEditor(app::AppModel& model);
// Brings the application forward and opens Settings on the Engines pane.
void openEnginesSettings(app::AppModel& model);

} // namespace sculptory::ui::activity
