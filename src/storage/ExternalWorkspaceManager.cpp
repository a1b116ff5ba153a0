/*
 * Keeps the chosen workspace layout, saves it as a JSON file, tracks whether its drive is mounted,
 * and confines deletions to the folders that layout names. A new layout passes policy, mount and
 * write checks, is written to disk, and only then replaces the shared copy, which a mutex guards
 * and other code reads as a snapshot. Mount checks and temporary-file cleaning run on a worker
 * pool with copied values and hand their results back through the application's event loop.
 * Numbered mount readings keep a slow, older answer from overwriting a newer one.
 */
#include "storage/ExternalWorkspaceManager.h"

#include "core/AtomicFile.h"
#include "core/ErrorCatalog.h"
#include "core/ExistingFolder.h"
#include "core/UserDefaults.h"
#include "core/WorkspaceBounds.h"
#include "storage/BusyPaths.h"
#include "storage/DiskUsage.h"
#include "storage/EngineMoveSteps.h"
#include "storage/GuardedCall.h"
#include "storage/MountTable.h"
#include "storage/MountWatcher.h"
#include "storage/StorageErrors.h"
#include "storage/VolumeQueries.h"
#include "storage/WorkspaceVolumeGuard.h"
#include "storage/detail/FileSystemPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <algorithm>

#include <unistd.h>

