#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <functional>
#include <optional>

namespace sculptory::ui {

// The desktop's light or dark preference, read from the XDG desktop portal's settings
// (namespace "org.freedesktop.appearance", key "color-scheme": 1 prefers dark, 2 prefers
// light, 0 says nothing) and followed through the portal's SettingChanged signal. Without a
// portal nothing is known and the theme keeps the palette Qt started with.
class PortalAppearance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    explicit PortalAppearance(QDBusConnection connection = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    // Asks the portal once (without blocking) and subscribes to its changes.
    void start();

    // The colour-scheme value as a preference: true for dark, false for light, none for
    // "no preference" and for anything unknown.
    static std::optional<bool> prefersDark(const QVariant& colorScheme);

    std::optional<bool> current() const { return m_current; }

    // Reads one portal setting without blocking: ReadOne, then the older Read where the
    // portal lacks it. `done` runs once on `context`'s thread with the value (unwrapped from
    // its variants), or with nothing when there is no portal or it does not know the key.
    static void read(const QDBusConnection& connection, const QString& settingNamespace, const QString& key,
                     QObject* context, std::function<void(std::optional<QVariant>)> done);

signals:
    void prefersDarkChanged(std::optional<bool> dark);

private slots:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void publish(std::optional<bool> dark);

    QDBusConnection m_connection;
    std::optional<bool> m_current;
    bool m_known = false;
};

} // namespace sculptory::ui
