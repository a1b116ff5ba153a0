#pragma once

#include "core/LongWorkPool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <optional>

// File work shared by the engine-pack install, update and move. Blocking; called off the
// GUI thread. Symbolic links are copied and removed as links, never followed.
namespace sculptory::engines::detail {

// Removes a file, link or folder with everything below it; a failure is ignored.
void removeQuietly(const QString& path);

// Copies the folder `source` to `destination` (which must not exist) the way the engine
// mover does: links stay links, files keep their permissions, Mac "._" files are left out.
// None on success, else a description of what failed; a partial copy is removed again.
std::optional<QString> copyTree(const QString& source, const QString& destination);

// Renames `source` to `destination` (which must not exist). None on success, else the
// system's description; `crossesVolumes` is set when the two lie on different volumes.
std::optional<QString> renameItem(const QString& source, const QString& destination, bool* crossesVolumes = nullptr);

// Moves the folder `source` to `destination`, replacing whatever is there only once the
// move has succeeded: a folder already at `destination` is renamed aside first, restored
// when the move fails and removed after it succeeded. None on success, else the system's
// description, with `source` left where it was.
std::optional<QString> replaceFolder(const QString& source, const QString& destination);

// Marks an item of a pack's staging folder (an extraction folder, a downloaded archive) as in
// use by this process for the claim's lifetime, so that the clean-up of what a killed install
// left behind passes it over. Claims may be taken and checked from any thread.
class StagingClaim {
public:
    explicit StagingClaim(QString path);
    ~StagingClaim();
    StagingClaim(const StagingClaim&) = delete;
    StagingClaim& operator=(const StagingClaim&) = delete;

    const QString& path() const { return m_path; }
    // True while a claim on `path` is held.
    static bool isClaimed(const QString& path);

private:
    QString m_path;
};

// Runs `work` on the pool for long work and hands its result to `then` on `context`'s thread.
// The returned future lets the owner wait for the work before it goes away.
template <typename T>
QFuture<void> runOffThread(QObject* context, std::function<T()> work, std::function<void(T)> then)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, then = std::move(then)]() {
        watcher->deleteLater();
        then(watcher->result());
    });
    QFuture<T> future = QtConcurrent::run(core::longWorkPool(), std::move(work));
    watcher->setFuture(future);
    return QFuture<void>(future);
}

} // namespace sculptory::engines::detail
