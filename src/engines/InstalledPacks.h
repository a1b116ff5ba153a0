#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::engines {

// The engine runner's view of the installed engine packs.

// The Python of the newest installed version of the pack `packName`, or none.
std::optional<QString> installedPackPython(const QString& packName);

// The Python of every installed version of every pack, in the workspace and in the
// legacy folder: the only programs the orphan clean-up may stop.
QStringList installedPackInterpreters();

} // namespace sculptory::engines
