/*
 * Fills a catalogue from the running application and filters its generators for display. The
 * generators and the memory size are read once, while availability, memory needs and debug mode
 * are functions that ask again at every call.
 */
#include "ui/generate/EngineCatalogue.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "storage/ModelDownloadManager.h"

namespace sculptory::ui {

EngineCatalogue EngineCatalogue::of(const app::AppModel& model)
{
    EngineCatalogue catalogue;
    catalogue.generators = storage::ModelManifest::generators();
    // The model is captured by reference here and in debugMode, so neither this catalogue nor a
    // copy of it may be used after the model is gone.
    catalogue.availability = [&model](const storage::ModelManifest& row) { return app::availability(model, row); };
    catalogue.neededGB = [](const storage::ModelManifest& row) {
        return storage::ModelDownloadManager::neededRuntimeGB(row);
    };
    catalogue.devEngineAvailable = [](const storage::ModelManifest& row) {
        return storage::ModelDownloadManager::devEngineAvailable(row);
    };
    catalogue.debugMode = [&model] { return model.settings().debugMode(); };
    catalogue.memoryGB = storage::ModelDownloadManager::physicalMemoryGB();
    return catalogue;
}

QList<storage::ModelManifest> EngineCatalogue::listed() const
{
    // An unset function counts as false, since calling an empty std::function would throw.
    const bool debug = debugMode && debugMode();
    QList<storage::ModelManifest> rows;
    for (const storage::ModelManifest& row : generators) {
        if (row.developerOnly && !debug)
            continue;
        if (row.comingSoon && !(devEngineAvailable && devEngineAvailable(row)))
            continue;
        rows.append(row);
    }
    return rows;
}

} // namespace sculptory::ui
