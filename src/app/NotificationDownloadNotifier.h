#pragma once

#include "storage/DownloadNotifier.h"

namespace sculptory::app {

class NotificationService;

// Announces finished model downloads through the application's notification service.
class NotificationDownloadNotifier final : public storage::DownloadNotifier {
public:
    explicit NotificationDownloadNotifier(const NotificationService& notifications);

    void playCompletionSoundIfEnabled() override;
    void notifyDownloadFinished(const QString& name) override;

private:
    const NotificationService& m_notifications;
};

} // namespace sculptory::app
