#include "generation/GenerationHistoryStore.h"

#include "core/ExistingFolder.h"
#include "core/GenerationJobList.h"
#include "core/ImageIOUtils.h"
#include "core/WorkspaceBounds.h"
#include "generation/detail/ChangesWhileLoading.h"
#include "generation/detail/JsonListFile.h"
#include "generation/detail/SerialWorker.h"
#include "storage/ExternalWorkspaceManager.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::generation {

namespace {

using nlohmann::json;

enum class Reading { missing, unreadable, read };

// Reads one history file into `jobs`. An element that does not decode is left out; `partial`
// tells.
Reading readFile(const QString& path, QList<core::GenerationJob>& jobs, bool& partial)
{
    QFile file(path);
    if (!file.exists())
        return Reading::missing;
    // Read a piece at a time straight into the reader's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Reading::missing; // no access now; the file is left alone
    // Records written by other tools may carry a fraction of a second; the whole second is
    // all the history keeps, so such a date reads as that second instead of failing the record.
    std::optional<core::GenerationJobList> list = core::readGenerationJobList(file, core::SecondFraction::dropped);
    if (!list)
        return Reading::unreadable;
    partial = list->partial;
    jobs = std::move(list->jobs); // taken whole: appending would move each record again
    return Reading::read;
}

// The history as the files hold it: the file itself, else its backup. A file that does not
// read is moved aside; one that reads only in part is copied aside, so that what could not
// be read is never lost to the next save.
QList<core::GenerationJob> loadHistory(const QString& path)
{
    QList<core::GenerationJob> jobs;
    bool partial = false;
    switch (readFile(path, jobs, partial)) {
    case Reading::read:
        if (partial && !detail::JsonListFile::copyAside(path))
            qWarning("Sculptory: could not keep a copy of the history file with unreadable records");
        return jobs;
    case Reading::unreadable:
        if (!detail::JsonListFile::moveAside(path))
            qWarning("Sculptory: could not move the unreadable history file aside");
        break;
    case Reading::missing:
        break;
    }
    jobs.clear();
    readFile(detail::JsonListFile::backupPath(path), jobs, partial);
    return jobs;
}

QByteArray encodeHistory(const QList<core::GenerationJob>& jobs)
{
    json array = json::array();
    for (const core::GenerationJob& job : jobs)
        array.push_back(job.toJson());
    const std::string text = array.dump(2);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

GenerationHistoryStore::GenerationHistoryStore(QString directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_fileWorker(std::make_shared<detail::SerialWorker>())
{
    m_fileWorker->post([this, path = fileURL()] {
        QList<core::GenerationJob> jobs = loadHistory(path);
        detail::postTo(this, [this, jobs = std::move(jobs)]() mutable { applyLoaded(std::move(jobs)); });
    });
}

GenerationHistoryStore::~GenerationHistoryStore()
{
    // Saves already handed in still reach the disk.
    m_fileWorker->drain();
}

QString GenerationHistoryStore::fileURL() const { return QDir(m_directory).filePath(QStringLiteral("history.json")); }

QString GenerationHistoryStore::thumbnailsDir() const
{
    return QDir(m_directory).filePath(QStringLiteral("Thumbnails"));
}

void GenerationHistoryStore::applyLoaded(QList<core::GenerationJob> jobs)
{
    const bool changedMeanwhile = detail::applyPending(jobs, m_changesWhileLoading);
    m_loaded = true;
    setJobs(std::move(jobs));
    if (changedMeanwhile)
        writeFile();
    emit loaded();
}

void GenerationHistoryStore::setJobs(QList<core::GenerationJob> jobs)
{
    if (jobs == m_jobs)
        return;
    m_jobs = std::move(jobs);
    emit jobsChanged();
}

quint64 GenerationHistoryStore::writeFile()
{
    if (!m_loaded)
        return *m_newestSave + 1; // written once the read has finished, with these changes applied
    const quint64 number = ++*m_newestSave;
    m_fileWorker->post([this, path = fileURL(), jobs = m_jobs, number, newest = m_newestSave] {
        if (newest->load() != number)
            return; // a newer save follows with these changes in it, and reports for this one
        QString error;
        std::optional<QString> failure;
        if (!detail::JsonListFile::save(path, encodeHistory(jobs), &error)) {
            qWarning().noquote() << "Sculptory: failed to save history:" << error;
            failure = error;
        }
        detail::postTo(this, [this, number, failure] { saveFinished(number, failure); });
    });
    return number;
}

void GenerationHistoryStore::saveFinished(quint64 number, const std::optional<QString>& failure)
{
    std::vector<SaveWaiter> answered;
    std::erase_if(m_saveWaiters, [&](SaveWaiter& waiter) {
        if (waiter.save > number)
            return false;
        answered.push_back(std::move(waiter));
        return true;
    });
    if (failure && answered.empty())
        emit saveFailed(*failure);
    if (failure && !answered.empty()) {
        QSet<QString> failed;
        for (const SaveWaiter& waiter : answered)
            failed.insert(waiter.jobID);
        QList<core::GenerationJob> jobs = m_jobs;
        jobs.removeIf([&](const core::GenerationJob& job) { return failed.contains(job.id); });
        setJobs(std::move(jobs));
        // The file never held these records, unless a save handed in since holds them too
        // (the disk may have had room again by then): that one is outdone.
        if (*m_newestSave > number)
            writeFile();
    }
    for (const SaveWaiter& waiter : answered)
        waiter.saved(failure);
}

void GenerationHistoryStore::add(const core::GenerationJob& job)
{
    auto change = [job](QList<core::GenerationJob>& jobs) { jobs.prepend(job); };
    setJobs(detail::withChange<QList<core::GenerationJob>>(m_jobs, m_loaded, m_changesWhileLoading, change));
    writeFile();
}

void GenerationHistoryStore::addSaved(const core::GenerationJob& job, SaveOutcome saved)
{
    auto change = [job](QList<core::GenerationJob>& jobs) { jobs.prepend(job); };
    setJobs(detail::withChange<QList<core::GenerationJob>>(m_jobs, m_loaded, m_changesWhileLoading, change));
    m_saveWaiters.push_back({writeFile(), job.id, std::move(saved)});
}

void GenerationHistoryStore::update(const core::GenerationJob& job)
{
    auto change = [job](QList<core::GenerationJob>& jobs) {
        for (core::GenerationJob& existing : jobs) {
            if (existing.id == job.id) {
                existing = job;
                return;
            }
        }
        jobs.prepend(job);
    };
    setJobs(detail::withChange<QList<core::GenerationJob>>(m_jobs, m_loaded, m_changesWhileLoading, change));
    writeFile();
}

bool GenerationHistoryStore::updateExisting(const core::GenerationJob& job)
{
    if (!this->job(job.id))
        return false;
    update(job);
    return true;
}

qsizetype GenerationHistoryStore::updateExisting(const QList<core::GenerationJob>& jobs)
{
    QHash<QString, const core::GenerationJob*> byID;
    for (const core::GenerationJob& job : jobs)
        byID.insert(job.id, &job);
    QList<core::GenerationJob> updated = m_jobs;
    qsizetype replaced = 0;
    QSet<QString> done;
    for (core::GenerationJob& existing : updated) {
        const auto found = byID.constFind(existing.id);
        if (found == byID.cend() || done.contains(existing.id))
            continue; // like update(): only the first record with an id is replaced
        existing = **found;
        done.insert(existing.id);
        ++replaced;
    }
    if (replaced == 0)
        return 0;
    setJobs(std::move(updated));
    writeFile();
    return replaced;
}

std::optional<core::GenerationJob> GenerationHistoryStore::job(const QString& id) const
{
    for (const core::GenerationJob& job : m_jobs) {
        if (job.id == id)
            return job;
    }
    return std::nullopt;
}

core::Status GenerationHistoryStore::remove(const core::GenerationJob& job,
                                            const storage::ExternalWorkspaceManager& workspace)
{
    const QString folder = job.jobFolderPath;
    if (!folder.isEmpty() && QFileInfo(folder).exists()) {
        // A record can come from an import or a hand-edited file: only a folder strictly
        // inside the jobs folder is ever removed.
        const auto config = workspace.config();
        if (!config || !core::WorkspaceBounds::holdsJobFolder(*config, folder)) {
            return core::AppError(QStringLiteral("That folder can’t be used as a workspace"),
                                  QStringLiteral("Refusing to delete “%1”. It is outside the Sculptory workspace.")
                                      .arg(folder),
                                  QStringLiteral("Pick a dedicated folder like /media/you/YourSSD/Sculptory. Never a "
                                                 "whole drive or your home folder."));
        }
        if (core::Status removed = workspace.removeWorkspaceItem(folder); !removed)
            return removed;
    }
    QFile::remove(thumbnailPath(job.id));
    auto change = [id = job.id](QList<core::GenerationJob>& jobs) {
        jobs.removeIf([&](const core::GenerationJob& j) { return j.id == id; });
    };
    setJobs(detail::withChange<QList<core::GenerationJob>>(m_jobs, m_loaded, m_changesWhileLoading, change));
    writeFile();
    emit jobRemoved(job.id);
    return core::Done{};
}

void GenerationHistoryStore::cacheThumbnail(const core::GenerationJob& job)
{
    const std::optional<QString> source = job.previewImagePath ? job.previewImagePath : job.preparedImagePath;
    if (!source)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    (void)QtConcurrent::run(pool, [this, guard = QPointer<GenerationHistoryStore>(this), source = *source,
                                   directory = m_directory, name = job.id + QStringLiteral(".png")] {
        const std::optional<QImage> image = core::ImageIOUtils::loadImage(source);
        if (!image)
            return;
        // The store's folder may have been deleted or moved while the picture was read, or
        // its owner may be gone: the thumbnails folder is made only inside a folder that is
        // still there, never that folder anew with one thumbnail in it.
        const std::optional<QString> folder = core::ExistingFolder::subfolder(directory, QStringLiteral("Thumbnails"));
        if (!folder)
            return;
        if (core::ImageIOUtils::writePNG(core::ImageIOUtils::downscale(*image, kThumbnailMaxSide),
                                         QDir(*folder).filePath(name)))
            return; // nothing new to show
        // Counted on the GUI thread, and only while the store is still there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, guard] {
                if (!guard)
                    return;
                ++m_thumbnailsVersion;
                emit thumbnailsVersionChanged(m_thumbnailsVersion);
            },
            Qt::QueuedConnection);
    });
}

QString GenerationHistoryStore::thumbnailPath(const QString& jobID) const
{
    return QDir(thumbnailsDir()).filePath(jobID + QStringLiteral(".png"));
}

std::optional<QImage> GenerationHistoryStore::cachedThumbnail(const core::GenerationJob& job) const
{
    const QString path = thumbnailPath(job.id);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return core::ImageIOUtils::loadImage(path);
}

void GenerationHistoryStore::waitForFileWork() { m_fileWorker->drain(); }

void GenerationHistoryStore::takeInFinishedRead()
{
    if (!m_loaded) // the worker hands its read over in a queued call: one already posted runs now
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace sculptory::generation

#include "moc_GenerationHistoryStore.cpp"
