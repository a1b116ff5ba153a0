#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

namespace sculptory::testing {

// A D-Bus daemon of the test's own, with python-dbusmock services on it standing in for
// the desktop's (notification server, file manager) or the system's (UPower, logind). A
// test makes one for the session bus and one for the system bus; both end with the object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    // A connection of this process to the bus.
    QDBusConnection connection() const;

    // Starts python-dbusmock with `arguments` (a template, or a name, path and interface)
    // and waits until it owns `busName`. False when it did not come up.
    bool startMock(const QStringList& arguments, const QString& busName);

    // The calls of `method` a mock object has logged, each as its argument list.
    QList<QVariantList> methodCalls(const QString& service, const QString& path, const QString& method) const;
    // Calls a method and waits for the answer.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
};

// True when python-dbusmock and dbus-daemon are there (scripts/setup installs them).
bool dbusMockAvailable();

// Processes events until `condition` holds or `milliseconds` have passed.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000);

} // namespace sculptory::testing
