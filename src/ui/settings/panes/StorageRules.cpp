/*
 * Turns storage measurements and settings into the texts, colours and yes-or-no choices that the
 * Storage pane displays. The functions keep no state and change nothing: each computes its result
 * from its arguments, apart from the home folder, which is asked of Qt. An empty optional for a
 * size means "not measured yet" and is kept apart from a measured zero, which leads to different
 * wording. The usage card's data flows from usageSegments into legendText and usageStatus, which
 * rely on the segment order and on the measured flag set there.
 */
#include "ui/settings/panes/StorageRules.h"

#include "core/Formatting.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace sculptory::ui::settings {

QString homeRelative(const QString& path)
{
    // Matching includes the slash, so with the home "/home/ann" the path "/home/anna/x" is left as
    // it is, while "/home/ann/Models" becomes "~/Models". The home folder itself has no slash
    // after it and needs its own case.
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString proposedLibraryFolder(const QString& picked)
{
    // Cleaning removes a trailing slash; without it fileName() would be empty for
    // "/Volumes/Backup/Sculptory/" and a second "Sculptory" would be added below the first.
    QString folder = QDir::cleanPath(picked);
    if (QFileInfo(folder).fileName() == QLatin1String("Sculptory"))
        return folder;
    // A root such as "/" keeps its slash through cleanPath, so a slash is added just where it is
    // missing: "/" gives "/Sculptory" and "/Volumes/Backup" gives "/Volumes/Backup/Sculptory".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("Sculptory");
}

QString engineDetail(const QString& workspacePath, const std::optional<QString>& engineRootPath, bool engineLocationMounted)
{
    // Paths are compared as text, so the engine root has to be spelled exactly like the library
    // path to count as the same place.
    if (workspacePath.isEmpty() || !engineRootPath || *engineRootPath == workspacePath)
        return QStringLiteral("Can live on an external drive");
    QString text = homeRelative(*engineRootPath);
    if (!engineLocationMounted)
        text += QStringLiteral(" is not connected");
    return text;
}

QString engineMoveMessage(const std::optional<std::int64_t>& enginesBytes, const QString& target)
{
    const QString what =
        enginesBytes ? core::formatByteCount(*enginesBytes) + QStringLiteral(" of engines") : QStringLiteral("The engines");
    return what + QStringLiteral(" will be copied to:\n\n") + target
        + QStringLiteral("\n\nGenerating and engine downloads wait until the move is done. The old copy is removed only "
                         "after the new one is checked and in use.");
}

QString copyingPercent(double fraction)
{
    // Rounding down keeps "100%" back until the fraction reaches 1: 0.999 gives "99%". Clamping
    // first holds fractions outside 0 to 1 at "0%" and "100%".
    return QString::number(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100))) + u'%';
}

QList<UsageSegment> usageSegments(const std::optional<std::int64_t>& jobs, const std::optional<std::int64_t>& engines,
                                  const std::optional<std::int64_t>& temp, bool enginesOnLibraryDrive)
{
    // An unmeasured size goes in as 0 bytes with measured false, so sums work while the legend can
    // still show an ellipsis. Projects must stay first, because usageStatus reads the first
    // segment to decide whether a total can be shown.
    return {
        {QStringLiteral("Projects"), jobs.value_or(0), QColor(0x0a, 0x84, 0xff), true, jobs.has_value()},
        {QStringLiteral("Engines"), engines.value_or(0), QColor(0xbf, 0x5a, 0xf2), enginesOnLibraryDrive, engines.has_value()},
        {QStringLiteral("Temporary files"), temp.value_or(0), QColor(0xff, 0x9f, 0x0a), true, temp.has_value()},
    };
}

QString legendText(const UsageSegment& segment, const QString& otherDriveName)
{
    QStringList parts{segment.name, segment.measured ? core::formatByteCount(segment.bytes) : QStringLiteral("\u2026")};
    if (!segment.onThisDrive)
        parts << QStringLiteral("on") << otherDriveName;
    return parts.join(u' ');
}

