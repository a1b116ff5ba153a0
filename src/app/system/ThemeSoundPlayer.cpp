#include "app/system/ThemeSoundPlayer.h"

#include <canberra.h>

#include <QLibrary>

#include <array>
#include <cstdio>
#include <utility>

namespace sculptory::app {

// libcanberra and the codecs and databases under it are loaded with the first sound, not
// with every start of the program: most sessions play none.
struct ThemeSoundPlayer::Context {
    using Create = int (*)(ca_context**);
    using Destroy = int (*)(ca_context*);
    using ChangeProps = int (*)(ca_context*, ...);
    using Play = int (*)(ca_context*, uint32_t, ...);

    QLibrary library{QStringLiteral("canberra"), 0};
    Create create = nullptr;
    Destroy destroy = nullptr;
    ChangeProps changeProps = nullptr;
    Play play = nullptr;
    ca_context* handle = nullptr;

    // A context of the sound theme; none (nothing plays) when the library is missing.
    bool open()
    {
        if (!library.load())
            return false;
        create = reinterpret_cast<Create>(library.resolve("ca_context_create"));
        destroy = reinterpret_cast<Destroy>(library.resolve("ca_context_destroy"));
        changeProps = reinterpret_cast<ChangeProps>(library.resolve("ca_context_change_props"));
        play = reinterpret_cast<Play>(library.resolve("ca_context_play"));
        if (!create || !destroy || !changeProps || !play || create(&handle) != CA_SUCCESS) {
            handle = nullptr;
            return false;
        }
        changeProps(handle, CA_PROP_APPLICATION_NAME, "Sculptory", CA_PROP_APPLICATION_ID, "sculptory", nullptr);
        return true;
    }

    ~Context()
    {
        if (handle)
            destroy(handle);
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
        if (!m_context->open())
            std::fprintf(stderr, "sculptory: completion sounds cannot play: %s\n",
                         qPrintable(m_context->library.isLoaded() ? QStringLiteral("no sound-theme context")
                                                                  : m_context->library.errorString()));
    }
    if (!m_context->handle)
        return;
    const QByteArray event = eventID(soundName).toUtf8();
    // Asynchronous: the call returns at once and the sound server plays it.
    m_context->play(m_context->handle, 0, CA_PROP_EVENT_ID, event.constData(), CA_PROP_EVENT_DESCRIPTION,
                    "Generation finished", nullptr);
}

} // namespace sculptory::app
