#include "storage/EngineLocationMover.h"

#include "core/WorkspaceConfig.h"
#include "storage/VolumeQueries.h"
#include "storage/detail/FileSystemPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace sculptory::storage {

namespace Steps = EngineMoveSteps;

struct EngineLocationMover::Run {
    QString source;
    QString destination;
    BusyCheck busy;
    Apply apply;
    Finished finished;
    // Written by the file steps, read on the GUI thread once each step has ended.
    bool sameVolume = false;
    std::int64_t neededBytes = 0;
    Steps::StagedFolders staged;
    bool destinationExisted = true;
    std::atomic<bool> cancelled{false};
};

EngineLocationMover::EngineLocationMover(QObject* parent) : EngineLocationMover(Options{}, parent) {}

EngineLocationMover::EngineLocationMover(Options options, QObject* parent)
    : QObject(parent)
    , m_environment{options.pathPolicy ? *options.pathPolicy : VolumeQueries::systemPathPolicy(),
                    options.freeSpace ? options.freeSpace : VolumeQueries::freeSpace, VolumeQueries::isMountPoint}
{
}

EngineLocationMover::~EngineLocationMover()
{
    if (m_run)
        m_run->cancelled.store(true);
}

void EngineLocationMover::setPhase(const Phase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

// Runs one file step on a worker thread and continues on the GUI thread with its result;
// nothing continues once the mover is gone.
//
// The continuation always goes through the event queue, behind the progress the step posted:
// a step done before `then` is attached (a quick one, on a busy core) would otherwise continue
// at once, inside the caller, and the step's last progress would reach a later phase and be
// dropped.
template <typename Work, typename Next>
void EngineLocationMover::inBackground(Work work, Next next)
{
    using Result = std::invoke_result_t<Work&>;
    QtConcurrent::run(detail::fileSystemPool(), std::move(work))
        .then(this, [this, next = std::move(next)](Result result) mutable {
            QMetaObject::invokeMethod(
                this, [next = std::move(next), result = std::move(result)]() mutable { next(result); },
                Qt::QueuedConnection);
        });
}

void EngineLocationMover::move(const QString& source, const QString& destination, BusyCheck busy, Apply apply,
                               Finished finished)
{
    if (m_run)
        return;
    if (const auto reason = busy()) {
        setPhase(Phase::failed(*reason));
        finished();
        return;
    }
    setPhase(Phase::measuring());
    m_run = std::make_shared<Run>();
    m_run->source = core::WorkspaceConfig::standardizedPath(source);
    m_run->destination = core::WorkspaceConfig::standardizedPath(destination);
    m_run->busy = std::move(busy);
    m_run->apply = std::move(apply);
    m_run->finished = std::move(finished);

    inBackground(
        [run = m_run, environment = m_environment]() -> std::variant<std::int64_t, Steps::Failure> {
            // A move cut short earlier is undone first, so that trying again works.
            Steps::recoverInterrupted(run->source);
            run->destinationExisted = QFileInfo::exists(run->destination);
            run->sameVolume =
                VolumeQueries::onSameVolume(run->source, VolumeQueries::existingAncestor(run->destination));
            return Steps::preflight(run->source, run->destination, run->sameVolume, environment, run->cancelled);
        },
        [this](const std::variant<std::int64_t, Steps::Failure>& result) {
            if (const auto* failure = std::get_if<Steps::Failure>(&result)) {
                fail(*failure, false);
                return;
            }
            m_run->neededBytes = std::get<std::int64_t>(result);
            startStaging();
        });
}

void EngineLocationMover::startStaging()
{
    setPhase(Phase::copying(0));
    const QPointer<EngineLocationMover> self(this);
    const std::int64_t needed = m_run->neededBytes;
    // Each report travels to the GUI thread on its own and is dropped once copying is over.
    auto progress = [self, needed](std::int64_t copied) {
        const double fraction = needed > 0 ? std::clamp(double(copied) / double(needed), 0.0, 1.0) : 1.0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction] {
                if (self && self->m_phase.kind == Phase::Kind::copying)
                    self->setPhase(Phase::copying(fraction));
            },
            Qt::QueuedConnection);
    };
    inBackground(
        [run = m_run, progress]() -> Steps::StepStatus {
            if (auto failure = Steps::beginJournal(run->source, run->destination))
                return failure;
            return Steps::stage(run->source, run->destination, run->sameVolume, progress, run->cancelled, run->staged);
        },
        [this](const Steps::StepStatus& failure) {
            if (failure)
                fail(*failure, true);
            else
                afterStaging();
        });
}

void EngineLocationMover::cancel()
{
    if (m_run && m_phase.kind != Phase::Kind::finishing)
        m_run->cancelled.store(true);
}

void EngineLocationMover::afterStaging()
{
    // A cancel that came as the last file was copied still holds: nothing is committed yet.
    if (m_run->cancelled.load()) {
        fail(Steps::Failure::cancelled(), true);
        return;
    }
    setPhase(Phase::finishing());
    if (const auto reason = m_run->busy()) {
        inBackground(
            [run = m_run] {
                Steps::discardStaged(run->source, run->destination, run->staged);
                Steps::endJournal(run->source);
                return true;
            },
            [this, message = *reason](bool) { end(Phase::failed(message)); });
        return;
    }
    inBackground([run = m_run] { return Steps::commit(run->destination); },
                 [this](const Steps::StepStatus& failure) {
                     if (failure)
                         fail(*failure, true);
                     else
                         applyNewLocation();
                 });
}

void EngineLocationMover::applyNewLocation()
{
    const core::Status applied = m_run->apply(m_run->destination);
    if (!applied) {
        // The old location is still the saved one, so the engines go back to it.
        const QString message =
            Steps::Failure::fileSystem(applied.error().explanation()).moveFailedMessage();
        inBackground(
            [run = m_run] {
                Steps::withdrawCommitted(run->source, run->destination, run->staged);
                Steps::endJournal(run->source);
                return true;
            },
            [this, message](bool) { end(Phase::failed(message)); });
        return;
    }
    inBackground(
        [run = m_run] {
            // The new place is saved: nothing is to be undone any more.
            Steps::endJournal(run->source);
            return Steps::removeOld(run->source, run->staged);
        },
                 [this](const std::optional<QString>& warning) {
                     end(Phase::done(warning ? QStringLiteral("Moved. The old copy could not be removed: ") + *warning
                                             : QStringLiteral("Engines moved to ") + m_run->destination
                                                   + QLatin1Char('.')));
                 });
}

void EngineLocationMover::fail(const Steps::Failure& failure, bool stagingBegan)
{
    const QString message = failure.moveFailedMessage();
    const bool cancelled = failure.kind == Steps::Failure::Kind::cancelled;
    if (!stagingBegan && !cancelled) {
        end(Phase::failed(message));
        return;
    }
    inBackground(
        [run = m_run, stagingBegan, cancelled] {
            if (stagingBegan) {
                Steps::discardStaged(run->source, run->destination, run->staged);
                Steps::endJournal(run->source);
            }
            // A cancelled move leaves nothing behind; rmdir takes only an empty folder.
            if (cancelled && !run->destinationExisted)
                QDir().rmdir(run->destination);
            return true;
        },
        [this, message](bool) { end(Phase::failed(message)); });
}

void EngineLocationMover::end(const Phase& phase)
{
    setPhase(phase);
    const Finished finished = std::move(m_run->finished);
    m_run.reset();
    if (finished)
        finished();
}

} // namespace sculptory::storage

#include "moc_EngineLocationMover.cpp"
