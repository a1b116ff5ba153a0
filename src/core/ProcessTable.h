#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

namespace sculptory::core {

// A process told apart from any later process that the kernel gives the same id: the id
// together with its start time (clock ticks after boot, from /proc/<pid>/stat).
struct ProcessIdentity {
    pid_t pid = 0;
    quint64 startTime = 0;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// One process as /proc shows it.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parentPid = 0;
    pid_t groupId = 0;
    char state = '?'; // "R" running, "S" sleeping, "T" stopped, "Z" zombie, ...
    quint64 startTime = 0;

    ProcessIdentity identity() const { return {pid, startTime}; }
    // A zombie has exited and only waits for its parent to collect its status.
    bool hasExited() const { return state == 'Z' || state == 'X'; }
};

// The fields of one /proc/<pid>/stat line, or none when the line is not one. The command
// name in parentheses may itself hold spaces and parentheses, so fields are counted from
// the last ")".
std::optional<ProcessInfo> parseProcessStat(QByteArrayView statLine);

// The process with this id now, or none when there is none.
std::optional<ProcessInfo> readProcessInfo(pid_t pid);

// The real user id of a process, its executable (links resolved) and its command line.
// Empty or none when the process is gone or belongs to someone we may not inspect.
std::optional<uid_t> processUserId(pid_t pid);
QString processExecutable(pid_t pid);
QStringList processArguments(pid_t pid);
// Whether the environment a process started with holds `entry` ("NAME=value") exactly, or,
// for an entry ending in "=", any value of that variable. False when the process is gone,
// has exited (its environment can no longer be read) or belongs to someone else.
bool processEnvironmentHas(pid_t pid, QByteArrayView entry);

// Makes this process the subreaper of everything it starts (or stops it being one): while it
// is, a process whose parent dies is adopted by this process instead of by process 1, so a
// worker that left its engine's group and lost its parent is still found below the
// application. Returns false when the kernel refuses.
bool adoptOrphanedDescendants(bool adopt = true);
// Collects the exit status of `process`, a child this process adopted (never one a QProcess
// started, whose status belongs to it) that has exited. True when it was collected.
bool reapAdoptedChild(const ProcessInfo& process);

// A snapshot of the processes in /proc, or a made-up one in tests.
class ProcessTable {
public:
    // Kept for callers that name it; the tree walk is no longer bounded by it (a worker
    // deeper down is as much a part of the tree).
    static constexpr int kDescendantGenerations = 4;

    static ProcessTable read();
    explicit ProcessTable(QList<ProcessInfo> processes);

    const QList<ProcessInfo>& processes() const { return m_processes; }
    std::optional<ProcessInfo> find(pid_t pid) const;

    // The direct children of a process, by ascending id.
    QList<pid_t> children(pid_t pid) const;
    // The processes below `pid`, one generation after the other (nearest first, each in
    // ascending id below its parent), however deep, whatever their group or session.
    QList<pid_t> descendants(pid_t pid) const;
    // The processes whose process group is `groupId`, by ascending id.
    QList<pid_t> groupMembers(pid_t groupId) const;

    // The processes a signal to the tree of `root` reaches, in the order it reaches them:
    // the root, all its descendants (nearest generation first), then the other members of the root's process group
    // when the root leads one. Never this process itself; empty when `root` is not in the
    // table.
    QList<ProcessIdentity> treeTargets(const ProcessIdentity& root) const;
    // The children of `parent` (other than `exclude`) whose environment holds `entry`, each
    // followed by its descendants: the workers of one engine run that this process adopted.
    QList<ProcessIdentity> markedChildTrees(pid_t parent, QByteArrayView entry, pid_t exclude) const;

private:
    QList<ProcessInfo> m_processes; // by ascending id
};

} // namespace sculptory::core
