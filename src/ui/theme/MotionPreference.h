#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QDBusConnection;
class QDBusVariant;
class QVariant;

namespace sculptory::ui {

// The desktop's wish for less motion: GNOME's "enable-animations" (namespace
// "org.gnome.desktop.interface") read through the XDG desktop portal's settings and followed
// through its SettingChanged signal. Views that move by themselves (scrolling lines, the
// animated backdrop) ask it and hear its changes. Until the desktop answers, and where the
// portal or the key is missing or the value is not a Boolean, motion is allowed.
class MotionPreference : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kNamespace = "org.gnome.desktop.interface";
    static constexpr const char* kKey = "enable-animations";

    // The one the application's views follow.
    static MotionPreference& instance();

    bool reduceMotion() const { return m_reduceMotion; }
    // The portal's answers land here; tests set the wish themselves.
    void setReduceMotion(bool reduce);

    // Asks the portal on `connection` once (without blocking) and follows its changes.
    void start(const QDBusConnection& connection);

signals:
    void reduceMotionChanged(bool reduce);

private slots:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    MotionPreference() = default;

    bool m_reduceMotion = false;
    bool m_changedSinceStart = false;
};

// The wish read from enable-animations' value (none when the portal gave nothing).
bool reduceMotionFromEnableAnimations(const std::optional<QVariant>& enableAnimations);
// Asks the portal on `connection` once; `done` runs once on `context`'s thread.
void readReduceMotion(const QDBusConnection& connection, QObject* context, std::function<void(bool reduce)> done);

} // namespace sculptory::ui
