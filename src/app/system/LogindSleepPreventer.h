#pragma once

#include "app/system/PowerInterfaces.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace sculptory::app {

// Keeps the computer from idle sleep through logind's Inhibit("sleep:idle", …, "block")
// on the system bus. logind keeps the inhibitor for as long as the descriptor it hands
// back stays open; end() closes it. When end() comes before logind has answered, the
// descriptor is closed as soon as it arrives. Without logind nothing is held. Lives on the
// GUI thread; no call blocks.
class LogindSleepPreventer : public QObject, public SleepPreventing {
    Q_OBJECT

public:
    explicit LogindSleepPreventer(QDBusConnection systemBus, QObject* parent = nullptr);

    void begin(const QString& reason) override;
    void end() override;

    // logind's descriptor is held now.
    bool isHolding() const { return m_descriptor.isValid(); }

signals:
    void holdingChanged();

private:
    QDBusConnection m_bus;
    bool m_wanted = false;
    quint64 m_request = 0; // tells an answer to an earlier begin() apart
    QDBusUnixFileDescriptor m_descriptor;
};

} // namespace sculptory::app
