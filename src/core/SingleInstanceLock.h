#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

namespace sculptory::core {

// Makes sure only one instance of the application runs for a user. The first instance holds
// a lock file in the user's runtime folder for as long as it lives; the lock goes with the
// process, also when it crashes (a lock whose owner is gone counts as free).
class SingleInstanceLock {
public:
    // The lock file in the runtime folder ($XDG_RUNTIME_DIR).
    static QString defaultPath();

    explicit SingleInstanceLock(QString lockFilePath = defaultPath());
    ~SingleInstanceLock();

    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock, waiting up to `wait` for an instance that holds it to exit. False when
    // another instance still holds it, or when the lock file cannot be created.
    bool acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isHeld() const;
    void release();

    // The process id of the instance holding the lock; 0 when none is known.
    qint64 ownerProcessId() const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace sculptory::core
