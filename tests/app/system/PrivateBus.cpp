/*
 * Runs a private dbus-daemon and dbusmock services as child processes, so a test can use D-Bus
 * without the desktop's own buses. The constructor reads the daemon's address from its output; the
 * mocks and this process's connection are then pointed at that address. An empty address means
 * there is no bus, so isRunning() comes before any other use. Mocks are started next, then called,
 * and their logged calls read back.
 */
#include "PrivateBus.h"

#include "core/ChildProcessSetup.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

namespace sculptory::testing {

namespace {
// Debian's interpreter, where python3-dbusmock is installed (a python3 earlier on PATH may
// be another installation).
const QString kPython = QStringLiteral("/usr/bin/python3");
} // namespace

bool dbusMockAvailable()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/dbus-daemon")) || !QFileInfo::exists(kPython))
        return false;
    QProcess probe;
    // Python exits non-zero when the import fails. A probe that cannot start or needs more than
    // ten seconds also counts as not available.
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it runs at least once even with a limit of 0.
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

// Qt keeps connections by name for the whole process, so the UUID keeps two buses in one test
// apart.
PrivateBus::PrivateBus() : m_connectionName(QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::Id128))
{
    // The daemon and the mocks end with the test program also when it is killed.
    core::prepareChildProcess(m_daemon);
    m_daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    QElapsedTimer clock;
    clock.start();
    // The address arrives as one line on standard output. If none comes within five seconds, it
    // stays empty.
    while (!m_daemon.canReadLine() && clock.elapsed() < 5000)
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // The users of the bus go first and the daemon last.
    QDBusConnection::disconnectFromBus(m_connectionName);
    for (auto& mock : m_mocks) {
        mock->terminate();
        if (!mock->waitForFinished(3000))
            mock->kill();
    }
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
}

QDBusConnection PrivateBus::connection() const
{
    // connectToBus hands back the existing connection when the name is known, so repeated calls
    // share one.
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

bool PrivateBus::startMock(const QStringList& arguments, const QString& busName)
{
    auto mock = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The mock speaks to this daemon whichever bus its template asks for.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    mock->setProcessEnvironment(environment);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    core::prepareChildProcess(*mock);
    mock->start(kPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    if (!mock->waitForStarted(5000))
        return false;
    // Kept before the wait, so the destructor also ends a mock that never claims its name.
    m_mocks.push_back(std::move(mock));
    QDBusConnection bus = connection();
    return waitUntil([&] { return bus.interface()->isServiceRegistered(busName).value(); }, 15000);
}

QDBusMessage PrivateBus::call(const QString& service, const QString& path, const QString& interface,
                              const QString& method, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return connection().call(message, QDBus::Block, 5000);
}

QList<QVariantList> PrivateBus::methodCalls(const QString& service, const QString& path, const QString& method) const
{
    const QDBusMessage reply =
        call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    // A failed call gives the same empty list as a method that was never called.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // The const matters: on a non-const QDBusArgument, beginStructure() is the overload for
    // writing.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 timestamp = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> timestamp >> arguments;
        list.endStructure();
        calls.append(arguments);
    }
    list.endArray();
    return calls;
}

} // namespace sculptory::testing
