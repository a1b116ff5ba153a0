#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Small readers of the kernel's text files, each given the folder that stands for /proc, so
// that tests can point them at a made-up tree.
namespace sculptory::app::ProcFiles {

// A whole file of /proc or /sys; empty when it cannot be read. These files report a size
// of 0, so they are read until the end instead of by their size.
QByteArray read(const QString& path);

// Processor tick counts summed over every processor, from the "cpu" line of /proc/stat.
// Idle time is the idle and I/O-wait columns; the total is the first eight columns (user,
// nice, system, idle, iowait, irq, softirq, steal: guest time is already inside user).
struct CpuTicks {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
};
std::optional<CpuTicks> cpuTicks(const QString& procRoot);

// One field of /proc/meminfo in bytes ("MemTotal", "MemAvailable"); none when missing.
std::optional<std::int64_t> meminfoBytes(const QString& procRoot, const char* field);

// Seconds since boot, from /proc/uptime.
std::optional<double> uptimeSeconds(const QString& procRoot);

} // namespace sculptory::app::ProcFiles
