#include "core/SingleInstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    return m_lock->tryLock(static_cast<int>(wait.count()));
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
