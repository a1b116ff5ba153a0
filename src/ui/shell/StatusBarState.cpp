/*
 * Turns readings of the workspace, the backend, the machine's load and the drives into the texts,
 * icons and colours that are shown for them. The functions keep no state: each works from its
 * arguments or its own fields, so the same readings give the same result. statusTexts() and
 * activeWarnings() share kInternalRoomyBytes as the line below which the internal disk counts as
 * low, while barColor() judges a drive by limits of its own.
 */
#include "ui/shell/StatusBarState.h"

#include "core/Formatting.h"

namespace sculptory::ui {

using Kind = WorkspaceState::Kind;

// A missing name and an empty one are treated alike.
QString driveName(const std::optional<QString>& volumeName)
{
    return volumeName && !volumeName->isEmpty() ? *volumeName : QStringLiteral("Internal disk");
}

StatusTexts statusTexts(const StatusInputs& in)
{
    StatusTexts out;
    const QString drive = driveName(in.volumeName);
    const bool roomy = in.internalFreeBytes >= kInternalRoomyBytes;

    // The order sets what matters most: a named run hides a missing drive, and a missing drive
    // hides the backend's own message. A run without a name falls through to the later branches.
    if (in.generating && in.currentJobName) {
        // arg() applies only to the last piece, before the strings are joined, so a job name that
        // contains %1 is left as it is. A paused job called Chair at 40 percent reads "Paused
        // Chair · 40%".
        out.healthText = (in.isPaused ? QStringLiteral("Paused ") : QStringLiteral("Generating "))
            + *in.currentJobName + QStringLiteral(" · %1%").arg(in.percent);
    } else if (in.workspace.kind == Kind::disconnected) {
        out.healthText = QStringLiteral("Waiting for ") + drive + QStringLiteral(" · not connected");
    } else if (in.health.state == core::BackendHealth::State::ready) {
        out.healthText = in.activeModelName + QStringLiteral(" ready · ") + in.chipName;
    } else {
        out.healthText = in.activeModelName + QStringLiteral(": ") + in.health.message;
    }
    // The colour is chosen apart from the text: a run comes first, named or not, and then the
    // backend's health. The drive's state plays no part here and shows in the chip's colour.
    if (in.generating)
        out.healthColor = ThemeColor::accent;
    else if (in.health.state == core::BackendHealth::State::ready)
        out.healthColor = ThemeColor::success;
    else if (in.health.state == core::BackendHealth::State::degraded)
        out.healthColor = ThemeColor::warning;
    else
        out.healthColor = ThemeColor::danger;

    const QString free = core::formatByteCount(in.workspace.freeBytes);
    switch (in.workspace.kind) {
    case Kind::notConfigured:
        out.chipIcon = QStringLiteral("externaldrive.badge.questionmark");
        out.chipText = QStringLiteral("no workspace");
        out.chipColor = ThemeColor::danger;
        break;
    case Kind::disconnected:
        out.chipIcon = QStringLiteral("externaldrive.badge.xmark");
        out.chipText = drive + QStringLiteral(" · not connected");
        out.chipColor = ThemeColor::danger;
        break;
    case Kind::blocked:
    case Kind::low:
    case Kind::ok:
        // The icon tells of the internal disk, while the text and its suffix tell of the
        // workspace. A workspace with plenty of room can therefore carry the exclamation mark when
        // the internal disk is low.
        out.chipIcon = roomy ? QStringLiteral("externaldrive") : QStringLiteral("externaldrive.badge.exclamationmark");
        out.chipText = drive + QStringLiteral(" · ") + free + QStringLiteral(" free");
        if (in.workspace.kind == Kind::blocked) {
            out.chipText += QStringLiteral(" · full");
            out.chipColor = ThemeColor::danger;
        } else if (in.workspace.kind == Kind::low) {
            out.chipText += QStringLiteral(" · low");
            out.chipColor = ThemeColor::warning;
        } else {
            // A workspace that is ok still gets the warning colour while the internal disk is low;
            // blocked and low keep their own colours either way.
            out.chipColor = roomy ? ThemeColor::inkSecondary : ThemeColor::warning;
        }
        break;
    }
    out.chipHelp = roomy ? QStringLiteral("Storage. Click for per-drive usage")
                         : QStringLiteral("Storage. The internal disk is low (") + core::formatByteCount(in.internalFreeBytes)
            + QStringLiteral(" free), which can slow or kill generations. Click for per-drive usage.");

    // Without a load reading the load fields keep their defaults, and the engine reading is not
    // used at all.
    if (in.load) {
        const int cpu = in.load->cpuPercent;
        const int mem = in.load->memoryPercent;
        // One of the two is enough and 90 itself counts: 90 and 20 is hot, 89 and 89 is not. The
        // GPU has no say in it.
        out.loadHot = cpu >= 90 || mem >= 90;
        QString text = QStringLiteral("CPU %1% · RAM %2%").arg(cpu).arg(mem);
        // An engine reading may come without a GPU figure. The number is then left out, but the
        // help below still takes the engine's wording, as it depends on the engine reading alone.
        if (in.engine && in.engine->gpuPercent)
            text += QStringLiteral(" · GPU %1%").arg(*in.engine->gpuPercent);
        out.loadText = text;
        if (in.engine) {
            out.loadHelp = QStringLiteral("This computer's total CPU and memory, updated every 2 seconds. GPU shows while a "
                                          "generation runs, and the engine is using ")
                + core::formatByteCount(in.engine->memoryBytes) + QStringLiteral(" of ")
                + core::formatByteCount(in.physicalMemoryBytes) + QStringLiteral(". Click for graphs.");
        } else {
            out.loadHelp = QStringLiteral("This computer's total CPU and memory, updated every 2 seconds. Heavy work like "
                                          "retopology shows here too. Click for graphs.");
        }
        out.loadAccessibleName = QStringLiteral("Load: CPU %1 percent, memory %2 percent").arg(cpu).arg(mem);
    }
    if (in.pendingUpdateVersion)
        out.updateNotice = QStringLiteral("Update ") + *in.pendingUpdateVersion + QStringLiteral(" installs after the queue");
    return out;
}

// The icon's name decides this, so giving a warning another icon can change whether
// shownWarnings() drops it. The prefix also covers the variants, such as
// "externaldrive.badge.xmark".
bool AppWarning::isDriveWarning() const
{
    return icon.startsWith(QLatin1String("internaldrive")) || icon.startsWith(QLatin1String("externaldrive"));
}

// Gives at most two warnings: one for the workspace, whose states exclude each other, followed by
// one for the internal disk.
QList<AppWarning> activeWarnings(const WorkspaceState& workspace, std::int64_t internalFreeBytes)
{
    QList<AppWarning> warnings;
    const QString free = core::formatByteCount(workspace.freeBytes);
    switch (workspace.kind) {
    case Kind::blocked:
        warnings.append({QStringLiteral("workspace-full"), QStringLiteral("externaldrive.badge.exclamationmark"),
                         QStringLiteral("Workspace drive is almost full (") + free
                             + QStringLiteral(" free). Generation is blocked until space is freed. Delete old generations "
                                              "from the Library or clear caches in Settings → Storage.")});
        break;
    case Kind::low:
        warnings.append({QStringLiteral("workspace-low"), QStringLiteral("externaldrive.trianglebadge.exclamationmark"),
                         QStringLiteral("Workspace drive is getting full (") + free
                             + QStringLiteral(" free). Generation still works; consider freeing space soon.")});
        break;
    case Kind::disconnected:
        warnings.append({QStringLiteral("ssd-disconnected"), QStringLiteral("externaldrive.badge.xmark"),
                         QStringLiteral("Workspace drive is disconnected. Generating and opening models needs it. "
                                        "Reconnect the drive.")});
        break;
    case Kind::ok:
    case Kind::notConfigured: break;
    }
    // Exactly kInternalRoomyBytes gives no warning, in step with the >= test in statusTexts(), so
    // the chip and the warning change at the same reading.
    if (internalFreeBytes < kInternalRoomyBytes)
        warnings.append({QStringLiteral("internal-low"), QStringLiteral("internaldrive"),
                         QStringLiteral("Internal disk is low (") + core::formatByteCount(internalFreeBytes)
                             + QStringLiteral(" free). Sculptory keeps heavy files on the workspace drive, but the "
                                              "system needs breathing room. A very full boot disk can slow or kill "
                                              "generations.")});
    return warnings;
}

// The warnings built by activeWarnings() all carry a drive icon, so without disk warnings none of
// them remains; a warning with another kind of icon passes through in its old order.
QList<AppWarning> shownWarnings(const QList<AppWarning>& warnings, bool includeDiskWarnings)
{
    if (includeDiskWarnings)
        return warnings;
    QList<AppWarning> shown;
    for (const auto& warning : warnings)
        if (!warning.isDriveWarning())
            shown.append(warning);
    return shown;
}

// Free space can exceed the total, for instance when the total is unknown and given as 0; the
// result is then 0 and not a negative size.
std::int64_t DriveSection::usedBytes() const
{
    const std::int64_t used = totalBytes - freeBytes;
    return used < 1 ? 0 : used;
}

// An unknown total would mean dividing by zero, so it gives an empty bar. With 500 in total and
// 125 free the result is 0.75.
double DriveSection::fraction() const
{
    return totalBytes < 1 ? 0.0 : double(usedBytes()) / double(totalBytes);
}

// No text at all for an unknown total, so that a drive without a reading is not described as "0 of
// 0".
std::optional<QString> DriveSection::usedText() const
{
    if (totalBytes < 1)
        return std::nullopt;
    return core::formatByteCount(usedBytes()) + QStringLiteral(" of ") + core::formatByteCount(totalBytes)
        + QStringLiteral(" used");
}

// Free space is judged both in decimal gigabytes and as a share of the drive, and the worse of the
// two decides. With 30 GB free of 1000 the share is 0.03, which means danger although 30 is above
// both fixed limits. With 20 GB free of 100 the share is fine, but 20 is below 25, so it is a
// warning. 50 GB of 400 passes both tests.
ThemeColor barColor(std::int64_t freeBytes, std::int64_t totalBytes)
{
    const double freeGB = double(freeBytes) / 1e9;
    if (totalBytes > 0) {
        const double share = double(freeBytes) / double(totalBytes);
        if (freeGB < 10 || share < 0.04)
            return ThemeColor::danger;
        if (freeGB < 25 || share < 0.1)
            return ThemeColor::warning;
        return ThemeColor::accent;
    }
    // With the size unknown there is no share to work out, so the fixed limits decide alone.
    if (freeGB < 10)
        return ThemeColor::danger;
    if (freeGB < 25)
        return ThemeColor::warning;
    return ThemeColor::accent;
}

StorageLayout storageLayout(const StorageInputs& in)
{
    StorageLayout layout;
    const QString drive = driveName(in.volumeName);
    // A separate drive gets its own section, and the row for a missing drive is considered only
    // when there is none, so the two never appear together. Readings that are absent become 0, for
    // which DriveSection gives an empty bar and no usage text.
    if (in.workspaceIsSeparateDrive) {
        layout.workspaceDrive = DriveSection{drive, QStringLiteral("externaldrive"), in.workspaceFreeBytes.value_or(0),
                                             in.workspaceTotalBytes.value_or(0),
                                             QStringLiteral("Workspace drive. Every image, model, and cache lives here.")};
    } else if (in.workspace.kind == Kind::disconnected) {
        layout.unmountedRow = drive + QStringLiteral(" not connected");
    }
    // A disconnected external workspace is not on the internal disk, whatever the last
    // reading said, so the internal disk is only called its home when it really is.
    const bool workspaceHere = !in.workspaceIsSeparateDrive && in.workspacePath.has_value()
        && in.workspace.kind != Kind::disconnected;
    layout.internalDisk = DriveSection{
        QStringLiteral("Internal disk"), QStringLiteral("internaldrive"), in.internalFreeBytes, in.internalTotalBytes,
        workspaceHere ? QStringLiteral("System disk. Your workspace is on this drive too.")
                      : QStringLiteral("System disk. Sculptory keeps heavy files off it.")};
    // The path is shown whenever one is set, even while its drive is disconnected; only the reveal
    // action depends on the volume being mounted.
    if (in.workspacePath)
        layout.pathLine = QStringLiteral("Workspace: ") + *in.workspacePath;
    layout.revealEnabled = in.isVolumeMounted;
    return layout;
}

} // namespace sculptory::ui
