#include "core/SingleInstanceLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace sculptory::core {

QString SingleInstanceLock::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/Sculptory.lock");
}

SingleInstanceLock::SingleInstanceLock(QString lockFilePath)
    : m_path(std::move(lockFilePath)), m_lock(std::make_unique<QLockFile>(m_path))
{
    // An instance may run for weeks: only a lock whose owner process is gone is stale, never
    // one that is merely old.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::acquire(std::chrono::milliseconds wait)
{
    if (m_lock->isLocked())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Tries at a steady pace rather than through QLockFile's own wait, whose pause doubles up
    // to several seconds: a relaunch waiting for the quitting instance would lag that long
    // behind its exit, and a start made in the meantime would take the lock first.
    constexpr qint64 kPauseMs = 50;
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (m_lock->tryLock(0))
            return true;
        if (m_lock->error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(deadline.remainingTime(), 1, kPauseMs)));
    }
}

bool SingleInstanceLock::isHeld() const { return m_lock->isLocked(); }

void SingleInstanceLock::release() { m_lock->unlock(); }

qint64 SingleInstanceLock::ownerProcessId() const
{
    qint64 pid = 0;
    QString hostname;
    QString application;
    if (!m_lock->getLockInfo(&pid, &hostname, &application))
        return 0;
    return pid;
}

} // namespace sculptory::core
