/*
 * Supplies showcase pictures without making the caller wait. A lookup returns the picture if it is
 * in memory; otherwise it returns a null image and queues a job for the whole example. One worker
 * thread takes the jobs, reads each picture from disk or has it made and stored, and posts it back
 * to the cache's own thread. There accept and finished update the entries, failures and pending
 * jobs, so these need no lock; the mutex guards just what both threads touch. Views repaint on
 * picturesArrived and look up again.
 */
#include "ui/settings/showcase/ShowcaseImageCache.h"

#include "core/AtomicFile.h"
#include "ui/settings/showcase/ShowcaseModels.h"
#include "ui/settings/showcase/ShowcaseRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcShowcase, "sculptory.showcase")

namespace sculptory::ui::showcase {

namespace {

QString entryKey(const QString& key, int side)
{
    // Serves for examples and for single pictures alike: "moai@104" names an entry or a pending
    // job, "showcase_moai_07@104" a failed picture.
    return key + QLatin1Char('@') + QString::number(side);
}

// Every picture of an example: the photograph first (it shows on its own), then the turn.
QList<std::pair<QString, int>> picturesOf(const ShowcaseExample& example)
{
    QList<std::pair<QString, int>> names;
    // Frame -1 marks the photograph; the renderer's producer tells the two kinds apart by that
    // sign.
    names.append({example.sourceName(), -1});
    for (int i = 0; i < example.frameCount; ++i)
        names.append({example.frameName(i), i});
    return names;
}

ShowcaseImageCache::Producer rendererProducer()
{
    // Shared ownership, because std::function needs a callable that can be copied. The renderer
    // lives as long as the producer that captured it.
    auto renderer = std::make_shared<ShowcaseRenderer>();
    return [renderer](const ShowcaseImageCache::Request& request) {
        return request.frame < 0 ? renderer->source(request.key, request.side)
                                 : renderer->frame(request.key, request.frame, request.frameCount, request.side);
    };
}

} // namespace

// The thread that fetches pictures, one example at a time, in the order the views need them.
struct ShowcaseImageCache::Worker {
    struct Job {
        QString key;
        int side = 0;
        QList<std::pair<QString, int>> pictures; // name, frame (−1: photograph)
        int frameCount = 72;
        QString folder; // where pictures of this size are kept; empty keeps none
    };

    ShowcaseImageCache* owner = nullptr;
    Producer producer;
    // Guards queue and stopping, and the start of the thread in add. Fetching happens outside it,
    // so callers do not wait for a picture to be made.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    bool stopping = false;
    std::thread thread;

