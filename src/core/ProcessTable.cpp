/*
 * Turns the text files under /proc into process records and answers questions about the tree they
 * form. The reading functions give none, an empty value or false when a file cannot be opened or
 * makes no sense. ProcessTable::read() passes each numeric entry through readProcessInfo() and
 * hands the list to the constructor, which sorts it; find() depends on that order, and the tree
 * walks build on find() and children(). A table is not refreshed after it is built, but
 * markedChildTrees() also reads environments as they are at the time of the call.
 */
#include "core/ProcessTable.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace sculptory::core {

namespace {

QByteArray procPath(pid_t pid, const char* entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

// Small /proc files report a size of 0, so they are read until the end rather than by size.
std::optional<QByteArray> readProcFile(pid_t pid, const char* entry)
{
    QFile file(QString::fromLatin1(procPath(pid, entry)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // readAll() cannot report an error: a process that ends after the open leaves an empty array
    // here, not none. Callers have to cope with empty text, as parseProcessStat() does by finding
    // no parenthesis in it.
    return file.readAll();
}

// Accepts a whole text that is one non-negative number: "1234" passes, while "self", "-1" and
// empty text give none. ProcessTable::read() uses this to pick the process directories out of
// /proc.
template <typename Integer>
std::optional<Integer> parseInteger(QByteArrayView text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return static_cast<Integer>(value);
}

} // namespace

std::optional<ProcessInfo> parseProcessStat(QByteArrayView statLine)
{
    // For "42 (a) b) S 1 42 ..." open is 3 and close is 8, so the id comes from "42 " and the
    // fields start at "S"; taking the first ")" at 5 would have made "b)" the state.
    const qsizetype open = statLine.indexOf('(');
    const qsizetype close = statLine.lastIndexOf(')');
    if (open <= 0 || close < open)
        return std::nullopt;

    const auto pid = parseInteger<pid_t>(statLine.first(open).trimmed());
    // simplified() drops the space after the parenthesis and the final newline; otherwise split()
    // would give an empty first field and shift each index by one.
    const QList<QByteArray> fields = statLine.sliced(close + 1).toByteArray().simplified().split(' ');
    // After the name: state, parent, group, session, ... and the start time as the 20th.
    constexpr int kStateField = 0, kParentField = 1, kGroupField = 2, kStartTimeField = 19;
    // Index 19 must exist, so at least 20 fields have to follow the name.
    if (!pid || fields.size() <= kStartTimeField || fields[kStateField].size() != 1)
        return std::nullopt;
    const auto parentPid = parseInteger<pid_t>(fields[kParentField]);
    const auto groupId = parseInteger<pid_t>(fields[kGroupField]);
    const auto startTime = parseInteger<quint64>(fields[kStartTimeField]);
    if (!parentPid || !groupId || !startTime)
        return std::nullopt;
    return ProcessInfo{*pid, *parentPid, *groupId, fields[kStateField].front(), *startTime};
}

std::optional<ProcessInfo> readProcessInfo(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<QByteArray> stat = readProcFile(pid, "stat");
    if (!stat)
        return std::nullopt;
    std::optional<ProcessInfo> info = parseProcessStat(*stat);
    if (info && info->pid != pid)
        return std::nullopt;
    return info;
}

std::optional<uid_t> processUserId(pid_t pid)
{
    const std::optional<QByteArray> status = readProcFile(pid, "status");
    if (!status)
        return std::nullopt;
    // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
    for (const QByteArray& line : status->split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.sliced(4).simplified().split(' ');
        // "Uid:\t1000\t0\t0\t0" has become "1000", "0", "0", "0" by now, and the first is the real
        // id.
        return ids.isEmpty() ? std::nullopt : parseInteger<uid_t>(ids.front());
    }
    return std::nullopt;
}

QString processExecutable(pid_t pid)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(procPath(pid, "exe").constData(), target, sizeof target);
    // readlink() adds no terminating NUL, hence the explicit length below. A result that fills the
    // buffer may have been cut short, so it counts as a failure rather than giving a wrong path.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
        return {};
    return QString::fromLocal8Bit(target, length);
}

QStringList processArguments(pid_t pid)
{
    const std::optional<QByteArray> commandLine = readProcFile(pid, "cmdline");
    QStringList arguments;
    if (!commandLine)
        return arguments;
    for (const QByteArray& argument : commandLine->split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    // Only one empty piece is dropped, so an empty last argument survives: "a\0\0" splits into
    // "a", "", "" and ends as "a", "". An empty file splits into a single empty piece and ends as
    // no arguments.
    if (!arguments.isEmpty() && arguments.back().isEmpty())
        arguments.removeLast(); // the terminating NUL
    return arguments;
}

bool processEnvironmentHas(pid_t pid, QByteArrayView entry)
{
    const std::optional<QByteArray> environment = readProcFile(pid, "environ");
    // An empty entry must stop here: it would equal the empty piece that split() leaves after the
    // last NUL, and so match nearly every process.
    if (!environment || entry.isEmpty())
        return false;
    const bool anyValue = entry.endsWith('=');
    for (const QByteArray& variable : environment->split('\0')) {
        // The "=" is part of the prefix, so "RUN=" matches "RUN=7" but not "RUNNER=7".
        if (anyValue ? variable.startsWith(entry) : variable == entry)
            return true;
    }
    return false;
}

bool adoptOrphanedDescendants(bool adopt)
{
    // The kernel keeps this setting per process, and children made by fork() do not inherit it.
    // Turning it off affects later orphans only; those already adopted stay children of this
    // process.
    return ::prctl(PR_SET_CHILD_SUBREAPER, adopt ? 1 : 0, 0, 0, 0) == 0;
}

bool reapAdoptedChild(const ProcessInfo& process)
{
    if (process.parentPid != ::getpid() || !process.hasExited())
        return false;
    // Waits for this one id, never for any child, so the status of a child that a QProcess started
    // is not taken from it. WNOHANG returns at once if there is nothing to collect.
    return ::waitpid(process.pid, nullptr, WNOHANG) == process.pid;
}

ProcessTable ProcessTable::read()
{
    QList<ProcessInfo> processes;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const auto pid = parseInteger<pid_t>(QByteArrayView(entry->d_name));
            if (!pid)
                continue;
            // A process may end between the listing and this read and is then left out, so a table
            // can hold a child whose parent is missing.
            if (std::optional<ProcessInfo> info = readProcessInfo(*pid))
                processes.append(*info);
        }
        ::closedir(proc);
    }
    return ProcessTable(std::move(processes));
}

ProcessTable::ProcessTable(QList<ProcessInfo> processes) : m_processes(std::move(processes))
{
    std::sort(m_processes.begin(), m_processes.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
}

std::optional<ProcessInfo> ProcessTable::find(pid_t pid) const
{
    // Lands on the first id not below `pid`, which may be another process: with ids 3, 8 and 12,
    // looking for 5 stops at 8, and the check below turns that into none.
    const auto it = std::lower_bound(m_processes.begin(), m_processes.end(), pid,
                                     [](const ProcessInfo& info, pid_t id) { return info.pid < id; });
    if (it == m_processes.end() || it->pid != pid)
        return std::nullopt;
    return *it;
}

QList<pid_t> ProcessTable::children(pid_t pid) const
{
    QList<pid_t> result;
    for (const ProcessInfo& info : m_processes) {
        if (info.parentPid == pid && info.pid != pid)
            result.append(info.pid);
    }
    return result;
}

QList<pid_t> ProcessTable::descendants(pid_t pid) const
{
    // Every generation, however deep: a worker that left the group with setsid() is still
    // found through its parent. A process is taken once, so a table read while ids were
    // reused can never make the walk go round.
    QList<pid_t> result;
    QList<pid_t> generation{pid};
    while (!generation.isEmpty()) {
        QList<pid_t> next;
        for (pid_t parent : std::as_const(generation)) {
            for (pid_t child : children(parent)) {
                // The child is checked against the start, the earlier generations and the one
                // being built. Each id is therefore added at most once, and the outer loop must
                // run out of new ones.
                if (child != pid && !result.contains(child) && !next.contains(child))
                    next.append(child);
            }
        }
        result.append(next);
        generation = std::move(next);
    }
    return result;
}

QList<pid_t> ProcessTable::groupMembers(pid_t groupId) const
{
    QList<pid_t> result;
    for (const ProcessInfo& info : m_processes) {
        if (info.groupId == groupId)
            result.append(info.pid);
    }
    return result;
}

QList<ProcessIdentity> ProcessTable::markedChildTrees(pid_t parent, QByteArrayView entry, pid_t exclude) const
{
    QList<ProcessIdentity> targets;
    if (entry.isEmpty())
        return targets;
    for (pid_t child : children(parent)) {
        // Child ids come from this same table, so find() has a result here. Only the direct child
        // needs the entry; its descendants are taken without looking at their environments.
        if (child == exclude || child == ::getpid() || find(child)->hasExited() || !processEnvironmentHas(child, entry))
            continue;
        targets.append(find(child)->identity());
        for (pid_t descendant : descendants(child))
            targets.append(find(descendant)->identity());
    }
    return targets;
}

QList<ProcessIdentity> ProcessTable::treeTargets(const ProcessIdentity& root) const
{
    const std::optional<ProcessInfo> rootInfo = find(root.pid);
    // A different start time means the id now belongs to another process, whose tree must not
    // become a target.
    if (!rootInfo || rootInfo->startTime != root.startTime)
        return {};

    QList<pid_t> pids{root.pid};
    pids.append(descendants(root.pid));
    // Only a group the root leads is the engine's own; any other is shared with someone
    // else (the application itself, for a process that was never moved to its own group).
    if (rootInfo->groupId == root.pid) {
        // Catches members the parent links miss: if root 100 leads group 100 and the parent of
        // worker 105 has exited, 105 is no longer below 100 but still carries its group id.
        for (pid_t member : groupMembers(root.pid)) {
            if (!pids.contains(member))
                pids.append(member);
        }
    }

    QList<ProcessIdentity> targets;
    for (pid_t pid : std::as_const(pids)) {
        if (pid != ::getpid())
            targets.append(find(pid)->identity());
    }
    return targets;
}

} // namespace sculptory::core
