#pragma once

#include <QString>

// The data this installation ships ("share/sculptory": the runner scripts, the engine-pack
// releases and builder, the preview page). An installed program finds it at
// "<prefix>/share/sculptory" beside "<prefix>/bin"; a program run from the build tree finds
// it in "share/sculptory" beside itself.
namespace sculptory::core::InstalledData {

// Of "<programFolder>/../share/sculptory" (installed) and "<programFolder>/share/sculptory"
// (build tree), the first that holds `item` (a path relative to it); the installed place
// when neither does, so that a message can name where it belongs.
QString folderHolding(const QString& item, const QString& programFolder);

// The same beside this program.
QString folderHolding(const QString& item);

} // namespace sculptory::core::InstalledData
