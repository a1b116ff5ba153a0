#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace sculptory::core {

// This computer's physical memory in whole GiB (2^30 bytes), as installed: the online memory
// blocks under /sys/devices/system/memory times their block size; where those are missing,
// MemTotal of /proc/meminfo rounded up to the next GiB. MemTotal is always a little less than
// what is installed (1.5 to 2.5 %, the kernel's own share), so rounding it to the nearest GiB
// would put a 32, 48, 64 or 96 GB machine one tier lower. Read once per process; 0 when
// neither can be read. Every comparison of a memory need with this computer's memory uses
// this figure.
int physicalMemoryGB();

// MemTotal from the text of a meminfo file, rounded up to whole GiB; nothing when it has no
// readable "MemTotal:" line.
std::optional<int> physicalMemoryGBFromMeminfo(QByteArrayView meminfo);

// The installed memory from a sysfs memory folder (block_size_bytes and memoryN/state),
// in whole GiB rounded up; nothing when the folder holds no online block or no block size.
std::optional<int> physicalMemoryGBFromMemoryBlocks(const QString& sysfsMemoryFolder);

} // namespace sculptory::core
