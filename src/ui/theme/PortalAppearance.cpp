/*
 * Reads settings from the desktop portal over D-Bus and turns the colour scheme into an optional
 * dark or light preference. start() subscribes first and then asks once; the reply and the change
 * signal both end in publish(), which stores the preference and emits only when it differs. read()
 * is static and touches none of that state, so it serves other settings as well; it tries the
 * newer method, falls back to the older one and hands the result to a callback.
 */
#include "ui/theme/PortalAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace sculptory::ui {

namespace {

// ReadOne answers with the value in a variant; the older Read wraps it once more.
QVariant unwrap(QVariant value)
{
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
    // A value that does not convert to a number gives none, as do 0 and numbers above 2 at the
    // end.
    const uint scheme = value.toUInt(&ok);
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
    m_connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                         QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    read(m_connection, QString::fromLatin1(kNamespace), QString::fromLatin1(kKey), this,
         [this](std::optional<QVariant> scheme) {
             // publish() sets m_known, so a change signalled while the query was out is not
             // overwritten by the older answer. Without an answer nothing is published and
             // current() stays empty.
             if (scheme && !m_known)
                 publish(prefersDark(*scheme));
         });
}

void PortalAppearance::read(const QDBusConnection& connection, const QString& settingNamespace, const QString& key,
                            QObject* context, std::function<void(std::optional<QVariant>)> done)
{
    if (!connection.isConnected()) {
        // Queued although the outcome is already known, so that `done` never runs inside the call
        // to read(), just as with a real reply.
        QMetaObject::invokeMethod(context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto ask = [connection, settingNamespace, key, context](const QString& method) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                              QString::fromLatin1(kInterface), method);
        message << settingNamespace << key;
        QDBusConnection bus = connection;
        // The watcher is a child of `context`: if that is destroyed first, `done` is not called.
        // Each call gives up after 2000 ms, so a silent portal can take about 4 seconds over both
        // methods.
        return new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), context);
    };
    const auto answer = [](QDBusPendingCallWatcher* watcher) -> std::optional<QVariant> {
        // Deleted later because the watcher is still emitting finished() at this point.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return unwrap(reply.arguments().constFirst());
    };
    QDBusPendingCallWatcher* readOne = ask(QStringLiteral("ReadOne"));
    QObject::connect(readOne, &QDBusPendingCallWatcher::finished, context,
                     [ask, answer, done, context](QDBusPendingCallWatcher* watcher) {
                         if (const std::optional<QVariant> value = answer(watcher)) {
                             done(value);
                             return;
                         }
                         // Portals before version 2 only know Read.
                         QDBusPendingCallWatcher* older = ask(QStringLiteral("Read"));
                         QObject::connect(older, &QDBusPendingCallWatcher::finished, context,
                                          [answer, done](QDBusPendingCallWatcher* w) { done(answer(w)); });
                     });
}

void PortalAppearance::onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    if (settingNamespace != QLatin1String(kNamespace) || key != QLatin1String(kKey))
        return;
    publish(prefersDark(value.variant()));
}

void PortalAppearance::publish(std::optional<bool> dark)
{
    m_known = true;
    if (m_current == dark)
        return;
    m_current = dark;
    emit prefersDarkChanged(dark);
}

} // namespace sculptory::ui

#include "moc_PortalAppearance.cpp"
