/*
 * Parses kernel text files into numbers, reading the file afresh on each call and keeping nothing
 * in between. A file that cannot be opened arrives from read() as empty bytes, which no parser
 * accepts, so callers see the same empty optional for an unreadable file as for a malformed one.
 */
#include "app/system/ProcFiles.h"

#include <QFile>
#include <QList>

namespace sculptory::app::ProcFiles {

QByteArray read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<CpuTicks> cpuTicks(const QString& procRoot)
{
    const QByteArray text = read(procRoot + QStringLiteral("/stat"));
    for (const QByteArray& line : text.split('\n')) {
        // Folding the spaces makes column numbers reliable, since the "cpu" label is followed by
        // two. The exact comparison passes over the per-processor lines such as "cpu0".
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first() != "cpu")
            continue;
        if (fields.size() < 5)
            return std::nullopt;
        CpuTicks ticks;
        // For "cpu 10 0 5 80 5 0 0 0" the total is 100 and idle is 85 (80 + 5). Later columns may
        // be absent and then add nothing.
        for (qsizetype column = 1; column < fields.size() && column <= 8; ++column) {
            bool ok = false;
            const std::uint64_t value = fields[column].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            ticks.total += value;
            if (column == 4 || column == 5)
                ticks.idle += value;
        }
        return ticks;
    }
    return std::nullopt;
}

std::optional<std::int64_t> meminfoBytes(const QString& procRoot, const char* field)
{
    const QByteArray text = read(procRoot + QStringLiteral("/meminfo"));
    // The colon makes the whole field name match, so a name that is only the beginning of another
    // does not pick up the wrong line.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const qint64 value = parts.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        const bool kilobytes = parts.size() > 1 && parts[1] == "kB";
        // "16 kB" gives 16384; a value without the unit is returned unchanged.
        return kilobytes ? value * 1024 : value;
    }
    return std::nullopt;
}

std::optional<double> uptimeSeconds(const QString& procRoot)
{
    const QByteArray text = read(procRoot + QStringLiteral("/uptime")).simplified();
    bool ok = false;
    const double seconds = text.split(' ').value(0).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return seconds;
}

} // namespace sculptory::app::ProcFiles
