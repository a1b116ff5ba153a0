/*
 * Answers questions about the volume behind a path: its space, its identity, whether two paths
 * share it and whether its disk is internal. Space and identity come from stat-family calls, mount
 * points chiefly from the mount table. The internal test is a chain: mount point to block device,
 * device to its sysfs folder, down through mapped devices to a disk, then udisks2 and, failing an
 * answer there, sysfs. An empty optional stands for no answer, and systemPathPolicy() plugs the
 * internal test into the path policy.
 */
#include "storage/VolumeQueries.h"

#include "core/WorkspaceConfig.h"
#include "storage/MountTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace sculptory::storage::VolumeQueries {

namespace {

// udisks2 answers within milliseconds when it runs; a machine without it must not wait.
constexpr int kDBusTimeoutMs = 1500;

std::optional<struct statvfs> volumeStatistics(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

std::optional<QVariant> udisksProperty(const QString& objectPath, const QString& interface, const QString& property)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), objectPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << property;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    // Errors, timeouts and an empty reply all count as no answer. Get returns its value wrapped in
    // a D-Bus variant, which is unwrapped below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// udisks2 names a block device's object after its kernel name, with every character other
// than a letter or digit written as "_" and two hexadecimal digits.
QString udisksObjectName(const QString& kernelName)
{
    QString name;
    // "dm-0" becomes "dm_2d0", since the hyphen is hexadecimal 2d.
    for (const QChar c : kernelName) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += c;
        else
            name += QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return name;
}

std::optional<bool> internalFromUdisks(const QString& kernelName)
{
    const QString block = QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + udisksObjectName(kernelName);
    const auto drive = udisksProperty(block, QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("Drive"));
    if (!drive)
        return std::nullopt;
    const QString drivePath = drive->value<QDBusObjectPath>().path();
    // udisks2 gives "/" for a block device that belongs to no drive, so there is nothing further
    // to ask.
    if (drivePath.isEmpty() || drivePath == QLatin1String("/"))
        return std::nullopt;
    const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
    const auto removable = udisksProperty(drivePath, driveInterface, QStringLiteral("Removable"));
    const auto bus = udisksProperty(drivePath, driveInterface, QStringLiteral("ConnectionBus"));
    // One of the two properties is enough to decide. The bus matters because a USB hard disk may
    // report itself as not removable.
    if (!removable && !bus)
        return std::nullopt;
    static const QStringList externalBuses{QStringLiteral("usb"), QStringLiteral("ieee1394"), QStringLiteral("sdio")};
    const bool external = (removable && removable->toBool()) || (bus && externalBuses.contains(bus->toString()));
    return !external;
}

// A mapped device (an encrypted or logical volume) sits on the devices listed as its
// "slaves"; the first one down the chain is the disk that can be pulled out.
QString lowestDeviceFolder(QString folder)
{
    // The depth limit guarantees an end whatever the links say, and sorting by name makes the
    // choice repeatable when a device has several slaves.
    for (int depth = 0; depth < 8; ++depth) {
        const QStringList slaves =
            QDir(folder + QStringLiteral("/slaves")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        if (slaves.isEmpty())
            break;
        const QString next = QFileInfo(folder + QStringLiteral("/slaves/") + slaves.first()).canonicalFilePath();
        if (next.isEmpty())
            break;
        folder = next;
    }
    return folder;
}

std::optional<DeviceNumbers> blockDeviceNumbers(const QString& source)
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0 || !S_ISBLK(info.st_mode))
        return std::nullopt;
    // st_rdev is the number of the device the node stands for; st_dev would be that of the file
    // system holding the node.
    return DeviceNumbers{major(info.st_rdev), minor(info.st_rdev)};
}

