#pragma once

#include <QByteArrayView>

#include <optional>

namespace sculptory::core {

// This computer's physical memory in whole GiB (2^30 bytes): MemTotal of /proc/meminfo,
// rounded to the nearest GiB with halves rounded up. The kernel reports a little less than
// what is installed, so truncating would put a 16, 32 or 64 GB machine one tier lower.
// Read once per process; 0 when /proc/meminfo cannot be read. Every comparison of a memory
// need with this computer's memory uses this figure.
int physicalMemoryGB();

// The same figure from the text of a meminfo file; nothing when it has no readable
// "MemTotal:" line.
std::optional<int> physicalMemoryGBFromMeminfo(QByteArrayView meminfo);

} // namespace sculptory::core
