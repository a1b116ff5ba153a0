/*
 * Runs a sampling loop that alternates between the GUI thread and a pool thread: takeSample()
 * sends the sampler to the pool, the result is queued back to sampleArrived(), and that starts the
 * pause whose timeout calls takeSample() again. The flags are touched on the GUI thread alone, so
 * they need no lock.
 */
#include "app/system/ResourceMonitor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <unistd.h>

namespace sculptory::app {

// The function shares one sampler across all its calls, because processor use is measured against
// what the previous call remembered.
ResourceMonitor::ResourceMonitor(QObject* parent)
    : ResourceMonitor(
          [sampler = std::make_shared<ResourceSampler>(getpid())] { return sampler->sample(); }, kInterval, parent)
{
}

// The sampler is held by shared pointer so that a worker still running it keeps it alive when the
// monitor is destroyed.
ResourceMonitor::ResourceMonitor(Sampler sampler, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_sampler(std::make_shared<Sampler>(std::move(sampler)))
{
    // Single shot, and started only once a result is in: a slow sample delays the next one instead
    // of letting calls pile up.
    m_pause.setSingleShot(true);
    m_pause.setInterval(interval);
    connect(&m_pause, &QTimer::timeout, this, &ResourceMonitor::takeSample);
}

ResourceMonitor::~ResourceMonitor() = default;

void ResourceMonitor::start()
{
    if (m_sampling)
        return;
    m_sampling = true;
    if (!m_history.isEmpty()) {
        m_history.clear();
        emit historyChanged();
    }
    takeSample();
}

void ResourceMonitor::stop()
{
    // A sample already out cannot be recalled, so m_inFlight stays set until it returns; a start()
    // before then waits for it through m_sampleWhenBack.
    m_sampling = false;
    m_sampleWhenBack = false;
    m_pause.stop();
    setSnapshot(std::nullopt);
}

void ResourceMonitor::takeSample()
{
    if (m_inFlight) {
        // A sample of an earlier run is still out; the sampler serves one call at a time.
        m_sampleWhenBack = true;
        return;
    }
    m_inFlight = true;
    QPointer<ResourceMonitor> self(this);
    QThreadPool::globalInstance()->start([self, sampler = m_sampler] {
        std::optional<ResourceSnapshot> result = (*sampler)();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self)
                    self->sampleArrived(result);
            },
            Qt::QueuedConnection);
    });
}

void ResourceMonitor::sampleArrived(std::optional<ResourceSnapshot> result)
{
    m_inFlight = false;
    if (!m_sampling)
        return;
    if (std::exchange(m_sampleWhenBack, false)) {
        // This answer belongs to the run before the last stop(); sample the new run now.
        takeSample();
        return;
    }
    // An empty result clears the snapshot but leaves the history alone, and the loop goes on, so
    // an engine that starts later is still noticed.
    setSnapshot(result);
    if (result) {
        m_history.append(*result);
        if (m_history.size() > kHistoryLength)
            m_history.removeFirst();
        emit historyChanged();
    }
    emit sampled();
    m_pause.start();
}

void ResourceMonitor::setSnapshot(const std::optional<ResourceSnapshot>& snapshot)
{
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    emit snapshotChanged();
}

} // namespace sculptory::app

#include "moc_ResourceMonitor.cpp"
