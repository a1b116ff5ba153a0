// A run's events: what each does to the coordinator's state, stage timing, and the two log
// files of the job folder (appended on the file thread, in order).

#include "generation/GenerationCoordinator.h"

#include "core/Formatting.h"
#include "core/PathSafety.h"
#include "core/SystemMemory.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/detail/JobFolder.h"
#include "generation/detail/RunState.h"
#include "generation/detail/SerialWorker.h"
#include "storage/StorageMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>

namespace sculptory::generation {

namespace {

using Event = core::GenerationProgressEvent;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// newly added stage. The empty return after it is reached only by a value outside the enumeration.
QString stageTitle(core::GenerationStage stage)
{
    using core::GenerationStage;
    switch (stage) {
    case GenerationStage::validatingInput: return QStringLiteral("Validating input");
    case GenerationStage::preparingImage: return QStringLiteral("Preparing image");
    case GenerationStage::loadingModel: return QStringLiteral("Loading model");
    case GenerationStage::generatingStructure: return QStringLiteral("Generating structure");
    case GenerationStage::generatingMesh: return QStringLiteral("Generating mesh");
    case GenerationStage::bakingTextures: return QStringLiteral("Baking textures");
    case GenerationStage::exportingGLB: return QStringLiteral("Exporting model");
    case GenerationStage::exportingUSDZ: return QStringLiteral("Exporting USDZ");
    case GenerationStage::finished: return QStringLiteral("Finished");
    }
    return {};
}

QString logEntry(const QString& message)
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + message;
}

// Takes the kernel's own estimate of the memory programs can still claim, which counts reclaimable
// cache and is therefore higher than plain free memory. Returns none when the file or the entry is
// absent.
std::optional<double> availableMemoryGB()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read in one go, because files under /proc report a size of zero and a loop that tests for
    // the end of the file could stop before the first line.
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            // The label and the number are separated by a run of spaces, which simplified()
            // reduces to one, leaving label, number and unit. The number is in units of 1024
            // bytes: 16777216 gives 16.0.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts[1].toDouble() * 1024.0 / 1073741824.0;
        }
    }
    return std::nullopt;
}

// The hottest thermal zone, in the four words the log uses.
QString thermalState()
{
    const QDir zones(QStringLiteral("/sys/class/thermal"));
    std::optional<double> hottest;
    for (const QString& zone : zones.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::System)) {
        QFile file(zones.filePath(zone + QStringLiteral("/temp")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // The kernel reports thousandths of a degree, so 47000 becomes 47.0. A zone whose reading
        // fails or is not a number leaves ok false and does not count.
        const double celsius = file.readAll().trimmed().toDouble(&ok) / 1000.0;
        if (ok)
            hottest = std::max(hottest.value_or(celsius), celsius);
    }
    if (!hottest)
        return QStringLiteral("unknown");
    // The limits are tested in rising order and each belongs to the word above it: 84.9 is fair,
    // 85 is serious.
    if (*hottest < 70)
        return QStringLiteral("nominal");
    if (*hottest < 85)
        return QStringLiteral("fair");
    if (*hottest < 95)
        return QStringLiteral("serious");
    return QStringLiteral("critical");
}

} // namespace

QString GenerationCoordinator::systemSnapshotLine()
{
    // Total memory also stands in for the available figure when that cannot be read, so the log
    // line always has a number in both places.
    const double physical = core::physicalMemoryGB();
    return QStringLiteral("System: %1 GB of %2 GB free, thermal %3")
        .arg(availableMemoryGB().value_or(physical), 0, 'f', 1)
        .arg(physical, 0, 'f', 0)
        .arg(thermalState());
}

