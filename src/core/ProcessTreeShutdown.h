#pragma once

#include "core/ProcessTable.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace sculptory::core {

// Ends one process tree (an engine, a mesh tool) and watches until all of it has exited. Every process ever seen in
// the tree is remembered, so a worker whose parent died early is still waited for; a
// process that appears later (forked while the tree was going down) gets the same signals.
// With a marker (an environment entry every process of one run inherits), the children this
// application adopted that carry it belong to the tree too, wherever their parent went;
// the ones that exit are collected.
class ProcessTreeShutdown : public QObject {
    Q_OBJECT

public:
    ProcessTreeShutdown(const ProcessIdentity& root, std::chrono::milliseconds gracePeriod,
                       QObject* parent = nullptr);
    ProcessTreeShutdown(const ProcessIdentity& root, QByteArray marker, std::chrono::milliseconds gracePeriod,
                       QObject* parent = nullptr);

    // SIGCONT to the whole tree, then SIGTERM, then polling until the tree has gone.
    void start();

signals:
    void finished();

private:
    void poll();
    // Adds the processes of the tree not seen before to `m_known` and returns them.
    QList<ProcessIdentity> collectNewcomers(const ProcessTable& table);
    void sendToNewcomers(const QList<ProcessIdentity>& newcomers);
    // Collects the exit status of the adopted processes of the tree that have exited.
    void reapAdopted(const ProcessTable& table) const;

    ProcessIdentity m_root;
    QByteArray m_marker;
    std::chrono::milliseconds m_gracePeriod;
    QList<ProcessIdentity> m_known;
    QDeadlineTimer m_killDeadline;
    bool m_killed = false;
    QTimer m_pollTimer;
};

} // namespace sculptory::core
