#pragma once

#include "core/BackendHealth.h"
#include "storage/StorageMonitor.h"
#include "ui/theme/Theme.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The texts, symbols and colours of the status bar, its warnings and the storage popover,
// derived from plain values so that every rule can be checked without a window.
namespace sculptory::ui {

using WorkspaceState = storage::StorageMonitor::WorkspaceState;

// Everything the status bar reads, as a snapshot.
struct StatusInputs {
    bool generating = false;
    std::optional<QString> currentJobName;
    bool isPaused = false;
    int percent = 0;
    WorkspaceState workspace;
    std::optional<QString> volumeName; // the workspace's drive; none for the internal disk
    std::int64_t internalFreeBytes = 0;
    core::BackendHealth health;
    QString activeModelName;
    QString chipName; // the processor's name
    struct Load {
        int cpuPercent = 0;
        int memoryPercent = 0;
    };
    std::optional<Load> load;
    struct Engine {
        std::int64_t memoryBytes = 0;
        std::optional<int> gpuPercent;
    };
    std::optional<Engine> engine;
    std::int64_t physicalMemoryBytes = 0;
    std::optional<QString> pendingUpdateVersion;
};

struct StatusTexts {
    QString healthText;
    ThemeColor healthColor = ThemeColor::success;
    QString chipIcon;
    QString chipText;
    QString chipHelp;
    ThemeColor chipColor = ThemeColor::inkSecondary;
    // The load chip: absent before the first sample.
    std::optional<QString> loadText;
    bool loadHot = false;
    QString loadHelp;
    QString loadAccessibleName;
    std::optional<QString> updateNotice;
};

// The internal disk counts as roomy from 30,000,000,000 free bytes.
inline constexpr std::int64_t kInternalRoomyBytes = 30'000'000'000;

QString driveName(const std::optional<QString>& volumeName); // "Internal disk" without a volume
StatusTexts statusTexts(const StatusInputs& inputs);

// One current warning.
struct AppWarning {
    QString id;
    QString icon;
    QString message;
    bool isDriveWarning() const;
    friend bool operator==(const AppWarning&, const AppWarning&) = default;
};

QList<AppWarning> activeWarnings(const WorkspaceState& workspace, std::int64_t internalFreeBytes);
QList<AppWarning> shownWarnings(const QList<AppWarning>& warnings, bool includeDiskWarnings);

// The storage popover.
struct DriveSection {
    QString name;
    QString symbol;
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
    QString subtitle;

    std::int64_t usedBytes() const;
    double fraction() const;
    std::optional<QString> usedText() const; // "X of Y used", none without a total
};

ThemeColor barColor(std::int64_t freeBytes, std::int64_t totalBytes);

struct StorageInputs {
    bool workspaceIsSeparateDrive = false;
    WorkspaceState workspace;
    std::optional<std::int64_t> workspaceFreeBytes;
    std::optional<std::int64_t> workspaceTotalBytes;
    std::int64_t internalFreeBytes = 0;
    std::int64_t internalTotalBytes = 0;
    std::optional<QString> workspacePath; // none without a workspace
    std::optional<QString> volumeName;
    bool isVolumeMounted = false;
};

struct StorageLayout {
    std::optional<DriveSection> workspaceDrive;
    std::optional<QString> unmountedRow; // "NAME not connected"
    DriveSection internalDisk;
    std::optional<QString> pathLine;     // "Workspace: PATH"
    bool revealEnabled = false;
};

StorageLayout storageLayout(const StorageInputs& inputs);

} // namespace sculptory::ui
