#pragma once

#include "storage/ModelManifest.h"
#include "app/ModelAvailability.h"

#include <QList>

#include <functional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

using app::ModelAvailability;

// What the generate card, the engine picker, the automatic choice and the recovery plan read
// of the engines: the catalogue's generators, what each can do here, what a run of it needs,
// and this computer's memory. `of(model)` reads the application's live state; tests give
// their own answers.
struct EngineCatalogue {
    QList<storage::ModelManifest> generators;
    std::function<ModelAvailability(const storage::ModelManifest&)> availability;
    // GB one run needs on this computer (reads "preferHighDetailTexture").
    std::function<int(const storage::ModelManifest&)> neededGB;
    // Whether a developer setup of a coming-soon engine exists.
    std::function<bool(const storage::ModelManifest&)> devEngineAvailable;
    // The "debugMode" preference, read at every use.
    std::function<bool()> debugMode;
    // This computer's memory in whole GiB.
    int memoryGB = 0;

    static EngineCatalogue of(const app::AppModel& model);

    // The generators a list may show: developer-only ones only in debug mode, coming-soon
    // ones only with a developer setup; catalogue order.
    QList<storage::ModelManifest> listed() const;
};

} // namespace sculptory::ui
