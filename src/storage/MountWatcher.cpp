#include "storage/MountWatcher.h"

#include "storage/MountTable.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace sculptory::storage {

MountWatcher::MountWatcher(QObject* parent) : QObject(parent)
{
    m_fd = ::open(MountTable::kMountInfoPath, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // Each poll that reports a change also clears it, so one change gives one report.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::mountsChanged);
}

MountWatcher::~MountWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace sculptory::storage

#include "moc_MountWatcher.cpp"
