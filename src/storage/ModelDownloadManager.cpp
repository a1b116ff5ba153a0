/*
 * Tracks one install state per catalogue row and moves it along from three sides: user requests,
 * worker threads and background disk readings. download() starts a worker that posts progress and
 * its outcome back as queued calls; applyProgress() and finishInstall() take these up only while
 * the task's serial still matches. refresh() reads the disk on a pool thread, and applyScan()
 * merges the newest reading into the states. The state, task and estimate tables are changed only
 * on the manager's own thread, so they carry no lock. A row leaves the downloading state before
 * refresh() is called, because refresh() passes over downloading rows.
 */
#include "storage/ModelDownloadManager.h"
#include "core/LongWorkPool.h"
#include "storage/WeightsSource.h"

#include "core/Formatting.h"
#include "core/PathSafety.h"
#include "core/SystemMemory.h"
#include "core/UserDefaults.h"
#include "storage/DownloadNotifier.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelHubClient.h"
#include "storage/ModelRequirements.h"
#include "storage/ModelSources.h"
#include "storage/PhotogrammetrySupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcessEnvironment>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::storage {

using core::EngineKind;

namespace {

// Shown at fraction 0 until the worker's first progress report replaces it.
const QString kFetchingFileList = QStringLiteral("Fetching file list\u2026");

} // namespace

// One running install. The worker holds a copy of `cancel`, not the task itself, so dropping the
// last reference destroys the QThread; whoever does that must have waited for the thread first,
// since Qt does not allow a running one to be destroyed.
struct ModelDownloadManager::InstallTask {
    quint64 serial = 0;
    CancelToken cancel;
    std::unique_ptr<QThread> thread;
};

// What a background reading needs of one row, copied so that the pool thread never reads m_catalog
// or the workspace.
struct ModelDownloadManager::ScanItem {
    QString id;
    QString folder;
    QString marker;
    bool hubCacheLayout = false;
    bool isRepo = false;
    bool isPhotogrammetry = false;
};

// What the disk said about one row. `sizeBytes` stays 0 for absent weights and for photogrammetry,
// which has no folder to measure.
struct ModelDownloadManager::ScanResult {
    QString id;
    bool isPhotogrammetry = false;
    bool present = false;
    std::int64_t sizeBytes = 0;
};

ModelDownloadManager::ModelDownloadManager(ExternalWorkspaceManager& workspace, QObject* parent)
    : ModelDownloadManager(workspace, Options{}, parent)
{
}

// The workspace and any given defaults are held by reference and the notifier by pointer, so they
// must outlive the manager; the catalogue is copied.
ModelDownloadManager::ModelDownloadManager(ExternalWorkspaceManager& workspace, Options options, QObject* parent)
    : QObject(parent),
      m_workspace(workspace),
      m_defaults(options.defaults ? *options.defaults : core::UserDefaults::standard()),
      m_catalog(options.catalog ? *options.catalog : ModelManifest::catalog()),
      m_notifier(options.notifier),
      m_photogrammetrySupported(options.photogrammetrySupported ? options.photogrammetrySupported
                                                                : std::function<bool()>(PhotogrammetrySupport::isAvailable)),
      m_retryWait(options.retryWait ? options.retryWait : DownloadRetry::Wait(DownloadRetry::sleepCancellably)),
      m_physicalMemoryGB(options.physicalMemoryGB.value_or(physicalMemoryGB()))
{
    // The reading is applied from the event loop, so rows with something to read have no state of
    // their own, and answer unknown, until it arrives.
    refresh();
}

ModelDownloadManager::~ModelDownloadManager()
{
    // All are cancelled before the first wait, so the workers wind down side by side and closing
    // takes about as long as the slowest one, not the sum. The waiting cannot be dropped: workers
    // use `this` and m_workspace.
    for (const auto& task : std::as_const(m_tasks))
        task->cancel.cancel();
    for (const auto& task : std::as_const(m_tasks))
        task->thread->wait();
}

