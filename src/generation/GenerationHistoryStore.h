#pragma once

#include "core/GenerationJob.h"
#include "core/Result.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sculptory::storage {
class ExternalWorkspaceManager;
}

namespace sculptory::generation {

namespace detail {
class SerialWorker;
}

// The persistent list of every generation and imported model, newest first, kept in
// "history.json" in the folder it is given, with small PNG thumbnails in "Thumbnails".
//
// The file is read and written off the GUI thread. Until the first read has finished
// `isLoaded()` is false; changes made meanwhile are kept and applied on top of what the
// file held, and nothing is written before the read has finished, so an early change can
// never replace a history that was still being read.
//
// Every save is atomic and keeps the previous file as "history.json.bak"; a save still
// waiting when a newer one is handed in is left out, since the newer one holds its changes
// too (a burst of changes costs one or two writes, not one each). A file that does
// not read is moved aside under a name of its own ("history.json.corrupt", then
// "history.json.corrupt-2", …) and the backup is read instead. A record that does not
// decode (a bad date, a missing key) drops only that record, and the original file is then
// kept aside as well. Dates with a fraction of a second read as their whole second.
//
// Lives on the GUI thread.
class GenerationHistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int thumbnailsVersion READ thumbnailsVersion NOTIFY thumbnailsVersionChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loaded)

public:
    static constexpr int kThumbnailMaxSide = 320;

    // Starts reading "<directory>/history.json" in the background.
    explicit GenerationHistoryStore(QString directory, QObject* parent = nullptr);
    ~GenerationHistoryStore() override;

    const QList<core::GenerationJob>& jobs() const { return m_jobs; }
    QString fileURL() const;
    QString thumbnailsDir() const;
    // Where the job's thumbnail is kept (written by `cacheThumbnail`; there may be none).
    QString thumbnailPath(const QString& jobID) const;
    int thumbnailsVersion() const { return m_thumbnailsVersion; }
    bool isLoaded() const { return m_loaded; }

    // Puts the record first (an existing record with the same id stays) and saves.
    void add(const core::GenerationJob& job);
    // Reports the outcome of a save: none when it was written, else why not.
    using SaveOutcome = std::function<void(const std::optional<QString>& failure)>;
    // Like add(), then calls `saved` on the GUI thread with the outcome of the first save
    // that holds the record. When that save fails, the record is taken out again: the file
    // never held it, and the library must not list what the next start would not find. For
    // work that leaves files behind which only its record names (an import's job folder):
    // the caller removes them and says why. Such a failure is reported to `saved` instead
    // of `saveFailed`.
    void addSaved(const core::GenerationJob& job, SaveOutcome saved);
    // Replaces the first record with the job's id, or puts the job first when none has it.
    void update(const core::GenerationJob& job);
    // Replaces the first record with the job's id and saves; false (nothing saved) when none
    // has it. Background results use this, so a record deleted meanwhile stays deleted.
    bool updateExisting(const core::GenerationJob& job);
    // Replaces the record of each job that still has one, with one save for all; returns how
    // many were replaced. For passes that touch many records at once.
    qsizetype updateExisting(const QList<core::GenerationJob>& jobs);
    std::optional<core::GenerationJob> job(const QString& id) const;

    // Removes the job folder through the workspace manager (which refuses anything outside
    // the workspace), then the thumbnail and every record with the job's id. A refused or
    // failed removal changes nothing and returns the error; a removal emits `jobRemoved`.
    core::Status remove(const core::GenerationJob& job, const storage::ExternalWorkspaceManager& workspace);

    // Writes the job's thumbnail (its preview, else its prepared image, at most 320 pixels)
    // in the background; `thumbnailsVersion` grows once it is written. Nothing is written
    // when the store's folder has gone by then: it is not made anew for a thumbnail.
    void cacheThumbnail(const core::GenerationJob& job);
    // The stored thumbnail; none when there is none or it does not decode.
    std::optional<QImage> cachedThumbnail(const core::GenerationJob& job) const;

    // Blocks until every background read and write started so far has finished (quit, tests).
    void waitForFileWork();
    // Takes in the first read now if its worker has finished it, instead of on the event
    // loop's next turn; does nothing otherwise, or once taken in.
    void takeInFinishedRead();

signals:
    void jobsChanged();
    // A job and its folder were deleted (after `jobsChanged`).
    void jobRemoved(const QString& id);
    void thumbnailsVersionChanged(int version);
    // The first read has finished (also when there was no file).
    void loaded();
    // A save failed that no `addSaved` caller was waiting for; the records stay in memory
    // and the next save tries again.
    void saveFailed(const QString& reason);

private:
    void applyLoaded(QList<core::GenerationJob> jobs);
    void setJobs(QList<core::GenerationJob> jobs);
    // Hands a save to the file worker; returns its number, or the number the save after the
    // first read will have when that read has not finished.
    quint64 writeFile();
    void saveFinished(quint64 number, const std::optional<QString>& failure);

    struct SaveWaiter {
        quint64 save = 0; // the first save that holds the record
        QString jobID;
        SaveOutcome saved;
    };

    QString m_directory;
    QList<core::GenerationJob> m_jobs;
    int m_thumbnailsVersion = 0;
    bool m_loaded = false;
    std::vector<std::function<void(QList<core::GenerationJob>&)>> m_changesWhileLoading;
    std::shared_ptr<detail::SerialWorker> m_fileWorker;
    // The number of the newest save handed in; a waiting save with an older number is skipped.
    std::shared_ptr<std::atomic<quint64>> m_newestSave = std::make_shared<std::atomic<quint64>>(0);
    std::vector<SaveWaiter> m_saveWaiters;
};

} // namespace sculptory::generation
