#pragma once

#include <QString>

namespace sculptory::app {

// One message for the desktop's notification area. A later message with the same
// identifier replaces the earlier one instead of standing beside it.
struct DesktopNotification {
    QString identifier;
    QString title;
    QString body;

    friend bool operator==(const DesktopNotification&, const DesktopNotification&) = default;
};

// Where notifications go: the desktop's notification server, or a recorder in tests.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    // Shows the message, silently; failures (no server, a refusal) show nothing.
    virtual void post(const DesktopNotification& notification) = 0;
};

// Plays the completion sound by its name; an unknown name plays nothing.
class CompletionSoundPlaying {
public:
    virtual ~CompletionSoundPlaying() = default;
    virtual void play(const QString& soundName) = 0;
};

} // namespace sculptory::app