namespace sculptory::storage {

using core::AppError;
using core::Done;
using core::Status;
using core::WorkspaceConfig;

namespace {

// Compares text only, and expects a root that is already standardized. The added slash keeps
// siblings out: for root "/a/b" the prefix is "/a/b/", so "/a/bc" fails and "/a/b/c" passes. The
// root itself does not count as inside.
bool lexicallyInside(const QString& root, const QString& path)
{
    const QString standardized = WorkspaceConfig::standardizedPath(path);
    const QString prefix = root + QLatin1Char('/');
    return standardized.startsWith(prefix) && standardized.size() > prefix.size();
}

// The stored file came from disk and decides what deletions may touch, so it must still
// describe a folder the policy accepts.
bool isAcceptableStoredLayout(const WorkspaceConfig& config, const core::WorkspacePathPolicy& policy)
{
    const auto acceptable = [&policy](const QString& path) {
        // A path that standardizing would change is rejected, because later checks compare these
        // stored strings directly.
        return QDir::isAbsolutePath(path) && WorkspaceConfig::standardizedPath(path) == path
               && policy.evaluate(path).isAllowed;
    };
    // A missing engine root is fine, but one that is present and unacceptable rejects the whole
    // layout.
    return acceptable(config.workspacePath) && (!config.engineRootPath || acceptable(*config.engineRootPath));
}

// The JSON form of the file: indented, keys sorted, and every "/" written as "\/", the way
// the file has always been written (readers take both forms).
QByteArray encodedConfigFile(const WorkspaceConfig& config)
{
    QByteArray text = QByteArray::fromStdString(config.toJson().dump(2)); // keys sort: std::map order
    // Replacing over the finished text is sound because a slash in JSON can occur only inside a
    // string, where "\/" is a valid escape: "/Volumes/D" becomes "\/Volumes\/D".
    text.replace("/", "\\/");
    text.append('\n');
    return text;
}

} // namespace

// Paths relative to the workspace, which adoptWorkspace creates with their parents. "Temp" has to
// stay in the list, since the write probe is placed there.
const QStringList& ExternalWorkspaceManager::subfolders()
{
    static const QStringList folders{
        QStringLiteral("Repos/BackendCandidates"), QStringLiteral("Models/TRELLIS2"), QStringLiteral("HFCache/hub"),
        QStringLiteral("HFCache/transformers"),    QStringLiteral("HFCache/torch"),   QStringLiteral("HFCache/pip"),
        QStringLiteral("HFCache/uv"),              QStringLiteral("PythonEnvs"),      QStringLiteral("Outputs"),
        QStringLiteral("Jobs"),                    QStringLiteral("Temp"),            QStringLiteral("Logs"),
    };
    return folders;
}

ExternalWorkspaceManager::ExternalWorkspaceManager(QString configDirectory, QObject* parent)
    : ExternalWorkspaceManager(std::move(configDirectory), Options{}, parent)
{
}

// Options left unset fall back to the system's defaults, path policy and mount test. The order in
// the body matters: the mount state is worked out from the loaded layout, and the recovery of a
// cut-short move needs both.
ExternalWorkspaceManager::ExternalWorkspaceManager(QString configDirectory, Options options, QObject* parent)
    : QObject(parent)
    , m_configDirectory(std::move(configDirectory))
    , m_defaults(options.defaults ? *options.defaults : core::UserDefaults::standard())
    , m_pathPolicy(options.pathPolicy ? *options.pathPolicy : VolumeQueries::systemPathPolicy())
    , m_isMountPoint(options.isMountPoint ? options.isMountPoint : VolumeQueries::isMountPoint)
{
    m_isExternalVolume = m_defaults.boolValue(QString::fromLatin1(kExternalDefaultsKey)).value_or(false);
    loadStoredConfig();
    refreshMountState();
    if (options.recoverInterruptedMoves && m_config && m_isVolumeMounted) {
        // Only while the engine root is still the saved location: a move that got as far
        // as saving the new place keeps it.
        const QString engineRoot = m_config->engineRootPath.value_or(m_config->workspacePath);
        (void)QtConcurrent::run(detail::fileSystemPool(), [engineRoot] {
            // Works on a copied path and does not touch the manager, so it may outlast it.
            if (EngineMoveSteps::recoverInterrupted(engineRoot))
                qWarning("Sculptory: undid an engine move from %s that was cut short", qPrintable(engineRoot));
        });
    }
    if (options.watchMounts) {
        auto* watcher = new MountWatcher(this);
        // Checked on a worker: a mount change anywhere on the machine must not make the
        // window wait for a drive that does not answer.
        connect(watcher, &MountWatcher::mountsChanged, this, &ExternalWorkspaceManager::refreshMountStateInBackground);
    }
}

ExternalWorkspaceManager::~ExternalWorkspaceManager() = default;

QString ExternalWorkspaceManager::configFilePath() const
{
    return QDir(m_configDirectory).filePath(QString::fromLatin1(kConfigFileName));
}

// Answers none when the file cannot be opened, is not valid JSON, does not describe a layout, or
// names a folder the policy refuses. The file is left as it is in each case.
std::optional<WorkspaceConfig> ExternalWorkspaceManager::readStoredConfig(const QString& configFilePath,
                                                                           const core::WorkspacePathPolicy& policy)
{
    QFile file(configFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The last argument turns exceptions off, so malformed text yields a discarded value, tested
    // next.
    const nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    auto config = WorkspaceConfig::fromJson(json);
    if (!config)
        return std::nullopt;
    if (!isAcceptableStoredLayout(*config, policy)) {
        qWarning("Sculptory: ignoring a workspace configuration whose folder is not allowed: %s",
                 qPrintable(config->workspacePath));
        return std::nullopt;
    }
    return config;
}

// Sets the member without emitting configChanged; it runs from the constructor, before anything
// can be connected.
void ExternalWorkspaceManager::loadStoredConfig()
{
    auto config = readStoredConfig(configFilePath(), m_pathPolicy);
    if (!config)
        return;
    const QMutexLocker lock(&m_configMutex);
    m_config = std::move(config);
}

// Returns a copy taken under the lock. Methods here take it once and work on that snapshot, so a
// layout replaced meanwhile cannot mix two states.
std::optional<WorkspaceConfig> ExternalWorkspaceManager::config() const
{
    const QMutexLocker lock(&m_configMutex);
    return m_config;
}

void ExternalWorkspaceManager::setConfig(const std::optional<WorkspaceConfig>& config)
{
    {
        // The lock is released before the signal goes out; a directly connected slot may call
        // config(), which takes the same mutex.
        const QMutexLocker lock(&m_configMutex);
        if (m_config == config)
            return;
        m_config = config;
    }
    emit configChanged();
}

void ExternalWorkspaceManager::setVolumeMounted(bool mounted)
{
    // Takes a fresh reading number and applies it at once, so background readings begun earlier
    // are outdated from here on.
    applyMountReading(beginMountReading(), mounted);
}

// Applies a mount result unless one with the same or a higher number is already in place. If
// background reading 4 is still running when reading 5 is applied, 4 is dropped on arrival.
// Answers whether the reading was accepted, not whether the state changed.
bool ExternalWorkspaceManager::applyMountReading(quint64 reading, bool mounted)
{
    if (reading <= m_appliedMountReading)
        return false;
    // Recorded even when the state stays the same, so an older reading cannot overturn it later.
    m_appliedMountReading = reading;
    if (m_isVolumeMounted != mounted) {
        m_isVolumeMounted = mounted;
        emit isVolumeMountedChanged(mounted);
    }
    return true;
}

void ExternalWorkspaceManager::setExternalVolume(bool external)
{
    if (m_isExternalVolume == external)
        return;
    m_isExternalVolume = external;
    emit isExternalVolumeChanged(external);
}

// Checks on the calling thread and so may wait for the drive; without a layout the volume counts
// as not mounted.
void ExternalWorkspaceManager::refreshMountState()
{
    const auto current = config();
    setVolumeMounted(current
                     && WorkspaceVolumeGuard::isWorkspaceMounted(*current, drives()));
}

void ExternalWorkspaceManager::refreshMountStateInBackground()
{
    const auto current = config();
    if (!current) {
        setVolumeMounted(false);
        return;
    }
    const QPointer<ExternalWorkspaceManager> self(this);
    // Numbered before the work starts, so readings rank by when they were begun, not by when they
    // finish.
    const quint64 reading = beginMountReading();
    (void)QtConcurrent::run(detail::fileSystemPool(), [self, reading, layout = *current, where = drives()] {
        const bool mounted = WorkspaceVolumeGuard::isWorkspaceMounted(layout, where);
        // Posted to the application object because the manager may be gone by then; the guarded
        // pointer is tested there, not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, reading, layout, mounted] {
                // A reading for a layout that has since been replaced says nothing of the new one.
                if (self && self->config() == layout)
                    self->applyMountReading(reading, mounted);
            },
            Qt::QueuedConnection);
    });
}

