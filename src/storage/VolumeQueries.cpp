#include "storage/VolumeQueries.h"

#include "core/WorkspaceConfig.h"
#include "storage/MountTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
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
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// udisks2 names a block device's object after its kernel name, with every character other
// than a letter or digit written as "_" and two hexadecimal digits.
QString udisksObjectName(const QString& kernelName)
{
    QString name;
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
    if (drivePath.isEmpty() || drivePath == QLatin1String("/"))
        return std::nullopt;
    const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
    const auto removable = udisksProperty(drivePath, driveInterface, QStringLiteral("Removable"));
    const auto bus = udisksProperty(drivePath, driveInterface, QStringLiteral("ConnectionBus"));
    if (!removable && !bus)
        return std::nullopt;
    static const QStringList externalBuses{QStringLiteral("usb"), QStringLiteral("ieee1394"), QStringLiteral("sdio")};
    const bool external = (removable && removable->toBool()) || (bus && externalBuses.contains(bus->toString()));
    return !external;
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
    return QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
}

bool sameVolume(const QString& a, const QString& b)
{
    const auto first = volumeID(a);
    const auto second = volumeID(b);
    return !first || !second || *first == *second;
}

bool onSameVolume(const QString& a, const QString& b)
{
    const auto first = volumeID(existingAncestor(a));
    const auto second = volumeID(existingAncestor(b));
    return first && second && *first == *second;
}

QString existingAncestor(const QString& path)
{
    QString current = core::WorkspaceConfig::standardizedPath(path);
    while (!QFileInfo::exists(current) && current != QLatin1String("/"))
        current = QFileInfo(current).absolutePath();
    return current;
}

std::optional<bool> isInternalVolume(const QString& mountPoint)
{
    const QString standardized = core::WorkspaceConfig::standardizedPath(mountPoint);
    for (const MountEntry& entry : MountTable::read()) {
        if (entry.mountPoint != standardized)
            continue;
        if (entry.major == 0)
            return std::nullopt; // no block device: network shares, tmpfs, fuse
        const QString deviceFolder =
            QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(entry.major).arg(entry.minor)).canonicalFilePath();
        if (deviceFolder.isEmpty())
            return std::nullopt;
        if (const auto internal = internalFromUdisks(QFileInfo(deviceFolder).fileName()))
            return internal;
        return internalFromSysfs(deviceFolder);
    }
    return std::nullopt;
}

core::WorkspacePathPolicy systemPathPolicy()
{
    auto environment = core::WorkspacePathPolicy::Environment::system();
    environment.volumeIsInternal = isInternalVolume;
    return core::WorkspacePathPolicy(std::move(environment));
}

} // namespace sculptory::storage::VolumeQueries
