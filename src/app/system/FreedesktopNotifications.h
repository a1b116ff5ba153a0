#pragma once

#include "app/system/NotificationSink.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>

namespace sculptory::app {

// Notifications through the desktop's org.freedesktop.Notifications server on the session
// bus. The server's id of the last message with each identifier is kept, so a later
// message with that identifier goes out with it as `replaces_id`. Messages for one
// identifier leave one after the other: while the server has not yet answered for one,
// only the newest waiting message is kept and sent once the answer is in.
//
// A missing server means notifications are off; nothing is reported. Lives on the GUI
// thread; no call blocks.
class FreedesktopNotifications : public QObject, public NotificationSink {
    Q_OBJECT

public:
    explicit FreedesktopNotifications(QDBusConnection sessionBus, QObject* parent = nullptr);

    void post(const DesktopNotification& notification) override;

    // Whether a notification server owns its name on the bus now (a short, blocking
    // question to the bus itself): the settings pane says notifications are off without one.
    bool isServerPresent() const;

signals:
    // The server answered a message with its id (tests wait for it).
    void delivered(const QString& identifier, uint serverID);

private:
    void send(const DesktopNotification& notification);
    bool bodyTakesMarkup() const;

    QDBusConnection m_bus;
    QHash<QString, uint> m_serverIDs;
    QHash<QString, std::optional<DesktopNotification>> m_waiting; // identifiers with a call out
    std::optional<QStringList> m_capabilities;
};

} // namespace sculptory::app