    ~Worker()
    {
        {
            // The flag is set under the lock so that the worker cannot miss it between testing its
            // condition and going to sleep. The join comes after the lock is released, since run
            // needs the mutex to see the flag. It waits for the picture in hand, not for the rest
            // of the job.
            std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void add(Job job, bool urgent)
    {
        {
            std::lock_guard lock(mutex);
            if (urgent)
                queue.push_front(std::move(job));
            else
                queue.push_back(std::move(job));
            // The thread starts with the first job, so a cache that is never asked for anything
            // costs no thread.
            if (!thread.joinable())
                thread = std::thread([this] { run(); });
        }
        wake.notify_one();
    }

    // Moves a waiting example to the front of the line; one already being made carries on.
    void promote(const QString& key, int side)
    {
        std::lock_guard lock(mutex);
        const auto same = std::find_if(queue.begin(), queue.end(),
                                       [&](const Job& queued) { return queued.key == key && queued.side == side; });
        // Not found means the worker has already taken the job; first in line means there is
        // nothing to move.
        if (same == queue.end() || same == queue.begin())
            return;
        // Moved out before erase, which invalidates the iterator.
        Job job = std::move(*same);
        queue.erase(same);
        queue.push_front(std::move(job));
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                // The condition is tested before sleeping and after each wake-up, so a job added
                // before the wait began is not missed and a spurious wake-up does no harm.
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            removeOlderVersions(job.folder);
            for (const auto& [name, frame] : job.pictures) {
                {
                    // Checked before each picture, so that shutting down does not have to wait for
                    // a whole turn of 72 frames.
                    std::lock_guard lock(mutex);
                    if (stopping)
                        return;
                }
                QImage picture = fetch(job.folder, name, {job.key, frame, job.frameCount, job.side});
                // Queued to the thread the cache lives in, with copies of everything the call
                // needs. Qt drops calls still waiting when the owner is destroyed.
                QMetaObject::invokeMethod(
                    owner, [owner = owner, key = job.key, side = job.side, name, picture] { owner->accept(key, side, name, picture); },
                    Qt::QueuedConnection);
            }
            // Posted after the job's pictures and delivered in that order, so the example stays
            // pending until its last picture has been accepted.
            QMetaObject::invokeMethod(
                owner, [owner = owner, key = job.key, side = job.side] { owner->finished(key, side); }, Qt::QueuedConnection);
        }
    }

    // From disk when a sound copy is there, else made and stored. A copy that does not decode
    // or has the wrong size (a torn or foreign file) is replaced.
    QImage fetch(const QString& folder, const QString& name, const Request& request)
    {
        const QString path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name + QStringLiteral(".jpg");
        if (!path.isEmpty() && QFile::exists(path)) {
            QImageReader reader(path);
            QImage stored = reader.read();
            // The size is part of the check because the views ask for exactly this many pixels.
            // Converting to RGB32 gives stored pictures one common memory format.
            if (!stored.isNull() && stored.size() == QSize(request.side, request.side))
                return stored.convertToFormat(QImage::Format_RGB32);
            qCInfo(lcShowcase) << "Drawing again the unreadable showcase picture" << path;
            QFile::remove(path);
        }
        // A null picture is returned without being stored, and accept records it as failed. One
        // that was made is returned even if it cannot be written, so a full disk costs speed on
        // the next run but not the display.
        QImage made = producer(request);
        if (made.isNull() || path.isEmpty())
            return made;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(90);
        QString error;
        // Encoding goes into memory first, and the file is written just when that succeeded.
        if (!writer.write(made) || !core::AtomicFile::write(path, bytes, &error)) {
            // Said once per folder: a full or read-only cache would say it for every frame.
            if (!unwritable.contains(folder))
                qCWarning(lcShowcase) << "Could not keep the showcase picture" << path << error << writer.errorString();
            unwritable.insert(folder);
        }
        return made;
    }

    // Pictures of models from an older version of the application are never shown again:
    // their folders go the first time this run stores anything.
    void removeOlderVersions(const QString& folder)
    {
        // An empty folder does not use up the one clean-up of this run; a later job with a real
        // folder still triggers it.
        if (folder.isEmpty() || cleaned)
            return;
        cleaned = true;
        // The folder passed in is for one version and size, so its parent holds all of them. In
        // "v2-104" the captured part is 2; folders of the current version in other sizes stay, as
        // do names that do not fit the pattern.
        const QDir root = QFileInfo(folder).dir();
        static const QRegularExpression versioned(QStringLiteral("^v(\\d+)-\\d+$"));
        for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QRegularExpressionMatch match = versioned.match(entry);
            if (match.hasMatch() && match.captured(1).toInt() != kShowcaseModelsVersion)
                QDir(root.filePath(entry)).removeRecursively();
        }
    }

