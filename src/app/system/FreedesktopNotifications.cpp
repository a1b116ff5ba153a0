#include "app/system/FreedesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace sculptory::app {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), m_bus(std::move(sessionBus))
{
    // Servers that take markup in bodies would read "<" and "&" in a job's name as markup;
    // their capabilities say whether bodies need escaping.
    const QDBusMessage question = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isValid())
            m_capabilities = reply.value();
        call->deleteLater();
    });
}

bool FreedesktopNotifications::isServerPresent() const
{
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(kService).value();
}

void FreedesktopNotifications::post(const DesktopNotification& notification)
{
    const auto waiting = m_waiting.find(notification.identifier);
    if (waiting != m_waiting.end()) {
        *waiting = notification;
        return;
    }
    send(notification);
}

bool FreedesktopNotifications::bodyTakesMarkup() const
{
    // Until the server has said, assume it does: an escaped "&amp;" is a smaller harm than
    // a body cut off by a markup error.
    return !m_capabilities || m_capabilities->contains(QStringLiteral("body-markup"));
}

void FreedesktopNotifications::send(const DesktopNotification& notification)
{
    m_waiting.insert(notification.identifier, std::nullopt);
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("sculptory")},
        // The completion sound is played on its own, when the user picked one.
        {QStringLiteral("suppress-sound"), true},
    };
    message << QStringLiteral("Sculptory") << m_serverIDs.value(notification.identifier, 0u) << QString()
            << notification.title << (bodyTakesMarkup() ? notification.body.toHtmlEscaped() : notification.body)
            << QStringList() << hints << -1;

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = notification.identifier](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid()) {
                    m_serverIDs.insert(identifier, reply.value());
                    emit delivered(identifier, reply.value());
                }
                const std::optional<DesktopNotification> next = m_waiting.take(identifier);
                if (next)
                    send(*next);
            });
}

} // namespace sculptory::app

#include "moc_FreedesktopNotifications.cpp"
