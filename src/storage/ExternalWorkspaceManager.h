#pragma once

#include "core/Result.h"
#include "core/WorkspaceConfig.h"
#include "core/WorkspacePathPolicy.h"
#include "storage/WorkspaceVolumeGuard.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::storage {

struct MountEntry;

// Owns the user's choice of workspace: the folder, on the internal disk or an external
// drive, that holds models, caches, engine environments, outputs, jobs and temporary files.
// The choice is kept in "external-workspace.json" inside the configuration folder. The
// manager knows whether the workspace is reachable right now, adopts a newly picked folder
// after checking it, and guards every deletion inside the workspace.
//
// Lives on the GUI thread. `config()`, the containment tests and `removeWorkspaceItem` may
// also be called from worker threads (they read a snapshot of the layout).
class ExternalWorkspaceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVolumeMounted READ isVolumeMounted WRITE setVolumeMounted NOTIFY isVolumeMountedChanged)
    Q_PROPERTY(bool isExternalVolume READ isExternalVolume WRITE setExternalVolume NOTIFY isExternalVolumeChanged)

public:
    // One drive a workspace can be put on.
    struct VolumeInfo {
        QString name;  // the last component of the mount point
        QString path;  // the mount point
        std::int64_t freeBytes = 0; // 0 when it cannot be read
        bool isExternal = false;    // true only when the drive says it is not internal

        const QString& id() const { return path; }
        friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
    };

    // What the manager reads of the machine; tests supply their own.
    struct Options {
        core::UserDefaults* defaults = nullptr;             // the standard defaults when null
        std::optional<core::WorkspacePathPolicy> pathPolicy; // this machine's policy when none
        bool watchMounts = true;                             // follow mounts and unmounts
        // Undo, in the background, what an engine move cut short left behind (see
        // EngineMoveSteps::recoverInterrupted).
        bool recoverInterruptedMoves = true;
        // Whether a file system is mounted exactly at a path; VolumeQueries::isMountPoint when empty.
        std::function<bool(const QString&)> isMountPoint;
    };

    static constexpr const char* kConfigFileName = "external-workspace.json";
    static constexpr const char* kExternalDefaultsKey = "workspaceIsExternal";

    // The folders a newly adopted workspace receives, relative to it, in creation order.
    static const QStringList& subfolders();

    // Reads the stored choice from `configDirectory` (the application's data folder) and
    // checks once whether its folder is there. A missing, unreadable or undecodable file,
    // or a stored folder the path policy refuses, leaves no workspace configured.
    explicit ExternalWorkspaceManager(QString configDirectory, QObject* parent = nullptr);
    ExternalWorkspaceManager(QString configDirectory, Options options, QObject* parent = nullptr);
    ~ExternalWorkspaceManager() override;

    const QString& configDirectory() const { return m_configDirectory; }
    QString configFilePath() const;

    // The layout stored in the file at `configFilePath`, or none when the file is missing,
    // unreadable, or names folders `policy` does not allow (the file decides what deletions
    // may touch, so it is judged again whenever it is read).
    static std::optional<core::WorkspaceConfig> readStoredConfig(const QString& configFilePath,
                                                                 const core::WorkspacePathPolicy& policy);
    const core::WorkspacePathPolicy& pathPolicy() const { return m_pathPolicy; }

    std::optional<core::WorkspaceConfig> config() const;
    // Changes the layout in memory only; `configChanged` when it differs.
    void setConfig(const std::optional<core::WorkspaceConfig>& config);

    // Whether the workspace folder exists; false without a configuration.
    bool isVolumeMounted() const { return m_isVolumeMounted; }
    // Sets the state as checked just now: it stands over every reading still under way.
    void setVolumeMounted(bool mounted);

    // A look at the drive taken on a worker starts with `beginMountReading()` on the GUI
    // thread and ends with `applyMountReading()`. A reading is dropped (false) when one that
    // started after it, or a direct check, was applied first: the drive may have gone or come
    // back since the worker looked, and an older look must never undo a newer one.
    quint64 beginMountReading() { return ++m_lastMountReading; }
    bool applyMountReading(quint64 reading, bool mounted);
    // Whether the workspace was adopted on an external drive.
    bool isExternalVolume() const { return m_isExternalVolume; }
    void setExternalVolume(bool external);

    // Checks again whether the workspace folder exists on the drive it was adopted on (an
    // empty mount point left by an unplugged drive does not count). A folder on a drive that
    // does not answer within a moment counts as missing, so a dead network mount cannot
    // hang the caller for longer than that.
    void refreshMountState();
    // The same check on a worker thread; the GUI thread never waits for the drive. Mount
    // changes are followed this way.
    void refreshMountStateInBackground();
    // Whether the engine location (the engine root, else the workspace) exists now on its
    // own drive.
    bool isEngineLocationMounted() const;

    // Done when folders may be created at `path` now: it lies outside the layout, or the
    // workspace or engine root holding it is on the drive it was set up on (not an empty
    // mount point). Otherwise the "not connected" error. Any thread; blocks briefly.
    core::Status checkBeforeCreating(const QString& path) const;
    // Where this manager looks for drives and how it tells a mounted one.
    WorkspaceVolumeGuard::Drives drives() const;

    // Checks the picked folder with the path policy, creates the workspace folders in it,
    // proves it writable, records the file system it is on, saves the new layout (keeping a
    // separate engine root) and makes it the workspace. A folder on a drive below a mount
    // root whose drive is not mounted is refused before anything is created. On failure
    // nothing about the current choice changes (folders already created stay).
    core::Status adoptWorkspace(const QString& folder);

    // Moves "Models" and "HFCache" of the layout under `engineRoot` (the workspace folder
    // itself brings them back), records the file system the root is on, and saves it.
    // Without a configuration it does nothing. When the file cannot be written, the layout
    // stays as it was and the error is returned.
    core::Status setEngineRoot(const QString& engineRoot);

    // Lexical containment: true for items strictly below the workspace folder, or below a
    // separate engine root.
    bool isInsideWorkspace(const QString& path) const;
    bool isInsideEngineLocation(const QString& path) const;

    // Deletes a file, link or folder (with everything below it) only when it lies strictly
    // inside the workspace or a separate engine root once symbolic links on the way are
    // resolved, so a link inside a job folder cannot lead a deletion elsewhere. A link
    // itself is removed, never followed.
    core::Status removeWorkspaceItem(const QString& path) const;
    // The same for the layout `config` (a snapshot taken for work off the GUI thread): the one
    // guarded removal that Clear Temp, the start-up sweeps and the pruner share. Without a
    // layout nothing is removed.
    static core::Status removeItemInside(const std::optional<core::WorkspaceConfig>& config, const QString& path);

    // Empties the workspace's temporary folder in the background, except entries that hold,
    // or lie in, one of `busyPaths` (what a running job or install uses). `done` gets the
    // bytes freed, or the first deletion error, on the GUI thread. Nothing happens (0 bytes)
    // without a mounted workspace.
    void cleanTemporaryFiles(const QStringList& busyPaths, std::function<void(core::Result<std::int64_t>)> done);

    // The drives a workspace can be put on (mount points directly below the mount roots),
    // external drives first. Read-only, hidden and unreadable mounts are left out. Blocks
    // while it asks the system; call it off the GUI thread.
    static QList<VolumeInfo> mountedVolumes();
    static QList<VolumeInfo> mountedVolumes(const std::vector<MountEntry>& mounts,
                                            const core::WorkspacePathPolicy::Environment& environment);

    // The one measure of disk use: bytes a file or a folder's contents take on disk.
    static std::int64_t allocatedSize(const QString& path);

signals:
    void configChanged();
    void isVolumeMountedChanged(bool mounted);
    void isExternalVolumeChanged(bool external);

private:
    void loadStoredConfig();
    core::Status persist(const core::WorkspaceConfig& config) const;

    QString m_configDirectory;
    core::UserDefaults& m_defaults;
    core::WorkspacePathPolicy m_pathPolicy;
    std::function<bool(const QString&)> m_isMountPoint;
    mutable QMutex m_configMutex;
    std::optional<core::WorkspaceConfig> m_config;
    bool m_isVolumeMounted = false;
    quint64 m_lastMountReading = 0;    // the latest reading handed out
    quint64 m_appliedMountReading = 0; // the reading the current state comes from
    bool m_isExternalVolume = false;
};

} // namespace sculptory::storage
