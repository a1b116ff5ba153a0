/*
 * Works out the machine's memory in whole GiB from two kernel sources. The sysfs block count is
 * tried first and the text of /proc/meminfo is parsed only when that gives nothing. Both paths
 * yield bytes that go through one rounding helper, and the result is cached for the life of the
 * process.
 */
#include "core/SystemMemory.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace sculptory::core {

namespace {

constexpr qulonglong kGiB = 1024ULL * 1024ULL * 1024ULL;

int wholeGiBRoundedUp(qulonglong bytes)
{
    // Adding one byte less than a GiB makes the integer division round up: 24682080 kB is about
    // 23.54 GiB and gives 24, while exactly 24 GiB stays 24.
    return static_cast<int>((bytes + kGiB - 1) / kGiB);
}

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    // sysfs and /proc files report a size of 0, so read until the end rather than by size.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

std::optional<int> physicalMemoryGBFromMeminfo(QByteArrayView meminfo)
{
    // The line reads "MemTotal:       24682080 kB"; the kernel always counts in KiB.
    constexpr QByteArrayView kLabel = "MemTotal:";
    const QByteArray text = meminfo.toByteArray();
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(kLabel))
            continue;
        // `simplified()` collapses the run of padding spaces, so a well-formed line splits into
        // exactly a number and its unit.
        const QList<QByteArray> fields = line.sliced(kLabel.size()).simplified().split(' ');
        if (fields.size() != 2 || fields[1] != "kB")
            return std::nullopt;
        bool ok = false;
        const qulonglong kibibytes = fields[0].toULongLong(&ok);
        if (!ok || kibibytes == 0)
            return std::nullopt;
        return wholeGiBRoundedUp(kibibytes * 1024ULL);
    }
    return std::nullopt;
}

std::optional<int> physicalMemoryGBFromMemoryBlocks(const QString& sysfsMemoryFolder)
{
    bool ok = false;
    // The block size is written in hexadecimal without a prefix ("8000000").
    const qulonglong blockSize = readSmallFile(sysfsMemoryFolder + QStringLiteral("/block_size_bytes"))
                                     .trimmed()
                                     .toULongLong(&ok, 16);
    if (!ok || blockSize == 0)
        return std::nullopt;
    const QDir folder(sysfsMemoryFolder);
    qulonglong online = 0;
    for (const QString& block : folder.entryList({QStringLiteral("memory*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A block whose state file cannot be read yields empty text and is not counted.
        if (readSmallFile(folder.filePath(block) + QStringLiteral("/state")).trimmed() == "online")
            ++online;
    }
    if (online == 0)
        return std::nullopt;
    // With a block size of hexadecimal 8000000 (128 MiB), 192 online blocks give exactly 24 GiB.
    return wholeGiBRoundedUp(online * blockSize);
}

int physicalMemoryGB()
{
    static const int figure = [] {
        if (const auto installed = physicalMemoryGBFromMemoryBlocks(QStringLiteral("/sys/devices/system/memory")))
            return *installed;
        return physicalMemoryGBFromMeminfo(readSmallFile(QStringLiteral("/proc/meminfo"))).value_or(0);
    }();
    return figure;
}

} // namespace sculptory::core
