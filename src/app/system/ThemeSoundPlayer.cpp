#include "app/system/ThemeSoundPlayer.h"

#include <canberra.h>

#include <array>
#include <utility>

namespace sculptory::app {

struct ThemeSoundPlayer::Context {
    ca_context* handle = nullptr;
    ~Context()
    {
        if (handle)
            ca_context_destroy(handle);
    }
};

ThemeSoundPlayer::ThemeSoundPlayer() = default;
ThemeSoundPlayer::~ThemeSoundPlayer() = default;

QString ThemeSoundPlayer::eventID(const QString& soundName)
{
    // The preferences keep the names of the classic alert sounds; each plays the theme's
    // event closest in character, and the six the settings offer play six different events.
    static const std::array<std::pair<const char*, const char*>, 14> kEvents{{
        {"Basso", "dialog-error"},
        {"Blow", "dialog-warning"},
        {"Bottle", "message"},
        {"Frog", "message"},
        {"Funk", "dialog-warning"},
        {"Glass", "complete"},
        {"Hero", "message"},
        {"Morse", "message-new-instant"},
        {"Ping", "message-new-instant"},
        {"Pop", "message"},
        {"Purr", "bell"},
        {"Sosumi", "dialog-information"},
        {"Submarine", "dialog-information"},
        {"Tink", "bell"},
    }};
    for (const auto& [name, event] : kEvents) {
        if (soundName == QLatin1String(name))
            return QString::fromLatin1(event);
    }
    return soundName;
}

QString ThemeSoundPlayer::title(const QString& soundName)
{
    // What a person reads for a sound: the name of the theme event it plays.
    static const std::array<std::pair<const char*, const char*>, 7> kTitles{{
        {"complete", "Complete"},
        {"message", "Message"},
        {"message-new-instant", "Instant message"},
        {"dialog-information", "Information"},
        {"dialog-warning", "Warning"},
        {"dialog-error", "Error"},
        {"bell", "Bell"},
    }};
    const QString event = eventID(soundName);
    for (const auto& [id, title] : kTitles) {
        if (event == QLatin1String(id))
            return QString::fromLatin1(title);
    }
    return soundName;
}

void ThemeSoundPlayer::play(const QString& soundName)
{
    if (soundName.isEmpty())
        return;
    if (!m_context) {
        m_context = std::make_unique<Context>();
        if (ca_context_create(&m_context->handle) != CA_SUCCESS) {
            m_context->handle = nullptr;
            return;
        }
        ca_context_change_props(m_context->handle, CA_PROP_APPLICATION_NAME, "Sculptory", CA_PROP_APPLICATION_ID,
                                "sculptory", nullptr);
    }
    if (!m_context->handle)
        return;
    const QByteArray event = eventID(soundName).toUtf8();
    // Asynchronous: the call returns at once and the sound server plays it.
    ca_context_play(m_context->handle, 0, CA_PROP_EVENT_ID, event.constData(), CA_PROP_EVENT_DESCRIPTION,
                    "Generation finished", nullptr);
}

} // namespace sculptory::app
