#pragma once

#include <QString>

namespace sculptory::app::MemoryProbe {

// Memory this computer could give to new work now, in GB of 2^30 bytes: MemAvailable of
// /proc/meminfo. When that line is missing, all of MemTotal counts as available; when
// neither can be read, 0. Callable from any thread.
double availableGB(const QString& procRoot = QStringLiteral("/proc"));

// MemTotal of /proc/meminfo in GB of 2^30 bytes; 0 when it cannot be read.
double totalGB(const QString& procRoot = QStringLiteral("/proc"));

} // namespace sculptory::app::MemoryProbe
