/*
 * Keeps free-space figures and folder sizes current while the slow queries run off the GUI thread.
 * Each request copies what it needs on the GUI thread, queries the file system in a shared pool
 * under a stall limit, and posts the results back, where the publish methods compare, store and
 * signal them. One flag per kind of work prevents overlapping runs: free-space callers queue as
 * waiters, while a size request is remembered and repeated. A free-space result is also checked
 * against the workspace manager's present layout and mount ticket, and is read again if outdated.
 */
#include "storage/StorageMonitor.h"

#include "core/WorkspaceConfig.h"
#include "storage/DiskUsage.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/GuardedCall.h"
#include "storage/VolumeQueries.h"
#include "storage/WorkspaceVolumeGuard.h"
#include "storage/detail/FileSystemPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace sculptory::storage {

// Outside the anonymous namespace: the monitor's own FreeSpaceReading holds two of these.
namespace detail {
struct VolumeReading {
    std::optional<std::int64_t> freeBytes;
    std::optional<std::int64_t> totalBytes;
    std::optional<QString> volumeID;
};
} // namespace detail

namespace {

using detail::VolumeReading;

// Each query can fail by itself, so one value may be missing while the others are present. The
// calls can hang on a dead mount, which is why callers wrap this in runGuarded().
VolumeReading readVolume(const QString& path)
{
    return {VolumeQueries::freeSpace(path), VolumeQueries::totalSpace(path), VolumeQueries::volumeID(path)};
}

// Runs `work` on the GUI thread, unless the monitor is gone by then.
template <typename Work>
void onGuiThread(QPointer<StorageMonitor> monitor, Work work)
{
    // The call is posted to the application object because the monitor may be destroyed while the
    // worker runs. The pointer is tested inside the posted call, on the thread the monitor lives
    // on, so it cannot vanish between the test and the work.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [monitor, work = std::move(work)]() mutable {
            if (monitor)
                work(monitor.data());
        },
        Qt::QueuedConnection);
}

} // namespace

struct StorageMonitor::FreeSpaceReading {
    std::optional<core::WorkspaceConfig> config; // the layout the reading was taken for
    quint64 mountReading = 0;                    // the workspace manager's ticket for it
    detail::VolumeReading home;
    bool workspaceMounted = false;
    detail::VolumeReading workspace;
};

StorageMonitor::WorkspaceState StorageMonitor::WorkspaceState::evaluate(bool configured, bool mounted,
                                                                        std::optional<std::int64_t> freeBytes)
{
    if (!configured)
        return {Kind::notConfigured, 0};
    if (!mounted)
        return {Kind::disconnected, 0};
    const std::int64_t free = freeBytes.value_or(0);
    // Both limits are exclusive: exactly 10,000,000,000 free bytes is low, not blocked, and
    // exactly 30,000,000,000 is ok.
    if (free < kBlockedBelowBytes)
        return {Kind::blocked, free};
    if (free < kLowBelowBytes)
        return {Kind::low, free};
    return {Kind::ok, free};
}

StorageMonitor::StorageMonitor(ExternalWorkspaceManager* workspace, QObject* parent)
    : StorageMonitor(workspace, Options{}, parent)
{
}