QString usageStatus(const QList<UsageSegment>& segments, const std::optional<std::int64_t>& workspaceFreeBytes)
{
    if (!workspaceFreeBytes)
        return {};
    const QString free = core::formatByteCount(*workspaceFreeBytes) + QStringLiteral(" free");
    // Without a size for the projects a total would mislead, so the free space stands alone. Other
    // segments may still be unmeasured and add 0 to the sum; engines count even when they are on
    // another drive.
    if (segments.isEmpty() || !segments.first().measured)
        return free;
    std::int64_t used = 0;
    for (const UsageSegment& segment : segments)
        used += segment.bytes;
    return core::formatByteCount(used) + QStringLiteral(" used by Sculptory \u00b7 ") + free;
}

std::optional<StorageWarning> workspaceWarning(const storage::StorageMonitor::WorkspaceState& state,
                                               const std::optional<QString>& volumeName)
{
    using Kind = storage::StorageMonitor::WorkspaceState::Kind;
    // The limits named in the texts are not tested here: state.kind already carries the decision,
    // so the "10 GB" and "30 GB" wording has to follow the limits used where the kind is set.
    switch (state.kind) {
    case Kind::notConfigured: return StorageWarning{QStringLiteral("No library folder yet. Choose one below."), true};
    case Kind::disconnected:
        return StorageWarning{QStringLiteral("\u201c") + volumeName.value_or(QStringLiteral("Internal disk"))
                                  + QStringLiteral("\u201d is not connected. Connect it to see your projects and generate."),
                              true};
    case Kind::blocked:
        return StorageWarning{core::formatByteCount(state.freeBytes) + QStringLiteral(" free. Generation is blocked below 10 GB."),
                              true};
    case Kind::low:
        return StorageWarning{core::formatByteCount(state.freeBytes) + QStringLiteral(" free. Getting low (under 30 GB)."),
                              false};
    case Kind::ok: return std::nullopt;
    }
    // Reached just when kind holds a value that no case names. Leaving out a default lets
    // compilers point at this switch when a kind is added.
    return std::nullopt;
}

std::optional<StorageWarning> internalDiskWarning(std::int64_t internalFreeBytes, bool workspaceIsSeparateDrive)
{
    // The limit is decimal gigabytes and exclusive: exactly 30,000,000,000 bytes free gives no
    // notice, one byte less does.
    if (internalFreeBytes >= 30'000'000'000 || !workspaceIsSeparateDrive)
        return std::nullopt;
    return StorageWarning{QStringLiteral("This computer's internal disk has ") + core::formatByteCount(internalFreeBytes)
                              + QStringLiteral(" free. Sculptory keeps heavy files on the library drive; keep it that way."),
                          false};
}

QString clearTempTitle(const std::optional<std::int64_t>& tempBytes)
{
    if (!tempBytes || *tempBytes < 1)
        return QStringLiteral("Clear");
    return QStringLiteral("Clear ") + core::formatByteCount(*tempBytes);
}

bool clearTempEnabled(bool libraryMounted, bool generating, const std::optional<std::int64_t>& tempBytes)
{
    // An unmeasured size leaves the button enabled, since there may be something to clear; a
    // measured 0 disables it. Clearing is also held back while generating.
    return libraryMounted && !generating && !(tempBytes && *tempBytes == 0);
}

QString exportsDetail(bool askEachTime, const std::optional<QString>& customPath, bool customUsable,
                      const QString& defaultFolder)
{
    // Asking each time wins over a stored custom path. exportsTag tests in the same order, so the
    // detail line and the picker's selection agree.
    if (askEachTime)
        return QStringLiteral("You pick a place for every export");
    if (customPath) {
        QString text = homeRelative(*customPath);
        if (!customUsable)
            text += QStringLiteral(" is not available, using Downloads \u203a Sculptory");
        return text;
    }
    return homeRelative(defaultFolder);
}

QString exportsTag(bool askEachTime, const std::optional<QString>& customPath)
{
    if (askEachTime)
        return QStringLiteral("ask");
    return customPath ? QStringLiteral("custom") : QStringLiteral("downloads");
}

} // namespace sculptory::ui::settings
