#pragma once

// The engines the panes and the walkthrough list, by what `availability` says of them now.

#include "storage/ModelManifest.h"
#include "ui/settings/engines/ModelAvailability.h"

#include <QList>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

// The availability's case, whichever shape the availability type has.
template <typename Availability>
auto availabilityKind(const Availability& value)
{
    if constexpr (requires { value.kind(); })
        return value.kind();
    else
        return value.kind;
}

// The generators of the catalogue, in catalogue order, whose engine is ready here.
QList<storage::ModelManifest> readyGenerators(const app::AppModel& model);

} // namespace sculptory::ui::settings
