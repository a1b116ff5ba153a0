/*
 * Follows UPower's OnBattery property without blocking. A signal handler takes the changes UPower
 * pushes, and an asynchronous Get supplies the value at the start, when the service registers, and
 * when a change arrives without its value. Both paths end in setOnBattery(), which stores the
 * value and tells the listener.
 */
#include "app/system/UPowerSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace sculptory::app {

namespace {
const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kInterface = QStringLiteral("org.freedesktop.UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kOnBattery = QStringLiteral("OnBattery");
} // namespace

UPowerSource::UPowerSource(QDBusConnection systemBus, QObject* parent) : QObject(parent), m_bus(std::move(systemBus))
{
    // Subscribed before the first read, so a change made while that read is under way is not
    // missed. The slot is looked up by its text signature at run time, so a change to its
    // parameters must be made here too.
    m_bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &UPowerSource::readOnBattery);
    readOnBattery();
}

void UPowerSource::readOnBattery()
{
    QDBusMessage question = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    question << kInterface << kOnBattery;
    // The watcher is a child of this object, so a reply still pending when the object goes is
    // dropped with it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error reply leaves the last known value in place.
        if (reply.isValid())
            setOnBattery(reply.value().variant().toBool());
    });
}

void UPowerSource::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated)
{
    if (interface != kInterface)
        return;
    // A property listed as invalidated has changed without its new value being sent, so it has to
    // be asked for.
    if (const auto value = changed.constFind(kOnBattery); value != changed.cend())
        setOnBattery(value->toBool());
    else if (invalidated.contains(kOnBattery))
        readOnBattery();
}

void UPowerSource::setOnBattery(bool onBattery)
{
    if (m_onBattery == onBattery)
        return;
    // Stored before the callback runs, so a listener that calls isOnBattery() from it gets the new
    // value.
    m_onBattery = onBattery;
    if (m_onChange)
        m_onChange();
}

} // namespace sculptory::app

#include "moc_UPowerSource.cpp"
