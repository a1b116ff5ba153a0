#pragma once

#include "app/system/ResourceSampler.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sculptory::app {

// What the engine costs while a generation runs: the resident memory and processor share
// of every process below the application, and the graphics processor's load where the
// driver tells it. Samples every two seconds between start() and stop(), off the GUI thread
// and one sample at a time, keeping the latest snapshot and the run's last 150 (about five
// minutes). Lives on the GUI thread.
class ResourceMonitor : public QObject {
    Q_OBJECT

public:
    // Takes one sample; called on a worker thread, never two calls at once.
    using Sampler = std::function<std::optional<ResourceSnapshot>()>;

    static constexpr qsizetype kHistoryLength = 150;
    static constexpr std::chrono::milliseconds kInterval{2000};

    // Watches the processes below this process.
    explicit ResourceMonitor(QObject* parent = nullptr);
    // Any sampler and pause between samples (tests).
    ResourceMonitor(Sampler sampler, std::chrono::milliseconds interval, QObject* parent = nullptr);
    ~ResourceMonitor() override;

    // None when the last sample found no engine process, or while stopped.
    const std::optional<ResourceSnapshot>& snapshot() const { return m_snapshot; }
    // The current (or last) run's samples that found an engine, oldest first.
    const QList<ResourceSnapshot>& history() const { return m_history; }
    bool isSampling() const { return m_sampling; }

    // Empties the history and samples at once, then after every pause. Does nothing while
    // sampling (the history stays).
    void start();
    // Stops sampling and clears the snapshot; the history stays until the next start().
    void stop();

signals:
    void snapshotChanged();
    void historyChanged();
    // After every sample that came back while sampling (tests wait for it).
    void sampled();

private:
    void takeSample();
    void sampleArrived(std::optional<ResourceSnapshot> result);
    void setSnapshot(const std::optional<ResourceSnapshot>& snapshot);

    std::shared_ptr<Sampler> m_sampler;
    QTimer m_pause;
    bool m_sampling = false;
    bool m_inFlight = false;
    bool m_sampleWhenBack = false;
    std::optional<ResourceSnapshot> m_snapshot;
    QList<ResourceSnapshot> m_history;
};

} // namespace sculptory::app
