/*
 * Forwards both download announcements unchanged to the notification service.
 */
#include "app/NotificationDownloadNotifier.h"

#include "app/system/NotificationService.h"

namespace sculptory::app {

// Only a reference is kept, so the service must outlive this object; nothing is owned or copied
// here.
NotificationDownloadNotifier::NotificationDownloadNotifier(const NotificationService& notifications)
    : m_notifications(notifications)
{
}

void NotificationDownloadNotifier::playCompletionSoundIfEnabled()
{
    m_notifications.playCompletionSoundIfEnabled();
}

void NotificationDownloadNotifier::notifyDownloadFinished(const QString& name)
{
    m_notifications.notifyDownloadFinished(name);
}

} // namespace sculptory::app
