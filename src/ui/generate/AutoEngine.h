#pragma once

#include "core/GenerationEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

struct EngineCatalogue;

// The automatic engine choice: Photo Scan when there are enough photos for it, otherwise
// the best ready engine that fits in memory, preferring engines that use extra views as
// soon as there is more than one photo.
namespace AutoEngine {

// The Photo Scan minimum every caller passes.
inline constexpr int kScanMinimum = 8;

// One engine the choice may pick.
struct Candidate {
    QString id;
    QString name; // the short engine name
    core::EngineKind kind = core::EngineKind::trellis2MLX;
    bool isReady = false;
    int neededGB = 0;

    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Preference among engines that are not Photo Scan (lower first).
int rank(core::EngineKind kind);

std::optional<Candidate> pick(int photoCount, const QList<Candidate>& candidates, int memoryGB,
                              int scanMinimum = kScanMinimum);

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