ModelInstallState ModelDownloadManager::state(const ModelManifest& row) const
{
    return m_states.value(row.id, ModelInstallState::unknown());
}

bool ModelDownloadManager::isDownloadingAnything() const
{
    // Goes by the states, not by m_tasks, so a cancelled install counts until its worker has
    // reported back.
    for (const ModelInstallState& state : m_states) {
        if (state.isDownloading())
            return true;
    }
    return false;
}

std::optional<double> ModelDownloadManager::etaSeconds(const ModelManifest& row) const
{
    if (const auto it = m_etaSeconds.constFind(row.id); it != m_etaSeconds.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<QString> ModelDownloadManager::remainingText(const ModelManifest& row) const
{
    const auto seconds = etaSeconds(row);
    if (!state(row).isDownloading() || !seconds)
        return std::nullopt;
    return core::formatDuration(*seconds) + QStringLiteral(" left");
}

std::optional<QString> ModelDownloadManager::installFolder(const ModelManifest& row) const
{
    // The folder name is configuration, but a name that is not one plain component would
    // make the folder (and a deletion of it) the whole models folder or something outside.
    if (row.engineKind == EngineKind::objectCapture || !core::PathSafety::isSingleComponent(row.installFolderName))
        return std::nullopt;
    // There is no configuration without a workspace, and then no path can be formed.
    const auto config = m_workspace.config();
    if (!config)
        return std::nullopt;
    if (row.kind.installsInHubCache())
        return config->hfCachePath + QStringLiteral("/hub/") + row.installFolderName;
    return config->modelsPath + QLatin1Char('/') + row.installFolderName;
}

void ModelDownloadManager::download(const ModelManifest& row)
{
    // Memory equal to the minimum is enough: a row asking for 16 starts on a 16 GB computer, one
    // asking for 24 does not. The m_tasks test also refuses a row whose cancelled install is still
    // winding down, so two workers never write into one folder.
    if (row.engineKind == EngineKind::objectCapture || m_physicalMemoryGB < row.minUnifiedMemoryGB
        || m_tasks.contains(row.id) || m_engineMoveInProgress || !m_workspace.isVolumeMounted())
        return;
    const auto folder = installFolder(row);
    if (!folder)
        return;

    // A row without a source never starts: its engine is not offered, and nothing is
    // downloaded only to fail at the last file.
    const WeightsSource source = WeightsSource::of(row, m_defaults);
    if (!source.isAvailable()) {
        setState(row.id, ModelInstallState::failed(source.reason));
        return;
    }

    // Must be set before any report arrives: applyProgress() ignores rows that are not
    // downloading. The fresh tracker and cleared estimate keep an earlier attempt's speed out of
    // this one.
    setState(row.id, ModelInstallState::downloading(0, kFetchingFileList));
    m_etaTrackers.insert(row.id, DownloadETA{});
    setEta(row.id, std::nullopt);

    // The addresses are settled here, before the worker starts, so a later change of the defaults
    // does not affect a running install. The parts keep the order of the manifest's list.
    const QUrl hubBase = ModelSources::hubBase(m_defaults);
    const QUrl releaseBase = ModelSources::releaseBase(m_defaults);
    QList<QUrl> parts;
    for (const QString& address : row.kind.urls)
        parts << ModelSources::archivePartUrl(releaseBase, address);

    auto task = std::make_shared<InstallTask>();
    // Serials are never reused, which tells two installs of the same row apart. If install 3 is
    // deleted and the row started again as 4, a report from 3 still in the queue finds serial 4
    // and is dropped.
    task->serial = m_nextSerial++;
    const quint64 serial = task->serial;
    // The worker holds copies of everything it reads; it reaches the manager only through
    // queued calls, and the manager waits for it before going away.
    task->thread.reset(QThread::create([this, row, folder = *folder, hubBase, parts, source, serial,
                                        cancel = task->cancel, wait = m_retryWait] {
        // Called on the worker thread. The call is queued rather than blocking because stopTask()
        // and the destructor wait for the worker on the manager's thread; a worker waiting for
        // that thread in turn would deadlock.
        const auto progress = [this, id = row.id, serial](double fraction, const QString& detail) {
            QMetaObject::invokeMethod(
                this, [this, id, serial, fraction, detail] { applyProgress(id, serial, fraction, detail); },
                Qt::QueuedConnection);
        };
        const core::Status onDrive = m_workspace.checkBeforeCreating(folder); // never onto an empty mount point
        // A failed drive check becomes the outcome itself, so nothing is downloaded and
        // finishInstall() shows its explanation like any other failure.
        const core::Status outcome =
            !onDrive ? onDrive
            : source.kind == WeightsSource::Kind::hub
                ? ModelHubClient::performDownload(row, {source.repoID, source.files, source.hubCacheLayout}, folder,
                                                  hubBase, progress, cancel, wait)
                : ArchiveInstaller::perform(row, parts, source.archiveSha256, row.kind.bytes, folder, progress, cancel,
                                            wait);
        // Posted from inside the thread, which may therefore still be running when finishInstall()
        // is reached.
        QMetaObject::invokeMethod(
            this, [this, row, serial, outcome] { finishInstall(row.id, serial, outcome); }, Qt::QueuedConnection);
    }));
    m_tasks.insert(row.id, task);
    task->thread->start();
}

void ModelDownloadManager::applyProgress(const QString& id, quint64 serial, double fraction, const QString& detail)
{
    // Reports of a task that has ended, was cancelled or was replaced change nothing.
    const auto task = m_tasks.constFind(id);
    if (task == m_tasks.constEnd() || (*task)->serial != serial || !m_states.value(id, ModelInstallState::unknown()).isDownloading())
        return;
    setState(id, ModelInstallState::downloading(fraction, detail));
    // The tracker may have no estimate to give for a report; the previous one then stays on show
    // instead of flickering away.
    if (auto tracker = m_etaTrackers.find(id); tracker != m_etaTrackers.end()) {
        if (const auto seconds = tracker->update(fraction, DownloadETA::Clock::now()))
            setEta(id, seconds);
    }
}

void ModelDownloadManager::finishInstall(const QString& id, quint64 serial, const core::Status& outcome)
{
    // After stopTask() the entry is gone, or belongs to a newer install, and this outcome no
    // longer matters.
    const auto found = m_tasks.find(id);
    if (found == m_tasks.end() || (*found)->serial != serial)
        return;
    // The local reference keeps the task alive past the erase until its thread has ended.
    const std::shared_ptr<InstallTask> task = *found;
    m_tasks.erase(found);
    task->thread->wait();

    const ModelManifest* row = nullptr;
    for (const ModelManifest& candidate : m_catalog) {
        if (candidate.id == id)
            row = &candidate;
    }
    // Success is tested before cancellation: an install that completed just as it was cancelled
    // still counts as installed.
    if (outcome.ok() && row) {
        // Announced only once the marker shows the weights are really in place.
        const auto folder = installFolder(*row);
        if (folder && markerPresent(row->installMarker, row->kind.installsInHubCache(), *folder)) {
            // The size is not known yet; the refresh() below measures the folder and replaces the
            // 0.
            setState(id, ModelInstallState::installed(0));
            if (m_notifier) {
                m_notifier->playCompletionSoundIfEnabled();
                m_notifier->notifyDownloadFinished(row->name);
            }
        } else {
            setState(id, ModelInstallState::failed(QStringLiteral("The download of ") + row->name
                                                   + QStringLiteral(" ended, but its files are incomplete (")
                                                   + row->installMarker + QStringLiteral(" is missing).")));
        }
    } else if (task->cancel.isCancelled()) {
        // A cancelled worker also ends without success, so this case comes before the failure one;
        // otherwise the user's own cancel would be shown as an error.
        setState(id, ModelInstallState::notInstalled());
    } else if (!outcome.ok()) {
        setState(id, ModelInstallState::failed(outcome.error().explanation()));
    }
    m_etaTrackers.remove(id);
    setEta(id, std::nullopt);
    // The row's task is gone and its state is settled, so this reading includes it again.
    refresh();
}

// Only raises the flag. The task stays registered and the row stays downloading until the worker
// notices and finishInstall() runs.
void ModelDownloadManager::cancel(const ModelManifest& row)
{
    if (const auto task = m_tasks.constFind(row.id); task != m_tasks.constEnd())
        (*task)->cancel.cancel();
}

// Blocks the caller until the worker has ended. With the entry erased first, reports already
// queued find no task. The row's state is left as downloading, so the caller must set a new one.
void ModelDownloadManager::stopTask(const QString& id)
{
    const auto found = m_tasks.find(id);
    if (found == m_tasks.end())
        return;
    const std::shared_ptr<InstallTask> task = *found;
    m_tasks.erase(found);
    task->cancel.cancel();
    task->thread->wait();
    m_etaTrackers.remove(id);
    setEta(id, std::nullopt);
}

core::Status ModelDownloadManager::deleteModel(const ModelManifest& row)
{
    const auto folder = installFolder(row);
    if (!folder)
        return core::Done{};
    if (m_tasks.contains(row.id)) {
        stopTask(row.id);
        // Set before the removal, so a removal that fails does not leave the row downloading with
        // no task behind it.
        setState(row.id, ModelInstallState::notInstalled());
    }
    const QFileInfo item(*folder);
    // exists() follows links and answers false for one whose target is gone, so the second test is
    // needed to remove a dangling link.
    if (item.exists() || item.isSymLink()) {
        if (auto removed = m_workspace.removeWorkspaceItem(*folder); !removed)
            return removed;
    }
    setState(row.id, ModelInstallState::notInstalled());
    refresh();
    return core::Done{};
}

void ModelDownloadManager::refresh()
{
    // Readings run in the background and can finish out of order; only the newest one is
    // applied, so an older reading never brings back a state the disk no longer has.
    const quint64 generation = ++m_scanGeneration;
    QList<ScanItem> items;
    const bool mounted = m_workspace.isVolumeMounted();
    for (const ModelManifest& row : std::as_const(m_catalog)) {
        // The task decides this row's state; a half-filled folder would read as not installed.
        if (state(row).isDownloading())
            continue;
        if (row.engineKind == EngineKind::objectCapture) {
            items.append({row.id, {}, {}, false, false, true});
            continue;
        }
        const auto folder = mounted ? installFolder(row) : std::nullopt;
        if (!folder) {
            // With the drive away nothing can be said about the weights, so the row becomes
            // unknown, not "not installed". This also replaces an earlier failure.
            setState(row.id, ModelInstallState::unknown());
            continue;
        }
        items.append({row.id, *folder, row.installMarker, row.kind.installsInHubCache(),
                      row.kind.kind == ModelInstallKind::Case::huggingFaceRepo, false});
    }
    if (items.isEmpty()) {
        emit reloadFinished();
        return;
    }

    // Marker tests, the pipeline patch, folder walks and the photogrammetry probe touch the
    // disk and start a process: they run in the background on copies of what they need.
    auto* watcher = new QFutureWatcher<QList<ScanResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Comes before the generation test so that watchers of dropped readings are freed too.
        watcher->deleteLater();
        if (generation != m_scanGeneration)
            return; // a later refresh replaced this reading
        applyScan(watcher->result());
        emit reloadFinished();
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [items, probe = m_photogrammetrySupported] {
        QList<ScanResult> results;
        for (const ScanItem& item : items) {
            if (item.isPhotogrammetry) {
                results.append({item.id, true, probe(), 0});
                continue;
            }
            const bool present = markerPresent(item.marker, item.hubCacheLayout, item.folder);
            // Runs before the folder is measured, and only on repositories whose marker is there,
            // never on an unfinished install.
            if (present && item.isRepo)
                ModelHubClient::swapRembgToBiRefNet(item.folder);
            results.append({item.id, false, present, present ? ExternalWorkspaceManager::allocatedSize(item.folder) : 0});
        }
        return results;
    }));
}

