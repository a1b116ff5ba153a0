#include "core/ProcessTreeShutdown.h"

#include "core/ProcessSignals.h"

#include <unistd.h>

#include <csignal>

namespace sculptory::core {

namespace {

// Short enough that the next run starts soon after the tree has gone, long enough that
// a tree taking seconds to exit costs only a few dozen reads of /proc.
constexpr std::chrono::milliseconds kPollInterval{100};

bool isInTable(const ProcessIdentity& process, const ProcessTable& table)
{
    const std::optional<ProcessInfo> info = table.find(process.pid);
    return info && info->startTime == process.startTime && !info->hasExited();
}

} // namespace

ProcessTreeShutdown::ProcessTreeShutdown(const ProcessIdentity& root, std::chrono::milliseconds gracePeriod,
                                       QObject* parent)
    : ProcessTreeShutdown(root, {}, gracePeriod, parent)
{
}

ProcessTreeShutdown::ProcessTreeShutdown(const ProcessIdentity& root, QByteArray marker,
                                       std::chrono::milliseconds gracePeriod, QObject* parent)
    : QObject(parent), m_root(root), m_marker(std::move(marker)), m_gracePeriod(gracePeriod)
{
    m_pollTimer.setInterval(kPollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &ProcessTreeShutdown::poll);
}

void ProcessTreeShutdown::start()
{
    m_killDeadline = QDeadlineTimer(m_gracePeriod);
    sendToNewcomers(collectNewcomers(ProcessTable::read()));
    m_pollTimer.start();
}

void ProcessTreeShutdown::poll()
{
    const ProcessTable table = ProcessTable::read();
    sendToNewcomers(collectNewcomers(table));

    if (!m_killed && m_killDeadline.hasExpired()) {
        m_killed = true;
        for (const ProcessIdentity& process : std::as_const(m_known)) {
            if (isInTable(process, table))
                sendSignal(process, SIGKILL);
        }
    }

    reapAdopted(table);
    for (const ProcessIdentity& process : std::as_const(m_known)) {
        if (isInTable(process, table))
            return;
    }
    m_pollTimer.stop();
    emit finished();
}

QList<ProcessIdentity> ProcessTreeShutdown::collectNewcomers(const ProcessTable& table)
{
    QList<ProcessIdentity> found;
    if (isInTable(m_root, table))
        found = table.treeTargets(m_root);

    // The rest of the group the root led, also once the root has exited: a group's id is
    // not handed out again while one of its members lives, and every member started after
    // the root.
    for (pid_t member : table.groupMembers(m_root.pid)) {
        const ProcessInfo info = *table.find(member);
        if (info.startTime >= m_root.startTime)
            found.append(info.identity());
    }
    // Workers of the run that lost their parent and came back to this application.
    found.append(table.markedChildTrees(::getpid(), m_marker, m_root.pid));
    // Processes seen before keep their children in the tree even after their own parent
    // has exited.
    for (const ProcessIdentity& process : std::as_const(m_known)) {
        if (!isInTable(process, table))
            continue;
        for (pid_t child : table.descendants(process.pid))
            found.append(table.find(child)->identity());
    }

    QList<ProcessIdentity> newcomers;
    for (const ProcessIdentity& process : std::as_const(found)) {
        if (process.pid != ::getpid() && !m_known.contains(process) && !newcomers.contains(process)
            && isInTable(process, table))
            newcomers.append(process);
    }
    m_known.append(newcomers);
    return newcomers;
}

void ProcessTreeShutdown::reapAdopted(const ProcessTable& table) const
{
    for (const ProcessIdentity& process : m_known) {
        if (process == m_root)
            continue; // the QProcess that started it collects it
        const std::optional<ProcessInfo> info = table.find(process.pid);
        if (info && info->startTime == process.startTime)
            reapAdoptedChild(*info);
    }
}

void ProcessTreeShutdown::sendToNewcomers(const QList<ProcessIdentity>& newcomers)
{
    if (m_killed) {
        for (const ProcessIdentity& process : newcomers)
            sendSignal(process, SIGKILL);
        return;
    }
    // The whole tree is continued before any of it is asked to terminate, so a paused
    // parent can still collect its children as they exit.
    for (const ProcessIdentity& process : newcomers)
        sendSignal(process, SIGCONT);
    for (const ProcessIdentity& process : newcomers)
        sendSignal(process, SIGTERM);
}

} // namespace sculptory::core

#include "moc_ProcessTreeShutdown.cpp"
