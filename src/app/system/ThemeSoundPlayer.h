#pragma once

#include "app/system/NotificationSink.h"

#include <QString>

#include <memory>

namespace sculptory::app {

// Plays completion sounds from the desktop's sound theme through libcanberra. The sound
// names stored in the preferences come from the list the settings offer; each maps to a
// sound-theme event, and a name that is already an event id of the theme ("complete",
// "bell", ...) plays as it stands. Without a sound server nothing plays.
class ThemeSoundPlayer : public CompletionSoundPlaying {
public:
    ThemeSoundPlayer();
    ~ThemeSoundPlayer() override;

    void play(const QString& soundName) override;

    // The sound-theme event a stored sound name plays.
    static QString eventID(const QString& soundName);
    // The name a person reads for a stored sound name ("Glass" plays the theme's "complete"
    // sound and reads "Complete"); the name itself for an event the table does not know.
    static QString title(const QString& soundName);

private:
    struct Context;
    std::unique_ptr<Context> m_context; // made on first use
};

} // namespace sculptory::app
