#pragma once

// Which engine automatic engine choice would use for one photo, to mark it in the engine list.

#include "core/GenerationEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings::AutoEnginePick {

struct Candidate {
    QString id;
    QString name;
    core::EngineKind kind = core::EngineKind::trellis2MLX;
    bool isReady = false;
    int neededGB = 0;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// The generators that may be offered, in catalogue order.
QList<Candidate> candidates(const app::AppModel& model);

// Ready candidates that fit `memoryGB`; Photo Scan from `scanMinimum` photos on; otherwise the
// best by the fixed preference order, engines that take extra views first for several photos.
std::optional<Candidate> pick(int photoCount, const QList<Candidate>& candidates, int memoryGB, int scanMinimum);

} // namespace sculptory::ui::settings::AutoEnginePick
