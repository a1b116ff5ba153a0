#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace sculptory::storage {

class ExternalWorkspaceManager;

// The numbers behind every disk-space decision: free and total space of the internal disk
// (the volume of the home folder) and of the workspace drive, the workspace's state, and the
// sizes of its main folders. Free space is read again every 20 seconds and on request;
// folder sizes only on request. Every file-system question is asked off the GUI thread with
// a time limit, so a dead network mount can neither freeze the window nor wedge the monitor.
//
// Lives on the GUI thread; results arrive there.
class StorageMonitor : public QObject {
    Q_OBJECT

public:
    // Disk thresholds are decimal gigabytes.
    static constexpr std::int64_t kBlockedBelowBytes = 10'000'000'000;
    static constexpr std::int64_t kLowBelowBytes = 30'000'000'000;

    struct WorkspaceState {
        enum class Kind { notConfigured, disconnected, blocked, low, ok };
        Kind kind = Kind::notConfigured;
        std::int64_t freeBytes = 0; // the workspace drive's free bytes for blocked, low and ok

        // The state for a workspace that is configured or not, mounted or not, with the free
        // space last read (none counts as 0, which blocks).
        static WorkspaceState evaluate(bool configured, bool mounted, std::optional<std::int64_t> freeBytes);

        friend bool operator==(const WorkspaceState&, const WorkspaceState&) = default;
    };

    struct Options {
        QString homePath;                                   // the user's home when empty
        std::chrono::milliseconds refreshInterval{20'000};  // the periodic free-space refresh
        std::chrono::milliseconds stallLimit{10'000};       // how long a silent file system is waited for
    };

    explicit StorageMonitor(ExternalWorkspaceManager* workspace, QObject* parent = nullptr);
    StorageMonitor(ExternalWorkspaceManager* workspace, Options options, QObject* parent = nullptr);
    ~StorageMonitor() override;

    std::int64_t internalFreeBytes() const { return m_internalFreeBytes; }
    std::int64_t internalTotalBytes() const { return m_internalTotalBytes; }
    std::optional<std::int64_t> workspaceFreeBytes() const { return m_workspaceFreeBytes; }
    std::optional<std::int64_t> workspaceTotalBytes() const { return m_workspaceTotalBytes; }
    // True when the mounted workspace lies on another volume than the home folder.
    bool workspaceIsSeparateDrive() const { return m_workspaceIsSeparateDrive; }

    std::optional<std::int64_t> outputsSizeBytes() const { return m_sizes.outputs; }
    std::optional<std::int64_t> jobsSizeBytes() const { return m_sizes.jobs; }
    std::optional<std::int64_t> workspaceSizeBytes() const { return m_sizes.workspace; }
    std::optional<std::int64_t> modelFolderSizeBytes() const { return m_sizes.modelFolder; }
    // The engine location's "Engines" folder plus the models, hub cache and Python
    // environment folders.
    std::optional<std::int64_t> enginesSizeBytes() const { return m_sizes.engines; }
    std::optional<std::int64_t> tempSizeBytes() const { return m_sizes.temp; }
    bool isMeasuringSizes() const { return m_isMeasuringSizes; }

    // From the values last read; no refresh of its own.
    WorkspaceState workspaceState() const;

    // Reads the free and total space of both volumes again, and whether the workspace folder
    // is there (passed on to the workspace manager), in the background. `done` runs on the
    // GUI thread once the new values are in place. Calls while a refresh runs join it.
    void refreshFreeSpace(std::function<void()> done = {});

    // Measures the folder sizes in the background and returns at once; one measurement at a
    // time: a call while one runs measures again once it ends (with the last `modelFolder`
    // asked for), so a change made meanwhile is counted. The jobs, temporary and outputs
    // folders arrive first, then the engine folders and `modelFolder`, then the whole
    // workspace.
    void refreshFolderSizes(const std::optional<QString>& modelFolder);

signals:
    // Any of the free, total or separate-drive values changed.
    void freeSpaceChanged();
    // Any of the six folder sizes changed.
    void folderSizesChanged();
    void isMeasuringSizesChanged(bool measuring);

private:
    struct FreeSpaceReading;
    struct FolderSizes {
        std::optional<std::int64_t> outputs, jobs, workspace, modelFolder, engines, temp;
    };

    void publishFreeSpace(const FreeSpaceReading& reading);
    void publishSizes(const FolderSizes& sizes);
    void setMeasuringSizes(bool measuring);

    ExternalWorkspaceManager* m_workspace;
    Options m_options;
    QTimer* m_timer = nullptr;

    std::int64_t m_internalFreeBytes = 0;
    std::int64_t m_internalTotalBytes = 0;
    std::optional<std::int64_t> m_workspaceFreeBytes;
    std::optional<std::int64_t> m_workspaceTotalBytes;
    bool m_workspaceIsSeparateDrive = false;
    FolderSizes m_sizes;
    bool m_isMeasuringSizes = false;
    // Asked for while a measurement ran: the model folder to measure again with.
    std::optional<std::optional<QString>> m_sizesAskedAgain;

    bool m_isRefreshingFreeSpace = false;
    std::vector<std::function<void()>> m_freeSpaceWaiters;
};

} // namespace sculptory::storage