void ModelDownloadManager::applyScan(const QList<ScanResult>& results)
{
    for (const ScanResult& result : results) {
        const ModelInstallState current = m_states.value(result.id, ModelInstallState::unknown());
        if (current.isDownloading())
            continue; // an install started while the disk was read
        // Photogrammetry that is unavailable reads as unknown: "not installed" would suggest a
        // download, and download() refuses these rows.
        if (result.isPhotogrammetry)
            setState(result.id, result.present ? ModelInstallState::installed(0) : ModelInstallState::unknown());
        else if (result.present)
            setState(result.id, ModelInstallState::installed(result.sizeBytes));
        else if (current.kind() != ModelInstallState::Kind::failed)
            setState(result.id, ModelInstallState::notInstalled());
    }
}

void ModelDownloadManager::setState(const QString& id, const ModelInstallState& state)
{
    // Equal states are swallowed so that repeated readings do not make the window redraw. The
    // table is updated before the signals, so a slot asking for the state gets the new one.
    if (const auto it = m_states.constFind(id); it != m_states.constEnd() && *it == state)
        return;
    m_states.insert(id, state);
    emit stateChanged(id);
    emit statesChanged();
}

void ModelDownloadManager::setEta(const QString& id, std::optional<double> seconds)
{
    // Having no entry means having no estimate, so going from none to none emits nothing.
    const auto it = m_etaSeconds.constFind(id);
    const std::optional<double> current = it == m_etaSeconds.constEnd() ? std::nullopt : std::optional<double>(*it);
    if (current == seconds)
        return;
    if (seconds)
        m_etaSeconds.insert(id, *seconds);
    else
        m_etaSeconds.remove(id);
    emit etaChanged(id);
}

