#pragma once

#include <QString>

namespace sculptory::storage {

// How a finished model download is announced to the user. The desktop implementation plays
// the chosen completion sound and posts a "Download finished" notice; tests record calls.
class DownloadNotifier {
public:
    virtual ~DownloadNotifier() = default;

    // Plays the completion sound the user chose, if any. Never fails.
    virtual void playCompletionSoundIfEnabled() = 0;
    // Posts the notice that `name` "is ready to use", unless the application is in front.
    virtual void notifyDownloadFinished(const QString& name) = 0;
};

} // namespace sculptory::storage
