#pragma once

// The texts and choices of the Storage pane, apart from its widgets: where a picked folder
// puts the library, the engine row's lines, the usage card's segments, legend and warnings,
// the temporary files button and the exports detail.

#include "storage/StorageMonitor.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sculptory::ui::settings {

// The path with the home folder written as "~".
QString homeRelative(const QString& path);

// The library folder a picked drive or folder proposes: the folder itself when it is named
// exactly "Sculptory", else its "Sculptory" subfolder.
QString proposedLibraryFolder(const QString& picked);

// The engine row's detail: the separate engine root ("… is not connected" when its drive is
// away), else "Can live on an external drive".
QString engineDetail(const QString& workspacePath, const std::optional<QString>& engineRootPath, bool engineLocationMounted);

// The message of "Move the engines?".
QString engineMoveMessage(const std::optional<std::int64_t>& enginesBytes, const QString& target);

// "42%" for 0.426: the whole percent below the fraction.
QString copyingPercent(double fraction);

struct UsageSegment {
    QString name;
    std::int64_t bytes = 0;
    QColor color;
    bool onThisDrive = true;
    bool measured = false;
};

// Projects, Engines and Temporary files, in that order.
QList<UsageSegment> usageSegments(const std::optional<std::int64_t>& jobs, const std::optional<std::int64_t>& engines,
                                  const std::optional<std::int64_t>& temp, bool enginesOnLibraryDrive);

// "Projects 1.2 GB", "Temporary files …", "Engines 8 GB on Backup".
QString legendText(const UsageSegment& segment, const QString& otherDriveName);

// The card header's trailing text; empty while nothing is known (the spinner shows instead
// while measuring, which the view decides).
QString usageStatus(const QList<UsageSegment>& segments, const std::optional<std::int64_t>& workspaceFreeBytes);

struct StorageWarning {
    QString text;
    bool danger = true; // else a warning
    friend bool operator==(const StorageWarning&, const StorageWarning&) = default;
};

// The warning for the workspace's state; none while it is fine.
std::optional<StorageWarning> workspaceWarning(const storage::StorageMonitor::WorkspaceState& state,
                                               const std::optional<QString>& volumeName);
// The internal-disk notice: under 30 GB free there while the library is on another drive.
std::optional<StorageWarning> internalDiskWarning(std::int64_t internalFreeBytes, bool workspaceIsSeparateDrive);

// "Clear", or "Clear 120 MB" once something is measured there.
QString clearTempTitle(const std::optional<std::int64_t>& tempBytes);
bool clearTempEnabled(bool libraryMounted, bool generating, const std::optional<std::int64_t>& tempBytes);

// The exports row's detail line.
QString exportsDetail(bool askEachTime, const std::optional<QString>& customPath, bool customUsable,
                      const QString& defaultFolder);
// The picker's selected tag: "ask", "custom" or "downloads".
QString exportsTag(bool askEachTime, const std::optional<QString>& customPath);

} // namespace sculptory::ui::settings
