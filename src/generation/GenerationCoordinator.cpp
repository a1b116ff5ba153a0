#include "generation/GenerationCoordinator.h"

#include "engines/GenerationBackend.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GlbInspector.h"
#include "generation/detail/SerialWorker.h"

namespace sculptory::generation {

namespace detail {
struct RunState {};
}

GenerationCoordinator::GenerationCoordinator(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_fileWorker(std::make_shared<detail::SerialWorker>())
{
}
GenerationCoordinator::~GenerationCoordinator() = default;
void GenerationCoordinator::setIsComposerActive(std::function<bool()> hook) { m_isComposerActive = std::move(hook); }
void GenerationCoordinator::setDismissComposer(std::function<void()> hook) { m_dismissComposer = std::move(hook); }
void GenerationCoordinator::setIsOnBattery(std::function<bool()> hook) { m_isOnBattery = std::move(hook); }
void GenerationCoordinator::setRunEnded(std::function<void()> hook) { m_runEnded = std::move(hook); }
void GenerationCoordinator::dismissComposer() { if (m_dismissComposer) m_dismissComposer(); }
double GenerationCoordinator::elapsedSeconds() const { return 0; }
std::optional<double> GenerationCoordinator::duration(core::GenerationStage) const { return std::nullopt; }
engines::GenerationBackend& GenerationCoordinator::activeBackend() const { return *m_services.backends.front(); }
engines::GenerationBackend& GenerationCoordinator::backend(core::EngineKind) const { return activeBackend(); }
core::Status GenerationCoordinator::enqueue(QueuedRequest) { return core::Done{}; }
void GenerationCoordinator::moveQueued(const QList<int>&, int) {}
void GenerationCoordinator::removeQueued(const QUuid&) {}
void GenerationCoordinator::updateQueuedPreset(const QUuid&, core::GenerationPreset) {}
void GenerationCoordinator::toggleQueueHold() {}
void GenerationCoordinator::dismissQueueNote() {}
void GenerationCoordinator::setBatteryHold(bool) {}
void GenerationCoordinator::setEngineMoveHold(bool) {}
void GenerationCoordinator::reset() {}
void GenerationCoordinator::showCompletedJob(const core::GenerationJob&) {}
void GenerationCoordinator::setViewedJob(const std::optional<core::GenerationJob>&) {}
void GenerationCoordinator::dismissFinished(const QString&) {}
void GenerationCoordinator::clearFinished() {}
void GenerationCoordinator::pauseGeneration() {}
void GenerationCoordinator::resumeGeneration() {}
void GenerationCoordinator::cancel() {}
std::optional<double> GenerationCoordinator::typicalSeconds(core::GenerationPreset, const std::optional<QString>&) const { return std::nullopt; }
std::optional<double> GenerationCoordinator::estimatedSecondsRemaining() const { return std::nullopt; }
std::optional<QString> GenerationCoordinator::timeRemainingPhrase() const { return std::nullopt; }
void GenerationCoordinator::restoreOnLaunch() {}
void GenerationCoordinator::shutdown() {}
void GenerationCoordinator::waitForFileWork() { m_fileWorker->drain(); }
std::optional<std::int64_t> GenerationCoordinator::glbTriangleCount(const QString& path) { return GlbInspector::triangleCount(path); }
bool GenerationCoordinator::glbHasTexture(const QString& path) { return GlbInspector::hasTexture(path); }
std::optional<core::MeshStats> GenerationCoordinator::stats(const core::GenerationJob& job)
{
    return job.glbPath ? GlbInspector::stats(*job.glbPath, job.preset) : std::nullopt;
}
QString GenerationCoordinator::systemSnapshotLine() { return {}; }

} // namespace sculptory::generation
