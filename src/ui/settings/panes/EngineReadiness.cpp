/*
 * Takes a snapshot of the generators that are ready now, asking `availability` about each
 * catalogue row on every call, so callers must call again after an install or removal.
 */
#include "ui/settings/panes/EngineReadiness.h"

#include "ui/settings/engines/EngineCatalog.h"

namespace sculptory::ui::settings {

QList<storage::ModelManifest> readyGenerators(const app::AppModel& model)
{
    QList<storage::ModelManifest> ready;
    for (const storage::ModelManifest& row : generators(model)) {
        const auto found = availability(model, row);
        if (availabilityKind(found) == decltype(availabilityKind(found))::ready)
            ready.append(row);
    }
    return ready;
}

} // namespace sculptory::ui::settings
