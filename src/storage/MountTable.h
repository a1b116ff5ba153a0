#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace sculptory::storage {

// One line of the kernel's mount table (/proc/self/mountinfo).
struct MountEntry {
    QString mountPoint;     // escapes such as "\040" for a space already decoded
    QString fileSystemType; // "ext4", "vfat", "tmpfs", ...
    QString source;         // "/dev/sdb1", a server share, or a pseudo name
    unsigned major = 0;     // device numbers; 0 for file systems without a block device
    unsigned minor = 0;
    bool readOnly = false;

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

namespace MountTable {

// The mounts listed in `mountinfo`, in the kernel's order; malformed lines are skipped.
std::vector<MountEntry> parse(const QByteArray& mountinfo);
// This process's mount table; empty when it cannot be read.
std::vector<MountEntry> read();

// The place the kernel reports mount changes through (poll for an exceptional condition).
inline constexpr const char* kMountInfoPath = "/proc/self/mountinfo";

} // namespace MountTable

} // namespace sculptory::storage
