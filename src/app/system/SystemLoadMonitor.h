#pragma once

#include "app/system/ProcFiles.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace sculptory::app {

// How busy the whole computer is: the share of processor time spent outside idle across
// all processors, and the share of memory in use. Samples every two seconds from start()
// until the monitor goes, keeping the latest reading and the last 90 (about three minutes)
// for the status bar and the resource graphs. Lives on the GUI thread; the readings are a
// few small /proc files and do not block.
class SystemLoadMonitor : public QObject {
    Q_OBJECT

public:
    struct Load {
        int cpuPercent = 0;
        int memoryPercent = 0;
        friend bool operator==(const Load&, const Load&) = default;
    };

    static constexpr qsizetype kHistoryLength = 90;
    static constexpr std::chrono::milliseconds kInterval{2000};

    explicit SystemLoadMonitor(QObject* parent = nullptr);
    // Reads `procRoot` in place of /proc and samples every `interval` (tests).
    SystemLoadMonitor(QString procRoot, std::chrono::milliseconds interval, QObject* parent = nullptr);

    const std::optional<Load>& load() const { return m_load; }
    // Oldest first, at most kHistoryLength readings.
    const QList<Load>& history() const { return m_history; }
    bool isStarted() const { return m_timer.isActive(); }

    // Takes the first reading at once and then one every interval. A second call changes
    // nothing and keeps the history.
    void start();
    // One reading now: the timer calls it; tests call it between changes to their files.
    void sample();

signals:
    void loadChanged();
    void historyChanged();

private:
    std::optional<int> sampleCPU();

    QString m_procRoot;
    QTimer m_timer;
    std::optional<Load> m_load;
    QList<Load> m_history;
    std::optional<ProcFiles::CpuTicks> m_previous;
};

} // namespace sculptory::app
