#pragma once

#include "app/system/NotificationSink.h"

#include <QString>

#include <functional>

namespace sculptory::core {
struct GenerationJob;
class UserDefaults;
}

namespace sculptory::app {

// Tells the user, while they work elsewhere, that a model is ready, that a generation
// failed or that a download or engine install finished, and plays the completion sound
// they picked. Posts nothing while Sculptory is the active application and nothing in a
// process that hosts tests. The preferences are read from the user's defaults at every
// call, so a change in Settings applies at once.
class NotificationService {
public:
    // `isApplicationActive` answers whether one of our windows has the focus now.
    NotificationService(core::UserDefaults& defaults, NotificationSink& sink, CompletionSoundPlaying& sounds,
                        std::function<bool()> isApplicationActive, bool hostsTests);

    // A run ended completed or failed; a cancelled run posts nothing. Off when the user
    // switched "notifyWhenReady" off. The job's id is the identifier, so a second message
    // about the same job replaces the first.
    void notifyFinished(const core::GenerationJob& job) const;
    // A model download or an engine install finished; not governed by "notifyWhenReady".
    void notifyDownloadFinished(const QString& name) const;

    // "completionSoundName" when stored (an empty text means no sound); otherwise "Glass"
    // when the older "completionSound" switch is on, else no sound.
    QString completionSoundName() const;
    // Plays that sound, also while the application is active.
    void playCompletionSoundIfEnabled() const;

private:
    bool mayPost() const;

    core::UserDefaults& m_defaults;
    NotificationSink& m_sink;
    CompletionSoundPlaying& m_sounds;
    std::function<bool()> m_isApplicationActive;
    bool m_hostsTests;
};

} // namespace sculptory::app
