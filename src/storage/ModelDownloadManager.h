#pragma once

#include "core/Result.h"
#include "storage/ArchiveInstaller.h"
#include "storage/CancelToken.h"
#include "storage/DownloadETA.h"
#include "storage/ModelInstallState.h"
#include "storage/ModelManifest.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::storage {

class DownloadNotifier;
class ExternalWorkspaceManager;

// Knows, for every catalogue row, whether its weights are installed in the workspace, and
// installs, cancels and deletes them, one task per row (any number side by side). Lives on
// the GUI thread; installs run on worker threads of their own and report back by queued
// calls, so the window never waits for the network or the disk.
//
// A row's state comes from the disk (its install marker) on every re-read; an install
// ends with a re-read, and a finished install is announced only once its marker is there.
class ModelDownloadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloadingAnything READ isDownloadingAnything NOTIFY statesChanged)

public:
    // What the manager uses of the machine; tests supply their own.
    struct Options {
        core::UserDefaults* defaults = nullptr;          // the standard defaults when null
        std::optional<QList<ModelManifest>> catalog;     // ModelManifest::catalog() when none
        DownloadNotifier* notifier = nullptr;            // finished installs go unannounced when null
        std::function<bool()> photogrammetrySupported;   // PhotogrammetrySupport::isAvailable when empty
        DownloadRetry::Wait retryWait;                   // a cancellable sleep when empty
        std::optional<int> physicalMemoryGB;             // this computer's when none
    };

    explicit ModelDownloadManager(ExternalWorkspaceManager& workspace, QObject* parent = nullptr);
    ModelDownloadManager(ExternalWorkspaceManager& workspace, Options options, QObject* parent = nullptr);
    // Cancels every running install and waits for it to stop.
    ~ModelDownloadManager() override;

    const QList<ModelManifest>& catalog() const { return m_catalog; }

    // The row's state; unknown while it has none yet.
    ModelInstallState state(const ModelManifest& row) const;
    const QHash<QString, ModelInstallState>& states() const { return m_states; }
    bool isDownloadingAnything() const;
    std::optional<double> etaSeconds(const ModelManifest& row) const;
    // "80 s left", "1 min 40 s left": while the row downloads and has an estimate.
    std::optional<QString> remainingText(const ModelManifest& row) const;

    // Where the row installs: the models folder, or the hub cache's "hub" folder for rows in
    // the hub-cache layout. None for Photo Scan and without a workspace.
    std::optional<QString> installFolder(const ModelManifest& row) const;

    // Starts the row's install unless it is Photo Scan, needs more memory than this computer
    // has, already downloads, the engines are being moved, the workspace drive is missing
    // or there is no install folder; a refused request changes nothing.
    void download(const ModelManifest& row);
    // Cancels the row's running install; its partial files stay for a later resume.
    void cancel(const ModelManifest& row);
    // Removes the row's install folder (only that row's: dependencies stay). A running
    // install of the row is cancelled and waited for first, so nothing writes into the
    // folder while it goes. Photo Scan and rows without a folder are left alone.
    core::Status deleteModel(const ModelManifest& row);

    // Re-reads every row's state from the disk in the background; `reloadFinished` follows once
    // the newest reading is applied (an older reading still running is dropped).
    void refresh();

    bool engineMoveInProgress() const { return m_engineMoveInProgress; }
    void setEngineMoveInProgress(bool moving) { m_engineMoveInProgress = moving; }

    // This computer's physical memory in whole GiB.
    static int physicalMemoryGB();
    // The memory one run of `row` needs on this computer (reads "preferHighDetailTexture").
    static int neededRuntimeGB(const ModelManifest& row);
    // Whether a developer checkout of `row`'s engine is present (reads the environment).
    static bool devEngineAvailable(const ModelManifest& row);
    // Whether `marker` marks `folder` installed: inside some entry of its "snapshots" folder
    // for the hub-cache layout, directly inside it otherwise; never while the folder still
    // carries the flag of an unfinished hub install.
    static bool markerPresent(const QString& marker, bool hubCacheLayout, const QString& folder);

signals:
    void statesChanged();
    void stateChanged(const QString& rowID);
    void etaChanged(const QString& rowID);
    void reloadFinished();

private:
    struct InstallTask;
    struct ScanItem;
    struct ScanResult;

    void setState(const QString& id, const ModelInstallState& state);
    void setEta(const QString& id, std::optional<double> seconds);
    void applyProgress(const QString& id, quint64 serial, double fraction, const QString& detail);
    void finishInstall(const QString& id, quint64 serial, const core::Status& outcome);
    void stopTask(const QString& id);
    void applyScan(const QList<ScanResult>& results);

    ExternalWorkspaceManager& m_workspace;
    core::UserDefaults& m_defaults;
    QList<ModelManifest> m_catalog;
    DownloadNotifier* m_notifier;
    std::function<bool()> m_photogrammetrySupported;
    DownloadRetry::Wait m_retryWait;
    int m_physicalMemoryGB;

    QHash<QString, ModelInstallState> m_states;
    QHash<QString, double> m_etaSeconds;
    QHash<QString, std::shared_ptr<InstallTask>> m_tasks;
    QHash<QString, DownloadETA> m_etaTrackers;
    bool m_engineMoveInProgress = false;
    quint64 m_nextSerial = 1;
    quint64 m_scanGeneration = 0; // the newest refresh; older background readings are dropped
};

} // namespace sculptory::storage
