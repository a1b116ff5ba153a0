#pragma once

#include <QHash>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace sculptory::app {

// What the engine costs the computer at one moment.
struct ResourceSnapshot {
    // Resident memory of every process below the application, in bytes.
    std::int64_t engineMemoryBytes = 0;
    // Their processor use, 100 for one full core (so above 100 when several are busy),
    // rounded with halves away from zero.
    int engineCPUPercent = 0;
    // The graphics processor's utilisation, where the driver reports one.
    std::optional<int> gpuPercent;

    friend bool operator==(const ResourceSnapshot&, const ResourceSnapshot&) = default;
};

// Measures the process tree below one process from /proc. Processor use is the change of
// each process's user and system ticks since the sampler last saw it, over the time that
// passed; a process seen for the first time is measured over its whole life. Not
// thread-safe: one sampler serves one sampling loop.
class ResourceSampler {
public:
    // `procRoot` and `sysRoot` stand for /proc and /sys; tests point them at made-up trees.
    explicit ResourceSampler(pid_t root, QString procRoot = QStringLiteral("/proc"),
                             QString sysRoot = QStringLiteral("/sys"));

    // Nothing when no process descends from the root (or /proc cannot be listed).
    std::optional<ResourceSnapshot> sample();

    // The first graphics card under `sysRoot`/class/drm that reports its busy share
    // ("gpu_busy_percent", as amdgpu and some other drivers do); none otherwise.
    static std::optional<int> gpuUtilization(const QString& sysRoot);

private:
    struct Mark {
        std::uint64_t startTime = 0; // ticks after boot; tells a reused process id apart
        std::uint64_t cpuTicks = 0;  // user + system
        double uptime = 0;           // seconds after boot when read
    };

    pid_t m_root;
    QString m_procRoot;
    QString m_sysRoot;
    QHash<pid_t, Mark> m_marks;
    long m_ticksPerSecond;
    long m_pageSize;
};

} // namespace sculptory::app