// Asks the guard afresh on each call, unlike the workspace's mount state, which is cached. False
// without a layout.
bool ExternalWorkspaceManager::isEngineLocationMounted() const
{
    const auto current = config();
    return current
           && WorkspaceVolumeGuard::isEngineLocationMounted(*current, drives());
}

WorkspaceVolumeGuard::Drives ExternalWorkspaceManager::drives() const
{
    return {m_pathPolicy.environment().mountRoots, m_isMountPoint};
}

Status ExternalWorkspaceManager::checkBeforeCreating(const QString& path) const
{
    const auto current = config();
    // With no layout there is nothing to hold the path against, so creation is allowed.
    if (!current)
        return Done{};
    return WorkspaceVolumeGuard::checkBeforeCreating(*current, path, drives());
}

// Checks the folder, prepares it, saves the new layout and then publishes it. A failure before the
// save leaves the current layout in force, though subfolders already created stay on disk.
Status ExternalWorkspaceManager::adoptWorkspace(const QString& folder)
{
    const auto evaluation = m_pathPolicy.evaluate(folder);
    if (!evaluation.isAllowed)
        return StorageErrors::folderRefused(evaluation.message.value_or(QStringLiteral("Unsafe path.")));

    // A drive's mount point with no drive on it is a folder of the system disk.
    if (Status mounted = WorkspaceVolumeGuard::checkDriveMounted(folder, drives());
        !mounted)
        return mounted;
    // Choosing the current workspace again must also satisfy the stored layout's own check; for
    // another folder that layout says nothing.
    if (const auto current = config(); current && current->workspacePath == WorkspaceConfig::standardizedPath(folder)) {
        if (Status onDrive = checkBeforeCreating(folder); !onDrive)
            return onDrive;
    }

    const QDir workspace(WorkspaceConfig::standardizedPath(folder));
    for (const QString& subfolder : subfolders()) {
        // Succeeds for folders that already exist, so an existing workspace can be adopted with
        // its contents kept.
        if (!workspace.mkpath(subfolder))
            return core::ErrorCatalog::workspaceNotWritable(folder);
    }
    // Existing subfolders make mkpath succeed without writing anything, so write access is proved
    // by creating and deleting a real file.
    const QString probe = workspace.filePath(QStringLiteral("Temp/.sculptory-write-probe"));
    {
        // The inner scope closes the file before it is removed.
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly))
            return core::ErrorCatalog::workspaceNotWritable(folder);
    }
    if (!QFile::remove(probe))
        return core::ErrorCatalog::workspaceNotWritable(folder);

    WorkspaceConfig layout(folder);
    // Engines kept in a separate place stay there when the workspace changes: with workspace
    // "/V/A" and engines in "/V/E", adopting "/V/B" keeps "/V/E". An engine root equal to the old
    // workspace is not carried over.
    if (const auto previous = config(); previous && previous->engineRootPath
                                        && *previous->engineRootPath != previous->workspacePath) {
        layout = layout.withEngineRoot(*previous->engineRootPath);
        // The recorded identity is carried over rather than read again, so the engine location
        // stays tied to the volume noted earlier.
        layout.engineRootVolumeIdentity = previous->engineRootVolumeIdentity;
    }
    layout.volumeIdentity = WorkspaceVolumeGuard::identityToRecord(layout.workspacePath);

    // Saved first: a choice that would be forgotten at the next launch is not adopted.
    if (Status saved = persist(layout); !saved)
        return saved;
    setConfig(layout);
    setExternalVolume(evaluation.isExternalVolume);
    // The flag only decides wording until the next start; a failure to save it is logged
    // and reported by the defaults themselves, and the adoption stands.
    (void)m_defaults.setValue(QString::fromLatin1(kExternalDefaultsKey), evaluation.isExternalVolume);
    // Has to follow setConfig, because it reads the layout from config().
    refreshMountState();
    return Done{};
}

