/*
 * Turns finished generations and downloads into desktop messages, and plays a completion sound by
 * name. Both notify methods ask mayPost() before they hand a message to the sink; the sound path
 * skips that gate and looks at the test flag itself, so it also works while the application is
 * active. The object keeps references to the defaults, the sink and the sound player, so these
 * must outlive it.
 */
#include "app/system/NotificationService.h"

#include "core/Formatting.h"
#include "core/GenerationJob.h"
#include "core/UserDefaults.h"

#include <cmath>

namespace sculptory::app {

NotificationService::NotificationService(core::UserDefaults& defaults, NotificationSink& sink,
                                         CompletionSoundPlaying& sounds, std::function<bool()> isApplicationActive,
                                         bool hostsTests)
    : m_defaults(defaults),
      m_sink(sink),
      m_sounds(sounds),
      m_isApplicationActive(std::move(isApplicationActive)),
      m_hostsTests(hostsTests)
{
}

bool NotificationService::mayPost() const
{
    // The test flag comes first, so a test host does not call the callback. An empty callback
    // counts as "not active" and lets messages through.
    return !m_hostsTests && !(m_isApplicationActive && m_isApplicationActive());
}

void NotificationService::notifyFinished(const core::GenerationJob& job) const
{
    if (job.status != core::JobStatus::completed && job.status != core::JobStatus::failed)
        return;
    // The stored value is optional, and an absent one does not equal false: a user who never
    // touched the setting gets the message.
    if (m_defaults.boolValue(QStringLiteral("notifyWhenReady")) == false)
        return;
    if (!mayPost())
        return;

    DesktopNotification notification{job.id, {}, {}};
    if (job.status == core::JobStatus::completed) {
        notification.title = QStringLiteral("3D model ready");
        // A runtime that is absent, infinite or not a number falls back to the plain sentence, so
        // formatDuration() receives only finite values.
        if (job.runtimeSeconds && std::isfinite(*job.runtimeSeconds))
            notification.body = job.name + QStringLiteral(" finished in ") + core::formatDuration(*job.runtimeSeconds)
                                + QLatin1Char('.');
        else
            notification.body = job.name + QStringLiteral(" finished.");
    } else {
        notification.title = QStringLiteral("Generation failed");
        notification.body = job.name + QStringLiteral(": ")
                            + job.errorMessage.value_or(QStringLiteral("no output was produced."));
    }
    m_sink.post(notification);
}

void NotificationService::notifyDownloadFinished(const QString& name) const
{
    if (!mayPost())
        return;
    // The identifier is made from the name, so finishing the same name twice replaces the earlier
    // message.
    m_sink.post({QStringLiteral("download-") + name, QStringLiteral("Download finished"),
                 name + QStringLiteral(" is ready to use.")});
}

QString NotificationService::completionSoundName() const
{
    if (const auto name = m_defaults.stringValue(QStringLiteral("completionSoundName")))
        return *name;
    return m_defaults.boolValue(QStringLiteral("completionSound")).value_or(false) ? QStringLiteral("Glass") : QString();
}

void NotificationService::playCompletionSoundIfEnabled() const
{
    if (m_hostsTests)
        return;
    const QString name = completionSoundName();
    if (!name.isEmpty())
        m_sounds.play(name);
}

} // namespace sculptory::app
