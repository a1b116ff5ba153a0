#pragma once

#include <QString>

#include <cstdint>

namespace sculptory::core {

// A byte count as a short text with a decimal unit (1 KB = 1000 bytes), the way file sizes
// are shown throughout the application: "Zero KB", "1 byte", "180 KB", "4.4 MB", "8.2 GB".
QString formatByteCount(std::int64_t bytes);

// Seconds as "42 s" below 90 seconds, else "3 min" or "3 min 5 s". Expects a finite value.
QString formatDuration(double seconds);

} // namespace sculptory::core
