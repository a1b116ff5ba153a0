#pragma once

// The engine lists of the engine manager, read from the download manager's catalogue (the one
// that decides how rows install), and small facts about one row.

#include "core/GenerationEnums.h"
#include "storage/ModelManifest.h"

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

// The catalogue in use, and its generators in catalogue order.
const QList<storage::ModelManifest>& catalog(const app::AppModel& model);
QList<storage::ModelManifest> generators(const app::AppModel& model);
std::optional<storage::ModelManifest> row(const app::AppModel& model, const QString& id);
// The rows named by `dependencyIDs`, in order; unknown ids are skipped.
QList<storage::ModelManifest> requiredDependencies(const app::AppModel& model, const storage::ModelManifest& row);

// Whether the user's preferences have developer mode on (read afresh, not observed).
bool debugModeStored(const app::AppModel& model);

// The generators a user may get, in catalogue order but with Photo Scan last: developer-only
// rows only in developer mode, coming-soon rows only with a developer setup.
QList<storage::ModelManifest> listedEngines(const app::AppModel& model);

// The part of a name before its first "(", without the spaces and tabs around it.
QString shortName(const QString& name);

// Engines that make shapes without texture.
bool isGeometryOnly(core::EngineKind kind);

// The installed bytes of the row and of its required dependencies.
std::int64_t installedBytes(const app::AppModel& model, const storage::ModelManifest& row);

} // namespace sculptory::ui::settings
