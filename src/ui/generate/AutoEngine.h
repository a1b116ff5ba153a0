#pragma once

#include "app/AutoEnginePick.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

struct EngineCatalogue;

// The automatic engine choice as the generate card applies it.
namespace AutoEngine {

// The rule itself is the application's; this adds the generate card's wording and the
// catalogue its tests can stand in for.
using app::AutoEnginePick::Candidate;
using app::AutoEnginePick::kScanMinimum;
using app::AutoEnginePick::pick;
using app::AutoEnginePick::rank;

// "Picks TRELLIS.2 for 3 photos on this computer."
QString reason(const Candidate& candidate, int photoCount);

// The listed generators as candidates, in catalogue order.
QList<Candidate> candidates(const EngineCatalogue& catalogue);

// The choice as every caller makes it: the photo count raised to at least 1.
std::optional<Candidate> choose(const EngineCatalogue& catalogue, int photoCount);

// Writes the choice into the selected generator while Auto is on and not suspended.
void apply(app::AppModel& model, const EngineCatalogue& catalogue, int photoCount);

} // namespace AutoEngine
} // namespace sculptory::ui
