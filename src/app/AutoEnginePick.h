#pragma once

// The automatic engine choice: Photo Scan when there are enough photos for it, otherwise the
// best ready engine that fits in memory, preferring engines that use extra views as soon as
// there is more than one photo.

#include "core/GenerationEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::app::AutoEnginePick {

// The photo count from which Photo Scan is chosen.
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

// The generators a list may offer (developer-only ones in debug mode, announced ones with a
// developer setup), in catalogue order, each with its availability now.
QList<Candidate> candidates(const AppModel& model);

// The choice for `photoCount` photos (raised to at least 1) on this computer.
std::optional<Candidate> choose(const AppModel& model, int photoCount);

} // namespace sculptory::app::AutoEnginePick