void GenerationCoordinator::handle(const Event& event)
{
    // The path and the line are copied into the task, since it runs later on the file thread, when
    // the member may already name another run's file.
    if (m_eventsFile)
        m_fileWorker->post([path = *m_eventsFile, line = event.jsonLine()] { detail::JobFolder::appendLine(path, line); });

    if (const auto* stage = event.as<Event::StageStarted>()) {
        noteStage(stage->stage);
        setCurrentStage(stage->stage);
        setStagePercent(0);
        setStageMessage(stage->message);
        appendUILog(QStringLiteral("→ ") + stageTitle(stage->stage));
    } else if (const auto* progress = event.as<Event::Progress>()) {
        // Progress can arrive for a stage that was never announced. The reset must come before the
        // maximum taken below, or the old stage's value would stick: after 80 in one stage, a
        // first 5 in the next shows 5, and a later 3 still shows 5.
        if (m_currentStage != progress->stage)
            setStagePercent(0);
        noteStage(progress->stage);
        setCurrentStage(progress->stage);
        setPercent(int(progress->percent));
        setStagePercent(std::max(m_stagePercent, int(progress->stagePercent)));
        if (!progress->message.isEmpty())
            setStageMessage(progress->message);
    } else if (const auto* artifact = event.as<Event::Artifact>()) {
        handleArtifact(artifact->kind, artifact->path);
    } else if (const auto* log = event.as<Event::Log>()) {
        appendUILog(log->message);
    } else if (const auto* finished = event.as<Event::JobFinished>()) {
        setPercent(100);
        setCurrentStage(core::GenerationStage::finished);
        // The engine's own duration is used only for a run that was never paused; otherwise the
        // coordinator's clock is, because it leaves out the paused time.
        const double paused = m_run ? m_run->pausedTotal : 0;
        const double runtime = paused > 0 ? elapsedSeconds() : finished->durationSeconds;
        appendUILog(QStringLiteral("Finished in ") + core::formatDuration(runtime));
        finalize(core::JobStatus::completed, runtime, std::nullopt);
    } else if (const auto* error = event.as<Event::Error>()) {
        // Recorded before finalize runs, while m_currentStage still names the stage in which the
        // error arrived.
        setFailedStage(m_currentStage);
        appendUILog(QStringLiteral("ERROR: ") + error->message);
        finalize(core::JobStatus::failed, elapsedSeconds(), error->message);
    } else if (event.as<Event::JobCancelled>()) {
        appendUILog(QStringLiteral("Cancelled"));
        finalize(core::JobStatus::cancelled, elapsedSeconds(), std::nullopt);
    }
}

void GenerationCoordinator::handleArtifact(core::ArtifactKind kind, const QString& path)
{
    using core::ArtifactKind;
    const QString name = QFileInfo(path).fileName();
    // An engine names its files itself; only files inside its own job folder are taken.
    const bool inside = m_run && QFileInfo(path).isAbsolute() && core::PathSafety::isStrictlyInside(m_run->jobFolder, path);
    // Relative paths are refused too, and so is everything that arrives without a run, as there is
    // then no job folder to compare with.
    if (!inside) {
        appendUILog(QStringLiteral("Ignored artifact %1 outside the job folder: %2").arg(core::toRaw(kind), path));
        return;
    }
    appendUILog(QStringLiteral("Artifact %1: %2").arg(core::toRaw(kind), name));
    // Changes one path field, chosen by member pointer, on a copy of the job and hands that to the
    // setter, which needs the old value intact to detect a change and notify.
    auto setJobPath = [&](std::optional<QString> core::GenerationJob::*field) {
        if (!m_currentJob)
            return;
        core::GenerationJob job = *m_currentJob;
        job.*field = path;
        setCurrentJob(job);
    };
    switch (kind) {
    case ArtifactKind::glb: setJobPath(&core::GenerationJob::glbPath); break;
    case ArtifactKind::usdz: setJobPath(&core::GenerationJob::usdzPath); break;
    case ArtifactKind::preview: setJobPath(&core::GenerationJob::previewImagePath); break;
    case ArtifactKind::prepared: setJobPath(&core::GenerationJob::preparedImagePath); break;
    case ArtifactKind::step: setStepPreviewPath(path); break;
    case ArtifactKind::stepPoints:
        setStepPointsPath(path);
        // The path setter stays silent when the path is the same, so the counter is what tells a
        // view to reload a points file that was rewritten in place.
        ++m_stepPointsVersion;
        emit stepPointsVersionChanged();
        break;
    case ArtifactKind::obj:
    case ArtifactKind::stl: break;
    }
}