int ModelDownloadManager::physicalMemoryGB()
{
    return core::physicalMemoryGB();
}

int ModelDownloadManager::neededRuntimeGB(const ModelManifest& row)
{
    // Being static, this reads the standard defaults and the real memory, not the ones handed to a
    // manager through Options.
    const bool preferHighDetail =
        core::UserDefaults::standard().boolValue(QStringLiteral("preferHighDetailTexture")).value_or(false);
    return ModelRequirements::neededRuntimeGB(row, physicalMemoryGB(), preferHighDetail);
}

bool ModelDownloadManager::devEngineAvailable(const ModelManifest& row)
{
    return ModelRequirements::devEngineAvailable(row.engineKind, QProcessEnvironment::systemEnvironment(),
                                                 QDir::homePath());
}

bool ModelDownloadManager::markerPresent(const QString& marker, bool hubCacheLayout, const QString& folder)
{
    // Tested before the marker, which may already have been downloaded while other files are still
    // to come.
    if (QFileInfo::exists(folder + QLatin1Char('/') + QString::fromLatin1(ModelHubClient::kIncompleteFlagName)))
        return false;
    if (!hubCacheLayout)
        return QFileInfo::exists(folder + QLatin1Char('/') + marker);
    const QString snapshots = folder + QStringLiteral("/snapshots");
    const QStringList entries =
        QDir(snapshots).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // One snapshot with the marker is enough, as in snapshots/abc/marker; a missing snapshots
    // folder lists as empty and answers false.
    for (const QString& entry : entries) {
        if (QFileInfo::exists(snapshots + QLatin1Char('/') + entry + QLatin1Char('/') + marker))
            return true;
    }
    return false;
}

} // namespace sculptory::storage

#include "moc_ModelDownloadManager.cpp"
