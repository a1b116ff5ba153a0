/*
 * Reads the desktop's dark or light preference over D-Bus and follows its changes. Nothing happens
 * until start(), which subscribes to the change signal and then asks for the current value without
 * blocking, by ReadOne and, if that fails, by Read. Signal and replies all end in publish(), which
 * emits only when the value differs from the stored one. Once m_known is set, a late reply is
 * ignored, so it cannot replace a newer value from the signal.
 */
#include "ui/shell/theme/PortalAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace sculptory::ui {

namespace {

// ReadOne answers with the value in a variant; the older Read wraps it once more.
QVariant unwrap(QVariant value)
{
    // The loop takes off as many layers as there are: one for a ReadOne answer, two for Read, none
    // for a plain number.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalAppearance::PortalAppearance(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

std::optional<bool> PortalAppearance::prefersDark(const QVariant& colorScheme)
{
    const QVariant value = unwrap(colorScheme);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is not a number ends up like a number other than 1 or 2: no preference, which
    // differs from a preference for light.
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

void PortalAppearance::start()
{
    if (!m_connection.isConnected())
        return;
    // Qt finds the slot's argument types by name; an unregistered QDBusVariant never matches,
    // and the change signal would be dropped without a word.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the first question means a change that happens between the two is not
    // missed.
    m_connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                         QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    auto ask = [this](const QString& method) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                              QString::fromLatin1(kInterface), method);
        message << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
        // After 2000 ms without an answer the call finishes with an error, so the finished handler
        // runs in any case. As children of this object, the watchers go when it goes and no
        // handler outlives it.
        return new QDBusPendingCallWatcher(m_connection.asyncCall(message, 2000), this);
    };
    QDBusPendingCallWatcher* readOne = ask(QStringLiteral("ReadOne"));
    connect(readOne, &QDBusPendingCallWatcher::finished, this, [this, ask](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            if (!m_known)
                publish(prefersDark(reply.arguments().constFirst()));
            return;
        }
        // Portals before version 2 only know Read.
        QDBusPendingCallWatcher* read = ask(QStringLiteral("Read"));
        connect(read, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage answer = w->reply();
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() && !m_known)
                publish(prefersDark(answer.arguments().constFirst()));
        });
    });
}

void PortalAppearance::onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    // The signal reports changes of other settings too, so both the namespace and the key have to
    // match.
    if (settingNamespace != QLatin1String(kNamespace) || key != QLatin1String(kKey))
        return;
    publish(prefersDark(value.variant()));
}

void PortalAppearance::publish(std::optional<bool> dark)
{
    // Set even when the value turns out unchanged, because a slower reply must be ignored from now
    // on either way.
    m_known = true;
    if (m_current == dark)
        return;
    m_current = dark;
    emit prefersDarkChanged(dark);
}

} // namespace sculptory::ui
