/*
 * Decides whether a workspace or engine root is on its own drive, by comparing volume identities
 * or, when none was recorded, by testing the drive's mount point. identityToRecord supplies the
 * identity at set-up and the later checks compare against it. Their file system questions run
 * through answered, which turns a timeout into "no"; the two check functions turn that into the
 * ssdDisconnected error. No state is kept here between calls.
 */
#include "storage/WorkspaceVolumeGuard.h"

#include "core/ErrorCatalog.h"
#include "core/WorkspacePathPolicy.h"
#include "storage/GuardedCall.h"
#include "storage/VolumeQueries.h"

#include <QFileInfo>

namespace sculptory::storage::WorkspaceVolumeGuard {

namespace {

using core::WorkspaceConfig;

// The added slash keeps siblings apart: with root /mnt/a, /mnt/a/x is inside but /mnt/ab is not.
// Only `path` is standardised here, so `root` is expected in that form already.
bool isAtOrInside(const QString& root, const QString& path)
{
    const QString standardized = WorkspaceConfig::standardizedPath(path);
    return standardized == root || standardized.startsWith(root + QLatin1Char('/'));
}

// The drive's name for messages: its mount point's last component, else the folder's own.
QString driveName(const QString& root, const Drives& drives)
{
    if (const auto drive =
            core::WorkspacePathPolicy::locateOnDrive(WorkspaceConfig::standardizedPath(root), drives.mountRoots))
        return drive->components.first();
    return QFileInfo(root).fileName();
}

bool driveIsMounted(const QString& folder, const Drives& drives)
{
    const auto drive =
        core::WorkspacePathPolicy::locateOnDrive(WorkspaceConfig::standardizedPath(folder), drives.mountRoots);
    // A folder outside the mount roots has no drive whose mount point could be tested, so it
    // counts as mounted.
    if (!drive)
        return true;
    const QString volume = drive->volumePath();
    return drives.isMountPoint ? drives.isMountPoint(volume) : VolumeQueries::isMountPoint(volume);
}

// Asks with the time limit; a drive that does not answer counts as gone.
template <typename Question>
bool answered(const QString& root, Question question)
{
    // The callers capture by value, so a question still stuck on a dead drive after the limit
    // holds no reference to their locals.
    return runGuarded<bool>([question](const Heartbeat&) { return question(); }, kAnswerLimit,
                            WorkspaceConfig::standardizedPath(root).toStdString())
        .value_or(false);
}

} // namespace

std::optional<QString> identityToRecord(const QString& folder)
{
    const QString root = WorkspaceConfig::standardizedPath(folder);
    // The outer optional is empty when the drive does not answer, the inner one when it has no
    // identity; value_or folds both into none.
    const auto identity = runGuarded<std::optional<QString>>(
                              [root](const Heartbeat&) {
                                  return VolumeQueries::volumeIdentity(VolumeQueries::existingAncestor(root));
                              },
                              kAnswerLimit, root.toStdString())
                              .value_or(std::nullopt);
    if (!identity || identity->startsWith(QLatin1String("dev:")))
        return std::nullopt;
    return identity;
}

bool isOnItsDrive(const QString& root, const std::optional<QString>& recordedIdentity, const Drives& drives)
{
    return answered(root, [root, recordedIdentity, drives] {
        if (!recordedIdentity)
            return driveIsMounted(root, drives);
        // After an unplug the nearest existing ancestor can be on the system disk, whose identity
        // differs from the recorded one, so the answer is no.
        return VolumeQueries::volumeIdentity(VolumeQueries::existingAncestor(root)) == recordedIdentity;
    });
}

bool isWorkspaceMounted(const WorkspaceConfig& config, const Drives& drives)
{
    return answered(config.workspacePath, [config, drives] {
        // Unlike isOnItsDrive, this needs the folder itself to exist, so no ancestor can answer in
        // its place.
        if (!QFileInfo::exists(config.workspacePath))
            return false;
        if (!config.volumeIdentity)
            return driveIsMounted(config.workspacePath, drives);
        return VolumeQueries::volumeIdentity(config.workspacePath) == config.volumeIdentity;
    });
}

bool isEngineLocationMounted(const WorkspaceConfig& config, const Drives& drives)
{
    if (!config.engineRootPath)
        return isWorkspaceMounted(config, drives);
    const QString root = *config.engineRootPath;
    const auto identity = config.engineRootVolumeIdentity;
    return answered(root, [root, identity, drives] {
        if (!QFileInfo::exists(root))
            return false;
        if (!identity)
            return driveIsMounted(root, drives);
        return VolumeQueries::volumeIdentity(root) == identity;
    });
}

core::Status checkBeforeCreating(const WorkspaceConfig& config, const QString& path, const Drives& drives)
{
    QString root;
    std::optional<QString> identity;
    // The engine root is tried first, so when it lies inside the workspace its own recorded
    // identity decides, not the workspace's.
    if (config.engineRootPath && isAtOrInside(*config.engineRootPath, path)) {
        root = *config.engineRootPath;
        identity = config.engineRootVolumeIdentity;
    } else if (isAtOrInside(config.workspacePath, path)) {
        root = config.workspacePath;
        identity = config.volumeIdentity;
    } else {
        return core::Done{};
    }
    if (isOnItsDrive(root, identity, drives))
        return core::Done{};
    qWarning("Sculptory: not creating %s: the drive that holds %s is not connected", qPrintable(path),
             qPrintable(root));
    return core::ErrorCatalog::ssdDisconnected(driveName(root, drives));
}

core::Status checkDriveMounted(const QString& folder, const Drives& drives)
{
    if (answered(folder, [folder, drives] { return driveIsMounted(folder, drives); }))
        return core::Done{};
    return core::ErrorCatalog::ssdDisconnected(driveName(folder, drives));
}

} // namespace sculptory::storage::WorkspaceVolumeGuard