// Records a new engine location without moving any files. Without a layout it succeeds and saves
// nothing; if saving fails, the current layout stays in force.
Status ExternalWorkspaceManager::setEngineRoot(const QString& engineRoot)
{
    const auto current = config();
    if (!current)
        return Done{};
    WorkspaceConfig layout = current->withEngineRoot(engineRoot);
    if (layout.engineRootPath)
        layout.engineRootVolumeIdentity = WorkspaceVolumeGuard::identityToRecord(*layout.engineRootPath);
    if (Status saved = persist(layout); !saved)
        return saved;
    setConfig(layout);
    return Done{};
}

// Writes the given layout without touching the one in memory, so callers can publish it after
// success. Both kinds of failure are logged and returned as the same error.
Status ExternalWorkspaceManager::persist(const WorkspaceConfig& config) const
{
    QString error;
    bool saved = false;
    if (!QDir().mkpath(m_configDirectory))
        error = QStringLiteral("the folder could not be created");
    else
        saved = core::AtomicFile::write(configFilePath(), encodedConfigFile(config), &error);
    if (saved)
        return Done{};
    qWarning("Sculptory: failed to persist workspace config: %s", qPrintable(error));
    return StorageErrors::configNotSaved(configFilePath(), error);
}

bool ExternalWorkspaceManager::isInsideWorkspace(const QString& path) const
{
    const auto current = config();
    return current && lexicallyInside(current->workspacePath, path);
}

// True only for paths below an engine root that is separate from the workspace. Engines inside the
// workspace are covered by isInsideWorkspace.
bool ExternalWorkspaceManager::isInsideEngineLocation(const QString& path) const
{
    const auto current = config();
    if (!current || !current->engineRootPath || *current->engineRootPath == current->workspacePath)
        return false;
    return lexicallyInside(WorkspaceConfig::standardizedPath(*current->engineRootPath), path);
}

Status ExternalWorkspaceManager::removeWorkspaceItem(const QString& path) const
{
    return removeItemInside(config(), path);
}

// Takes the layout as an argument so that a worker can use it without the manager. The
// standardized path is both checked and deleted, while messages show the path as given. No layout
// means refusal.
Status ExternalWorkspaceManager::removeItemInside(const std::optional<WorkspaceConfig>& config, const QString& path)
{
    const QString target = WorkspaceConfig::standardizedPath(path);
    if (!config || !core::WorkspaceBounds::holds(*config, target)) {
        return StorageErrors::folderRefused(QStringLiteral("Refusing to delete \u201C") + path
                                            + QStringLiteral("\u201D. It is outside the Sculptory workspace."));
    }
    if (const auto failure = DiskUsage::removeItem(target))
        return StorageErrors::fileOperationFailed(QStringLiteral("delete"), path, *failure);
    return Done{};
}

