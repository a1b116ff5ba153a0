/*
 * Samples processor and memory load on a timer and publishes each reading through load() and as
 * the newest entry of history(). Processor load comes from the difference between two readings of
 * the tick counters, so m_previous carries the last one over to the next sample.
 */
#include "app/system/SystemLoadMonitor.h"

#include "app/system/MemoryProbe.h"
#include "app/system/Percent.h"

namespace sculptory::app {

SystemLoadMonitor::SystemLoadMonitor(QObject* parent)
    : SystemLoadMonitor(QStringLiteral("/proc"), kInterval, parent)
{
}

SystemLoadMonitor::SystemLoadMonitor(QString procRoot, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_procRoot(std::move(procRoot))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &SystemLoadMonitor::sample);
}

void SystemLoadMonitor::start()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    sample();
}

void SystemLoadMonitor::sample()
{
    const std::optional<int> cpu = sampleCPU();

    const double totalGB = MemoryProbe::totalGB(m_procRoot);
    const int memoryPercent =
        totalGB > 0 ? clampedPercent((1.0 - MemoryProbe::availableGB(m_procRoot) / totalGB) * 100.0) : 0;

    // Without a processor figure, as on the first sample, the last known percentage is repeated,
    // or 0 if there is none.
    const Load reading{cpu.value_or(m_load ? m_load->cpuPercent : 0), memoryPercent};
    if (m_load != reading) {
        m_load = reading;
        emit loadChanged();
    }
    // Unchanged readings are added too, so the history has one entry per sample.
    m_history.append(reading);
    while (m_history.size() > kHistoryLength)
        m_history.removeFirst();
    emit historyChanged();
}

std::optional<int> SystemLoadMonitor::sampleCPU()
{
    const auto current = ProcFiles::cpuTicks(m_procRoot);
    if (!current)
        return std::nullopt;
    const auto previous = std::exchange(m_previous, current);
    // Equal totals mean that no tick has passed, and the share below would divide by zero.
    if (!previous || previous->total == current->total)
        return std::nullopt;
    // Unsigned differences wrap the way the counters do.
    const double idle = static_cast<double>(current->idle - previous->idle);
    const double total = static_cast<double>(current->total - previous->total);
    // With 200 ticks passed and 150 of them idle, this is (1 - 150 / 200) * 100 = 25 percent.
    return clampedPercent((1.0 - idle / total) * 100.0);
}

} // namespace sculptory::app

#include "moc_SystemLoadMonitor.cpp"
