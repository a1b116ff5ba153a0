#pragma once

#include <QObject>

class QSocketNotifier;

namespace sculptory::storage {

// Tells when a file system is mounted, unmounted or moved anywhere on the machine. The
// kernel flags the mount table file as exceptional after every change; the GUI thread's
// event loop watches for that, so no polling timer is needed.
class MountWatcher : public QObject {
    Q_OBJECT

public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

    // False when the mount table could not be opened; no change is reported then.
    bool isWatching() const { return m_fd >= 0; }

signals:
    void mountsChanged();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace sculptory::storage