// Deletes the entries of the temporary folder on a worker, passing over busy ones, and reports the
// bytes freed. The callback runs later from the event loop, and not at all if the manager has been
// destroyed by then.
void ExternalWorkspaceManager::cleanTemporaryFiles(const QStringList& busyPaths,
                                                   std::function<void(core::Result<std::int64_t>)> done)
{
    const auto current = config();
    if (!current || !m_isVolumeMounted) {
        // Even with nothing to do the callback is deferred, so callers see the same order of
        // events either way.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(std::int64_t{0}); });
        return;
    }
    QPointer<ExternalWorkspaceManager> self(this);
    (void)QtConcurrent::run(detail::fileSystemPool(), [self, config = *current, busyPaths, done = std::move(done)] {
        core::Result<std::int64_t> result = std::int64_t{0};
        // Kept apart from the result until the loop ends. If entries of 4096 and 8192 bytes both
        // go, 12288 is reported; if the second fails, the error is reported instead and the first
        // stays deleted.
        std::int64_t freed = 0;
        // A temporary folder that is not there has nothing to clear; as an empty path, QDir
        // would list the working folder. One that leads to another of the workspace's folders
        // ("Models") is inside the workspace, yet its contents are the user's: refused whole.
        // One that leads out of the workspace is refused at its first entry below.
        const QDir temp(config.tempPath);
        const std::optional<QString> existing = core::ExistingFolder::canonical(config.tempPath);
        if (existing && core::WorkspaceBounds::holds(config, *existing)
            && !core::WorkspaceBounds::folderToClean(config, config.tempPath, "clearing temporary files")) {
            result = StorageErrors::folderRefused(QStringLiteral("Refusing to delete the contents of \u201C")
                                                  + config.tempPath
                                                  + QStringLiteral("\u201D. It is also another folder of the Sculptory workspace."));
        }
        // Hidden and System bring in dot files and broken links, which QDir otherwise leaves out;
        // NoDotAndDotDot keeps the folder itself and its parent off the deletion list.
        const QStringList entries = !existing || !result.ok() ? QStringList() :
            temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString& name : entries) {
            const QString entry = temp.filePath(name);
            if (touchesBusyPath(entry, busyPaths))
                continue;
            // Measured before the removal, since afterwards there is nothing left to measure.
            freed += DiskUsage::allocatedSize(entry);
            if (Status removed = removeItemInside(config, entry); !removed) {
                result = removed.error();
                break;
            }
        }
        if (result.ok())
            result = freed;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result = std::move(result), done = std::move(done)] {
                if (self)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

QList<ExternalWorkspaceManager::VolumeInfo> ExternalWorkspaceManager::mountedVolumes()
{
    auto environment = core::WorkspacePathPolicy::Environment::system();
    environment.volumeIsInternal = VolumeQueries::isInternalVolume;
    return mountedVolumes(MountTable::read(), environment);
}

// Works from a given mount table and environment, in table order: a later entry replaces an
// earlier one at the same path.
QList<ExternalWorkspaceManager::VolumeInfo>
ExternalWorkspaceManager::mountedVolumes(const std::vector<MountEntry>& mounts,
                                         const core::WorkspacePathPolicy::Environment& environment)
{
    QList<VolumeInfo> volumes;
    for (const MountEntry& mount : mounts) {
        const auto drive = core::WorkspacePathPolicy::locateOnDrive(mount.mountPoint, environment.mountRoots);
        // With "/Volumes" as a mount root, "/Volumes/SSD" has one component and is kept, while
        // "/Volumes/SSD/inner" has two and is skipped.
        if (!drive || drive->components.size() != 1)
            continue; // the system disk and mounts nested deeper are never offered
        const QString& name = drive->components.first();
        if (name.startsWith(QLatin1Char('.')) || mount.readOnly)
            continue;
        const QByteArray native = QFile::encodeName(mount.mountPoint);
        // Listing a folder needs read permission and entering it needs execute permission, so both
        // are asked for.
        if (!QFileInfo(mount.mountPoint).isDir() || ::access(native.constData(), R_OK | X_OK) != 0)
            continue; // not browsable
        VolumeInfo info;
        info.name = name;
        info.path = mount.mountPoint;
        // A volume whose free space cannot be read is still listed, with 0 bytes.
        info.freeBytes = VolumeQueries::freeSpace(mount.mountPoint).value_or(0);
        if (environment.volumeIsInternal) {
            const auto internal = environment.volumeIsInternal(mount.mountPoint);
            // External only when the query says "not internal"; an unknown answer counts as not
            // external.
            info.isExternal = internal.has_value() && !*internal;
        }
        // A mount stacked on the same point hides the one below it.
        volumes.removeIf([&info](const VolumeInfo& other) { return other.path == info.path; });
        volumes.append(info);
    }
    // External volumes come first, and the stable sort keeps table order within each group:
    // internal A, external B, external C becomes B, C, A.
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const VolumeInfo& a, const VolumeInfo& b) { return a.isExternal && !b.isExternal; });
    return volumes;
}

std::int64_t ExternalWorkspaceManager::allocatedSize(const QString& path)
{
    return DiskUsage::allocatedSize(path);
}

} // namespace sculptory::storage

#include "moc_ExternalWorkspaceManager.cpp"
