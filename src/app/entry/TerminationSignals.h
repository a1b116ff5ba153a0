#pragma once

#include <QObject>

class QSocketNotifier;

namespace sculptory::app {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread. The handler only writes
// the signal's number to a pipe (the one thing a signal handler may safely do); a socket
// notifier reads it in the event loop. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    // The name of the signal that arrived: "SIGTERM", "SIGINT" or "SIGHUP".
    void terminationRequested(const QString& signalName);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace sculptory::app