    bool cleaned = false;          // worker thread only
    QSet<QString> unwritable;      // worker thread only
};

ShowcaseImageCache::ShowcaseImageCache(QString folder, Producer producer, int examplesKept, QObject* parent)
    : ShowcaseImageCache(std::function<QString()>([folder] { return folder; }), std::move(producer), examplesKept, parent)
{
}

// The folder is a function that is asked again for each job, so its answer may change or be empty;
// empty means nothing is kept on disk. At least one example is kept, as evict would otherwise
// throw out the entry that accept has just filled. A missing producer is replaced by the renderer.
ShowcaseImageCache::ShowcaseImageCache(std::function<QString()> folder, Producer producer, int examplesKept, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_examplesKept(std::max(1, examplesKept))
    , m_worker(std::make_shared<Worker>())
{
    m_worker->owner = this;
    m_worker->producer = producer ? std::move(producer) : rendererProducer();
}

ShowcaseImageCache::~ShowcaseImageCache()
{
    m_worker.reset(); // joins the thread before the members it reports to go
}

ShowcaseImageCache& ShowcaseImageCache::shared()
{
    // The application object owns the cache and deletes it. The QPointer then turns null, and a
    // later call under a new application object creates another cache instead of using a dangling
    // pointer.
    static QPointer<ShowcaseImageCache> cache;
    if (!cache) {
        auto folder = [] {
            const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            return root.isEmpty() ? QString() : root + QStringLiteral("/showcase");
        };
        cache = new ShowcaseImageCache(folder, {}, 3, QCoreApplication::instance());
    }
    return *cache;
}

QString ShowcaseImageCache::folderFor(int side) const
{
    const QString root = m_folder();
    if (root.isEmpty())
        return {};
    // Version and size are both in the name, so a new model version or another pixel size never
    // picks up pictures that do not fit it.
    return root + QStringLiteral("/v%1-%2").arg(kShowcaseModelsVersion).arg(side);
}

QImage ShowcaseImageCache::frame(const ShowcaseExample& example, int frame, int side)
{
    // Urgent, because a view wants to paint this now: its example goes to the front of the queue,
    // while prefetch joins at the back.
    return lookUp(example, example.frameName(frame), side, true);
}

QImage ShowcaseImageCache::source(const ShowcaseExample& example, int side)
{
    return lookUp(example, example.sourceName(), side, true);
}

void ShowcaseImageCache::prefetch(const ShowcaseExample& example, int side)
{
    if (!isSettled(example, side))
        request(example, side, false);
}

QImage ShowcaseImageCache::lookUp(const ShowcaseExample& example, const QString& name, int side, bool urgent)
{
    const auto entry = m_entries.find(entryKey(example.key, side));
    if (entry != m_entries.end()) {
        // Counts as a use even if this picture is still missing, so an example on view is not the
        // next to be evicted while it loads.
        entry->lastUse = ++m_clock;
        const auto found = entry->pictures.constFind(name);
        if (found != entry->pictures.constEnd())
            return *found;
    }
    // A failed picture does not trigger another job; without this each repaint would ask for it
    // again.
    if (!m_failed.contains(entryKey(name, side)))
        request(example, side, urgent);
    return {};
}

void ShowcaseImageCache::request(const ShowcaseExample& example, int side, bool urgent)
{
    if (side < 1)
        return;
    const QString key = entryKey(example.key, side);
    // One job at a time for each example and size. A second request adds nothing, but an urgent
    // one moves the waiting job forward.
    if (m_pending.contains(key)) {
        if (urgent)
            m_worker->promote(example.key, side);
        return;
    }
    Worker::Job job{example.key, side, {}, example.frameCount, folderFor(side)};
    const auto entry = m_entries.constFind(key);
    for (const auto& picture : picturesOf(example)) {
        // The job lists just what is neither held nor failed, so an example that lost its entry to
        // evict is queued in full apart from its failures.
        const bool held = entry != m_entries.constEnd() && entry->pictures.contains(picture.first);
        if (!held && !m_failed.contains(entryKey(picture.first, side)))
            job.pictures.append(picture);
    }
    if (job.pictures.isEmpty())
        return;
    // Marked before the job is handed over; finished takes the mark away again.
    m_pending.insert(key);
    m_worker->add(std::move(job), urgent);
}

void ShowcaseImageCache::accept(const QString& key, int side, const QString& name, const QImage& picture)
{
    if (picture.isNull()) {
        m_failed.insert(entryKey(name, side));
    } else {
        Entry& entry = m_entries[entryKey(key, side)];
        entry.pictures.insert(name, picture);
        // A new entry gets a time stamp at once. Left at 0, it would look like the oldest and
        // evict would remove it first.
        if (entry.lastUse == 0)
            entry.lastUse = ++m_clock;
        evict();
    }
    // Sent for failures too, since they also move progress forward.
    emit picturesArrived(key, side);
}

void ShowcaseImageCache::finished(const QString& key, int side)
{
    // Cleared before the signal, so a view that repaints in response can request pictures that
    // have been evicted in the meantime.
    m_pending.remove(entryKey(key, side));
    emit picturesArrived(key, side);
}

void ShowcaseImageCache::evict()
{
    // Drops the example with the smallest use stamp until the limit holds. With a limit of 3 and
    // stamps 12, 5, 9 and 14, the entry stamped 5 goes, with all its pictures of that size.
    while (m_entries.size() > m_examplesKept) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        m_entries.erase(oldest);
    }
}

bool ShowcaseImageCache::isSettled(const ShowcaseExample& example, int side) const
{
    return progress(example, side) >= 1.0;
}

double ShowcaseImageCache::progress(const ShowcaseExample& example, int side) const
{
    const auto entry = m_entries.constFind(entryKey(example.key, side));
    const auto pictures = picturesOf(example);
    int settled = 0;
    // Failed pictures count as settled, so progress can reach 1 and prefetch stops asking. An
    // example of 72 frames has 73 pictures, so 36 settled give about 0.49. The photograph is
    // always listed, which keeps the divisor above zero.
    for (const auto& picture : pictures)
        if ((entry != m_entries.constEnd() && entry->pictures.contains(picture.first))
            || m_failed.contains(entryKey(picture.first, side)))
            ++settled;
    return double(settled) / double(pictures.size());
}

bool ShowcaseImageCache::hasFailed(const QString& name, int side) const
{
    return m_failed.contains(entryKey(name, side));
}

qint64 ShowcaseImageCache::bytesInMemory() const
{
    // Adds up pixel data alone, without the containers around it. An RGB32 picture of 104 × 104
    // pixels counts 104 × 104 × 4 = 43,264 bytes.
    qint64 bytes = 0;
    for (const Entry& entry : m_entries)
        for (const QImage& picture : entry.pictures)
            bytes += picture.sizeInBytes();
    return bytes;
}

} // namespace sculptory::ui::showcase

#include "moc_ShowcaseImageCache.cpp"