void GenerationCoordinator::noteStage(core::GenerationStage stage)
{
    // Progress events repeat their stage many times; only a change of stage adds an entry. A stage
    // entered again after another one gets a second entry.
    if (!m_stageStarts.isEmpty() && m_stageStarts.back().stage == stage)
        return;
    // One reading serves as both the end of the previous stage and the start of this one, so the
    // stages leave no gap: a start at 12 and a reading of 47 log 35 seconds.
    const double now = elapsedSeconds();
    if (preference("stageTimingsInLog") && !m_stageStarts.isEmpty()) {
        const StageStart& previous = m_stageStarts.back();
        appendUILog(stageTitle(previous.stage) + QStringLiteral(" took ") + core::formatDuration(now - previous.at));
    }
    if (preference("detailedLogging"))
        appendUILog(systemSnapshotLine());
    QList<StageStart> starts = m_stageStarts;
    starts << StageStart{stage, now};
    setStageStarts(starts);
}

void GenerationCoordinator::appendUILog(const QString& message)
{
    const QString entry = logEntry(message);
    QStringList lines = m_logLines;
    lines << entry;
    // Only the visible list is trimmed, oldest lines first; the log file receives every entry.
    if (lines.size() > kMaxLogLines)
        lines.remove(0, lines.size() - kMaxLogLines);
    setLogLines(lines);
    if (m_logsFile)
        m_fileWorker->post([path = *m_logsFile, entry] { detail::JobFolder::appendLine(path, entry); });
}

void GenerationCoordinator::appendJobLog(const QString& jobID, const QString& message)
{
    // The job shown now takes the line into its visible log as well; any other job (one
    // finished before the current run) only into its own logs.txt.
    if (m_logJobID == jobID) {
        appendUILog(message);
        return;
    }
    const auto job = m_services.history->job(jobID);
    if (!job || job->jobFolderPath.isEmpty())
        return;
    // The entry is stamped now, when the task is posted, not when it is written. The folder is
    // checked inside the task because the job may be deleted while the task waits.
    m_fileWorker->post([path = QDir(job->jobFolderPath).filePath(detail::JobFolder::kLogs), entry = logEntry(message)] {
        if (QFileInfo(path).dir().exists())
            detail::JobFolder::appendLine(path, entry);
    });
}

void GenerationCoordinator::streamEnded(const std::optional<QString>& errorMessage)
{
    if (!m_run)
        return;
    // Both endings are fed through handle as ordinary events, so they reach the log files and
    // finalize just as an engine's own would.
    if (m_phase.isGenerating() && errorMessage)
        handle(Event::Error{*errorMessage, false});
    // Tested again because the error above has already gone through finalize; this block is for a
    // stream that ended with neither a result nor an error message.
    if (m_phase.isGenerating()) {
        if (m_run->cancelRequested)
            handle(Event::JobCancelled{});
        else
            handle(Event::Error{QStringLiteral("The backend stopped without reporting a result."), false});
    }
    // The stream emitted this signal: it is deleted once the signal has returned.
    if (m_run->stream)
        m_run->stream.release()->deleteLater();
    // Dropped only after the events above, which still read the run's pause total and cancel flag.
    m_run.reset();
    setIsPaused(false);
    if (m_services.storage)
        m_services.storage->refreshFreeSpace();
    if (m_runEnded)
        m_runEnded();
    // Must stay last: it may begin a new run, whose state the clean-up above would otherwise wipe.
    startNextFromQueue();
}

} // namespace sculptory::generation
