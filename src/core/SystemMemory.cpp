#include "core/SystemMemory.h"

#include <QFile>
#include <QList>

#include <cmath>

namespace sculptory::core {

std::optional<int> physicalMemoryGBFromMeminfo(QByteArrayView meminfo)
{
    // The line reads "MemTotal:       24682080 kB"; the kernel always counts in KiB.
    constexpr QByteArrayView kLabel = "MemTotal:";
    const QByteArray text = meminfo.toByteArray();
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(kLabel))
            continue;
        const QList<QByteArray> fields = line.sliced(kLabel.size()).simplified().split(' ');
        if (fields.size() != 2 || fields[1] != "kB")
            return std::nullopt;
        bool ok = false;
        const qulonglong kibibytes = fields[0].toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        return static_cast<int>(std::llround(static_cast<double>(kibibytes) / (1024.0 * 1024.0)));
    }
    return std::nullopt;
}

int physicalMemoryGB()
{
    static const int figure = [] {
        QFile file(QStringLiteral("/proc/meminfo"));
        // /proc files report a size of 0, so read until the end rather than by size.
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return physicalMemoryGBFromMeminfo(file.readAll()).value_or(0);
    }();
    return figure;
}

} // namespace sculptory::core