StorageMonitor::StorageMonitor(ExternalWorkspaceManager* workspace, Options options, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_options(std::move(options))
{
    Q_ASSERT(m_workspace);
    if (m_options.homePath.isEmpty())
        m_options.homePath = QDir::homePath();
    refreshFreeSpace();
    // An unplugged drive is reported as soon as the workspace manager notices, not at the
    // next periodic reading.
    connect(m_workspace, &ExternalWorkspaceManager::isVolumeMountedChanged, this, [this] { refreshFreeSpace(); });
    connect(m_workspace, &ExternalWorkspaceManager::configChanged, this, [this] { refreshFreeSpace(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.refreshInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { refreshFreeSpace(); });
    m_timer->start();
}

StorageMonitor::~StorageMonitor() = default;

StorageMonitor::WorkspaceState StorageMonitor::workspaceState() const
{
    return WorkspaceState::evaluate(m_workspace->config().has_value(), m_workspace->isVolumeMounted(),
                                    m_workspaceFreeBytes);
}

void StorageMonitor::refreshFreeSpace(std::function<void()> done)
{
    // The callback is queued before the running check, so a caller that joins a refresh in
    // progress is still called when it publishes.
    if (done)
        m_freeSpaceWaiters.push_back(std::move(done));
    if (m_isRefreshingFreeSpace)
        return;
    m_isRefreshingFreeSpace = true;

    // Config, ticket and drives are copied here on the GUI thread, so the worker does not touch
    // the manager. The ticket is taken before the drive is looked at, which lets
    // publishFreeSpace() learn whether a newer look has overtaken this one.
    const QPointer<StorageMonitor> self(this);
    (void)QtConcurrent::run(detail::fileSystemPool(), [self, home = m_options.homePath, config = m_workspace->config(),
                             mountReading = m_workspace->beginMountReading(), drives = m_workspace->drives(),
                             limit = m_options.stallLimit] {
        FreeSpaceReading reading;
        reading.config = config;
        reading.mountReading = mountReading;
        reading.home = runGuarded<VolumeReading>([home](const Heartbeat&) { return readVolume(home); }, limit,
                                                 home.toStdString())
                           .value_or(VolumeReading{});
        // A drive that does not answer, or an empty mount point left by one, counts as
        // disconnected.
        if (config && WorkspaceVolumeGuard::isWorkspaceMounted(*config, drives)) {
            const QString path = config->workspacePath;
            const auto workspace = runGuarded<VolumeReading>([path](const Heartbeat&) { return readVolume(path); },
                                                             limit, path.toStdString());
            if (workspace) {
                reading.workspaceMounted = true;
                reading.workspace = *workspace;
            }
        }
        onGuiThread(self, [reading = std::move(reading)](StorageMonitor* monitor) {
            monitor->publishFreeSpace(reading);
        });
    });
}

void StorageMonitor::publishFreeSpace(const FreeSpaceReading& reading)
{
    // The flag is cleared first because the retry below would otherwise return at once and leave
    // the waiters stuck.
    m_isRefreshingFreeSpace = false;
    // A reading taken for a layout that has since been replaced says nothing about the new
    // one, and one that a newer look at the drive overtook (the drive went or came back
    // meanwhile) is out of date: read again, and let the waiters wait for that.
    if (reading.config != m_workspace->config()
        || !m_workspace->applyMountReading(reading.mountReading, reading.workspaceMounted)) {
        // No callback is passed: the earlier ones are still in m_freeSpaceWaiters and run when a
        // reading is accepted. The layout test comes first in the condition, so a mount state read
        // for an old layout is not handed to the manager.
        refreshFreeSpace();
        return;
    }

    const bool mounted = reading.config && reading.workspaceMounted;
    const std::int64_t internalFree = reading.home.freeBytes.value_or(0);
    const std::int64_t internalTotal = reading.home.totalBytes.value_or(0);
    const auto workspaceFree = mounted ? reading.workspace.freeBytes : std::nullopt;
    const auto workspaceTotal = mounted ? reading.workspace.totalBytes : std::nullopt;
    // Both IDs must be known and differ; an unknown volume is not called separate.
    const bool separate = mounted && reading.home.volumeID && reading.workspace.volumeID
                          && *reading.home.volumeID != *reading.workspace.volumeID;

    // The comparison is made before the members are overwritten, and the signal is sent after all
    // are stored, so slots see one consistent set of values.
    const bool changed = internalFree != m_internalFreeBytes || internalTotal != m_internalTotalBytes
                         || workspaceFree != m_workspaceFreeBytes || workspaceTotal != m_workspaceTotalBytes
                         || separate != m_workspaceIsSeparateDrive;
    m_internalFreeBytes = internalFree;
    m_internalTotalBytes = internalTotal;
    m_workspaceFreeBytes = workspaceFree;
    m_workspaceTotalBytes = workspaceTotal;
    m_workspaceIsSeparateDrive = separate;
    if (changed)
        emit freeSpaceChanged();

    // The list is emptied before the callbacks run, because a callback may call refreshFreeSpace()
    // and add a new waiter, which belongs to the next reading.
    auto waiters = std::move(m_freeSpaceWaiters);
    m_freeSpaceWaiters.clear();
    for (auto& waiter : waiters)
        waiter();
}

void StorageMonitor::refreshFolderSizes(const std::optional<QString>& modelFolder)
{
    if (m_isMeasuringSizes) {
        // The outer optional records that a request was made, the inner one whether it named a
        // folder. A later request replaces an earlier one.
        m_sizesAskedAgain = modelFolder;
        return;
    }
    const auto config = m_workspace->config();
    if (!config || !m_workspace->isVolumeMounted()) {
        // Empty sizes replace the old ones, so figures from a drive that is gone do not linger.
        publishSizes({});
        return;
    }
    setMeasuringSizes(true);

    const QString engineRoot = config->engineRootPath.value_or(config->workspacePath);
    const QStringList engineFolders{engineRoot + QStringLiteral("/Engines"), config->modelsPath, config->hfCachePath,
                                    config->pythonEnvsPath};
    const QPointer<StorageMonitor> self(this);
    const auto limit = m_options.stallLimit;
    (void)QtConcurrent::run(detail::fileSystemPool(), [self, config = *config, engineFolders, modelFolder, limit] {
        const auto measure = [limit](const QString& path) {
            return runGuarded<std::int64_t>(
                [path](const Heartbeat& heartbeat) { return DiskUsage::allocatedSize(path, heartbeat); }, limit,
                path.toStdString());
        };

        FolderSizes sizes;
        sizes.jobs = measure(config.jobsPath);
        sizes.temp = measure(config.tempPath);
        sizes.outputs = measure(config.outputsPath);
        onGuiThread(self, [sizes](StorageMonitor* monitor) {
            // Each stage starts from the sizes now held and replaces just its own fields, so the
            // results of the other stages stay visible until they are measured anew.
            FolderSizes next = monitor->m_sizes;
            next.jobs = sizes.jobs;
            next.temp = sizes.temp;
            next.outputs = sizes.outputs;
            monitor->publishSizes(next);
        });

        std::optional<std::int64_t> engines = 0;
        for (const QString& folder : engineFolders) {
            const auto size = measure(folder);
            // One unknown folder makes the whole sum unknown: sizes of 5, none and 2 give none,
            // not 7.
            engines = engines && size ? std::optional(*engines + *size) : std::nullopt;
        }
        const auto modelFolderSize = modelFolder ? measure(*modelFolder) : std::nullopt;
        onGuiThread(self, [engines, modelFolderSize](StorageMonitor* monitor) {
            FolderSizes next = monitor->m_sizes;
            next.engines = engines;
            next.modelFolder = modelFolderSize;
            monitor->publishSizes(next);
        });

        const auto workspace = measure(config.workspacePath);
        onGuiThread(self, [workspace](StorageMonitor* monitor) {
            FolderSizes next = monitor->m_sizes;
            next.workspace = workspace;
            monitor->publishSizes(next);
            // Measuring must be off before the repeat, or refreshFolderSizes() would merely store
            // the request again. The exchange empties the slot first, so the stored request causes
            // one repeat.
            monitor->setMeasuringSizes(false);
            if (const auto again = std::exchange(monitor->m_sizesAskedAgain, std::nullopt))
                monitor->refreshFolderSizes(*again);
        });
    });
}

void StorageMonitor::publishSizes(const FolderSizes& sizes)
{
    const bool changed = sizes.outputs != m_sizes.outputs || sizes.jobs != m_sizes.jobs
                         || sizes.workspace != m_sizes.workspace || sizes.modelFolder != m_sizes.modelFolder
                         || sizes.engines != m_sizes.engines || sizes.temp != m_sizes.temp;
    m_sizes = sizes;
    if (changed)
        emit folderSizesChanged();
}

void StorageMonitor::setMeasuringSizes(bool measuring)
{
    if (m_isMeasuringSizes == measuring)
        return;
    m_isMeasuringSizes = measuring;
    emit isMeasuringSizesChanged(measuring);
}

} // namespace sculptory::storage

#include "moc_StorageMonitor.cpp"
