/*
 * Holds at most one logind inhibitor, following a wanted flag rather than a count: repeated
 * begin() calls need a single end(). Each request is numbered so that a late answer can be matched
 * to the call that is still current.
 */
#include "app/system/LogindSleepPreventer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace sculptory::app {

LogindSleepPreventer::LogindSleepPreventer(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), m_bus(std::move(systemBus))
{
}

void LogindSleepPreventer::begin(const QString& reason)
{
    if (m_wanted)
        return;
    m_wanted = true;
    // With begin(), end(), begin(), the requests are 1 and 3. An answer to 1 finds m_wanted true
    // again, and only the number shows it is stale.
    const quint64 request = ++m_request;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    message << QStringLiteral("sleep:idle") << QStringLiteral("Sculptory") << reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        // An answer to a begin() that end() has since taken back is dropped, which closes it.
        if (!reply.isValid() || !m_wanted || request != m_request)
            return;
        m_descriptor = reply.value();
        emit holdingChanged();
    });
}

void LogindSleepPreventer::end()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    ++m_request;
    if (m_descriptor.isValid()) {
        // Replacing the descriptor drops this object's reference; the file closes when the last
        // reference goes.
        m_descriptor = QDBusUnixFileDescriptor();
        emit holdingChanged();
    }
}

} // namespace sculptory::app

#include "moc_LogindSleepPreventer.cpp"