// sysfs: a partition's own folder has a "partition" file; the flag lives on the whole disk,
// its parent folder.
std::optional<bool> internalFromSysfs(const QString& deviceFolder)
{
    QString folder = deviceFolder;
    if (QFileInfo::exists(folder + QStringLiteral("/partition")))
        folder = QFileInfo(folder).absolutePath();
    QFile flag(folder + QStringLiteral("/removable"));
    if (!flag.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file holds "1" for removable, so the answer is inverted; text other than the two digits
    // gives no answer.
    const QByteArray value = flag.readAll().trimmed();
    if (value == "1")
        return false;
    if (value == "0")
        return true;
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> freeSpace(const QString& path)
{
    const auto info = volumeStatistics(path);
    if (!info)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for root, so this is what an ordinary user can write:
    // 1,000 blocks of 4,096 bytes give 4,096,000. The result is capped at the total, except where
    // the file system reports a total of zero.
    const auto available = static_cast<std::int64_t>(info->f_bavail) * static_cast<std::int64_t>(info->f_frsize);
    const auto total = static_cast<std::int64_t>(info->f_blocks) * static_cast<std::int64_t>(info->f_frsize);
    return total > 0 ? std::min(available, total) : available;
}

std::optional<std::int64_t> totalSpace(const QString& path)
{
    const auto info = volumeStatistics(path);
    if (!info)
        return std::nullopt;
    return static_cast<std::int64_t>(info->f_blocks) * static_cast<std::int64_t>(info->f_frsize);
}

std::optional<QString> volumeID(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Device numbers such as "8:17" tell volumes apart while they are mounted, but can go to
    // another disk later; volumeIdentity() looks for something more lasting first.
    return QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
}

std::optional<QString> volumeIdentity(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    struct statfs fileSystem {};
    if (::stat(native.constData(), &info) != 0 || ::statfs(native.constData(), &fileSystem) != 0)
        return std::nullopt;
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    for (const QString& uuid : byUuid.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat device {};
        // stat() follows the link to the device node, whose st_rdev equals the st_dev of files on
        // that device's file system. The UUID survives replugging, so it is tried before the other
        // forms.
        if (::stat(QFile::encodeName(byUuid.filePath(uuid)).constData(), &device) == 0 && S_ISBLK(device.st_mode)
            && device.st_rdev == info.st_dev)
            return QStringLiteral("uuid:") + uuid;
    }
    unsigned words[2];
    static_assert(sizeof words == sizeof fileSystem.f_fsid);
    std::memcpy(words, &fileSystem.f_fsid, sizeof words);
    // Two zero words are taken as no ID, and the device numbers are used instead. Padding to eight
    // digits keeps the joined words unambiguous: 1 and 171 give fsid:00000001000000ab.
    if (words[0] != 0 || words[1] != 0)
        return QStringLiteral("fsid:%1%2").arg(words[0], 8, 16, QLatin1Char('0')).arg(words[1], 8, 16, QLatin1Char('0'));
    return QStringLiteral("dev:%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
}

bool isMountPoint(const QString& path)
{
    // The table is searched first because a bind mount can have the same device number as its
    // parent folder, which the comparison below could not detect.
    const QString standardized = core::WorkspaceConfig::standardizedPath(path);
    for (const MountEntry& entry : MountTable::read()) {
        if (entry.mountPoint == standardized)
            return true;
    }
    struct stat self {};
    struct stat parent {};
    const QString above = QFileInfo(standardized).absolutePath();
    return ::stat(QFile::encodeName(standardized).constData(), &self) == 0
           && ::stat(QFile::encodeName(above).constData(), &parent) == 0 && self.st_dev != parent.st_dev;
}

bool sameVolume(const QString& a, const QString& b)
{
    const auto first = volumeID(a);
    const auto second = volumeID(b);
    // An unreadable path counts as the same volume here, whereas onSameVolume() answers false when
    // either volume is unknown.
    return !first || !second || *first == *second;
}

bool onSameVolume(const QString& a, const QString& b)
{
    // Going up to an existing ancestor lets paths that have yet to be created be compared.
    const auto first = volumeID(existingAncestor(a));
    const auto second = volumeID(existingAncestor(b));
    return first && second && *first == *second;
}

QString existingAncestor(const QString& path)
{
    QString current = core::WorkspaceConfig::standardizedPath(path);
    // The climb stops at "/" at the latest: with just /media/x present, /media/x/a/b gives
    // /media/x.
    while (!QFileInfo::exists(current) && current != QLatin1String("/"))
        current = QFileInfo(current).absolutePath();
    return current;
}

std::optional<DeviceNumbers> backingDevice(const std::vector<MountEntry>& mounts, const QString& mountPoint,
                                           const std::function<std::optional<DeviceNumbers>(const QString&)>&
                                               deviceOfSource)
{
    const QString standardized = core::WorkspaceConfig::standardizedPath(mountPoint);
    // The kernel lists mounts in the order they were made: the last one at a place hides
    // the others.
    const auto top = std::find_if(mounts.rbegin(), mounts.rend(),
                                  [&standardized](const MountEntry& entry) { return entry.mountPoint == standardized; });
    if (top == mounts.rend())
        return std::nullopt;
    // btrfs and stacked file systems report a device number of their own (major 0); the
    // device they live on is the one named as the source.
    if (const auto source = deviceOfSource(top->source))
        return source;
    // A btrfs mount 0:45 from /dev/sdb1 has already returned that node's numbers, say 8:17; a
    // tmpfs 0:25 has no such source and ends here.
    if (top->major == 0)
        return std::nullopt; // no block device: network shares, tmpfs, fuse
    return DeviceNumbers{top->major, top->minor};
}

std::optional<bool> isInternalVolume(const QString& mountPoint)
{
    const auto device = backingDevice(MountTable::read(), mountPoint, blockDeviceNumbers);
    if (!device)
        return std::nullopt;
    // /sys/dev/block holds links named by device number; the resolved path is empty if the device
    // is gone.
    QString deviceFolder =
        QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(device->first).arg(device->second)).canonicalFilePath();
    if (deviceFolder.isEmpty())
        return std::nullopt;
    deviceFolder = lowestDeviceFolder(deviceFolder);
    // The condition tests whether udisks2 gave an answer, not what it was, so a known false is
    // returned and does not fall through to sysfs.
    if (const auto internal = internalFromUdisks(QFileInfo(deviceFolder).fileName()))
        return internal;
    return internalFromSysfs(deviceFolder);
}

core::WorkspacePathPolicy systemPathPolicy()
{
    auto environment = core::WorkspacePathPolicy::Environment::system();
    // Just the internal-volume test is replaced; the rest of the environment stays as system()
    // makes it.
    environment.volumeIsInternal = isInternalVolume;
    return core::WorkspacePathPolicy(std::move(environment));
}

} // namespace sculptory::storage::VolumeQueries
