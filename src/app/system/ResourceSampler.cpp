/*
 * Measures memory and processor use of the processes below a root process. Each sample() reads the
 * stat file of every listed process, gathers the root's descendants, and adds up their pages and
 * the ticks spent since the previous call. The link between calls is m_marks, which holds each
 * descendant's last counters. The graphics load is read separately and does not depend on the
 * process tree.
 */
#include "app/system/ResourceSampler.h"

#include "app/system/ProcFiles.h"

#include <QDir>
#include <QList>
#include <QSet>

#include <unistd.h>

#include <cmath>

namespace sculptory::app {

namespace {

// One process as a single reading shows it. Processor time is user plus system ticks, the start
// time is in ticks after boot, and memory stays in pages until sample() multiplies it by the page
// size.
struct ProcessStat {
    pid_t pid = 0;
    pid_t parentPid = 0;
    std::uint64_t cpuTicks = 0;
    std::uint64_t startTime = 0;
    std::int64_t residentPages = 0;
};

// Fields of /proc/<pid>/stat after the command name, which is in parentheses and may itself
// hold spaces and parentheses, so counting starts after the last ")". Field 3 (state) comes
// first; ppid is field 4, utime 14, stime 15, starttime 22, rss 24.
std::optional<ProcessStat> parseStat(const QByteArray& line)
{
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open <= 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // Fields 3 to 24 make 22 entries, so field 24 sits at index 21; a shorter line would put the
    // lookups below out of range.
    if (fields.size() < 22)
        return std::nullopt;
    const auto field = [&fields](int number) { return fields[number - 3]; };
    bool ok[6] = {};
    ProcessStat stat;
    stat.pid = line.left(open).trimmed().toInt(&ok[0]);
    stat.parentPid = field(4).toInt(&ok[1]);
    stat.cpuTicks = field(14).toULongLong(&ok[2]) + field(15).toULongLong(&ok[3]);
    stat.startTime = field(22).toULongLong(&ok[4]);
    stat.residentPages = field(24).toLongLong(&ok[5]);
    // One unreadable number rejects the whole line, so a process is never counted with some of its
    // values left at zero.
    for (bool fieldOk : ok) {
        if (!fieldOk)
            return std::nullopt;
    }
    return stat;
}

} // namespace

ResourceSampler::ResourceSampler(pid_t root, QString procRoot, QString sysRoot)
    : m_root(root),
      m_procRoot(std::move(procRoot)),
      m_sysRoot(std::move(sysRoot)),
      m_ticksPerSecond(sysconf(_SC_CLK_TCK)),
      m_pageSize(sysconf(_SC_PAGESIZE))
{
}

std::optional<ResourceSnapshot> ResourceSampler::sample()
{
    // With no readable uptime the time spans below are not positive, so processor use reads as 0
    // while memory is still summed.
    const double uptime = ProcFiles::uptimeSeconds(m_procRoot).value_or(0.0);

    QList<ProcessStat> processes;
    const QStringList names = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        name.toInt(&numeric);
        if (!numeric)
            continue;
        // A process can end between listing and reading: it is simply not counted.
        if (const auto stat = parseStat(ProcFiles::read(m_procRoot + QLatin1Char('/') + name + QStringLiteral("/stat"))))
            processes.append(*stat);
    }

    // Repeated passes, because a listing may show a grandchild before its parent (process
    // ids wrap around).
    QSet<pid_t> tree{m_root};
    // These pointers refer into `processes`, which must not be changed from here on.
    QList<const ProcessStat*> descendants;
    // With root 10 and the listing 30 (parent 20), 20 (parent 10), the first pass adds 20, the
    // second adds 30 and the third adds nothing, which ends the loop. The check on the process's
    // own id keeps it from being added twice.
    for (bool added = true; added;) {
        added = false;
        for (const ProcessStat& process : processes) {
            if (tree.contains(process.parentPid) && !tree.contains(process.pid)) {
                tree.insert(process.pid);
                descendants.append(&process);
                added = true;
            }
        }
    }

    QHash<pid_t, Mark> marks;
    std::int64_t memoryBytes = 0;
    double cpuPercent = 0.0;
    for (const ProcessStat* process : descendants) {
        memoryBytes += process->residentPages * m_pageSize;
        const Mark mark{process->startTime, process->cpuTicks, uptime};
        const auto previous = m_marks.constFind(process->pid);
        double ticks = 0;
        double seconds = 0;
        // The same id with another start time is a different process, so its ticks must not be
        // compared with the old mark.
        if (previous != m_marks.cend() && previous->startTime == mark.startTime) {
            // The counters are unsigned: taking the smaller value turns a counter that went
            // backwards into 0 instead of a huge difference.
            ticks = static_cast<double>(mark.cpuTicks - std::min(mark.cpuTicks, previous->cpuTicks));
            seconds = uptime - previous->uptime;
        } else {
            ticks = static_cast<double>(mark.cpuTicks);
            seconds = uptime - static_cast<double>(mark.startTime) / static_cast<double>(m_ticksPerSecond);
        }
        // At 100 ticks per second, 300 ticks over 2 seconds add 150 percent. Two readings at the
        // same uptime add nothing, which also avoids a division by zero.
        if (seconds > 0)
            cpuPercent += ticks / static_cast<double>(m_ticksPerSecond) / seconds * 100.0;
        marks.insert(process->pid, mark);
    }
    // Replacing the whole table forgets processes that have ended. It is done before the empty
    // return, so a vanished tree leaves no marks behind.
    m_marks = std::move(marks);

    if (descendants.isEmpty())
        return std::nullopt;
    // Rounding comes after the sum, so two processes at 0.4 percent show as 1 rather than 0.
    return ResourceSnapshot{memoryBytes, static_cast<int>(std::round(cpuPercent)), gpuUtilization(m_sysRoot)};
}

std::optional<int> ResourceSampler::gpuUtilization(const QString& sysRoot)
{
    const QDir drm(sysRoot + QStringLiteral("/class/drm"));
    const QStringList cards = drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System, QDir::Name);
    for (const QString& card : cards) {
        if (card.contains(QLatin1Char('-'))) // connectors such as "card0-HDMI-A-1"
            continue;
        const QByteArray text = ProcFiles::read(drm.filePath(card + QStringLiteral("/device/gpu_busy_percent"))).trimmed();
        bool ok = false;
        const int percent = text.toInt(&ok);
        // A card whose file is unreadable or outside 0 to 100 is passed over and the next one in
        // name order is tried.
        if (ok && percent >= 0 && percent <= 100)
            return percent;
    }
    return std::nullopt;
}

} // namespace sculptory::app
