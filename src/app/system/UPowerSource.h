#pragma once

#include "app/system/PowerInterfaces.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace sculptory::app {

// The power source as UPower tells it on the system bus: its "OnBattery" property, read
// when the object is made and again whenever UPower reports a change (or appears on the
// bus). Until the first answer, and without UPower, the computer counts as on mains
// power. No call blocks; lives on the GUI thread.
class UPowerSource : public QObject, public PowerSourceProviding {
    Q_OBJECT

public:
    explicit UPowerSource(QDBusConnection systemBus, QObject* parent = nullptr);

    bool isOnBattery() const override { return m_onBattery; }
    void setOnChange(std::function<void()> onChange) override { m_onChange = std::move(onChange); }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void readOnBattery();
    void setOnBattery(bool onBattery);

    QDBusConnection m_bus;
    bool m_onBattery = false;
    std::function<void()> m_onChange;
};

} // namespace sculptory::app
