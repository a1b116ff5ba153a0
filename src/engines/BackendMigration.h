#pragma once

#include <QString>
#include <QStringList>

namespace sculptory::engines {

// The backend choice stored in the preferences, brought up to date at start: the PyTorch
// runner only stays chosen in debug mode, and an id of a backend that no longer exists
// (or none at all) falls back to the MLX runner.
namespace BackendMigration {

// Takes the stored id, whether debug mode is on and the ids of all backends in list order;
// returns the id to use, never empty.
QString resolve(const QString& stored, bool debugMode, const QStringList& available);

} // namespace BackendMigration

} // namespace sculptory::engines
