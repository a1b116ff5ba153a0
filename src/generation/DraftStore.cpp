/*
 * Keeps the list of drafts in memory and on disk, with the images of each draft in a folder of
 * their own. The first read and the disk writes run on a worker, which hands results back through
 * calls posted to the store; the store's members change only in those calls and on the store's own
 * thread. Until the first read is taken in, saves and removals are also kept as changes to apply
 * to the list that was read, and drafts.json is not written.
 */
#include "generation/DraftStore.h"

#include "core/ImageIOUtils.h"
#include "core/PathSafety.h"
#include "generation/detail/ChangesWhileLoading.h"
#include "generation/detail/DraftListReading.h"
#include "generation/detail/JsonListFile.h"
#include "generation/detail/SerialWorker.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace sculptory::generation {

namespace {

using nlohmann::json;

QList<DraftRecord> loadDrafts(const QString& path)
{
    // Three outcomes: no value when the file cannot be opened, false when its content is not a
    // draft list, true when the drafts were added. A valid empty list is true, so it does not
    // bring the backup's drafts back.
    auto read = [](const QString& file, QList<DraftRecord>& drafts) -> std::optional<bool> {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            return std::nullopt; // missing
        std::optional<QList<DraftRecord>> read = detail::readDraftList(input.readAll());
        if (!read)
            return false;
        drafts << std::move(*read);
        return true;
    };
    QList<DraftRecord> drafts;
    const std::optional<bool> main = read(path, drafts);
    // An empty optional does not equal false, so a missing file is not moved aside; only one that
    // opened and failed to read is.
    if (main == false) {
        // Kept aside, so the next save cannot replace the only list of these drafts.
        detail::JsonListFile::moveAside(path);
    }
    if (main != true) {
        drafts.clear();
        if (read(detail::JsonListFile::backupPath(path), drafts) != true)
            drafts.clear();
    }
    // Dates have whole seconds, so two saves can tie. The stable sort leaves tied drafts in file
    // order, where save() puts the later one first.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const DraftRecord& a, const DraftRecord& b) { return a.updatedAt > b.updatedAt; });
    return drafts;
}

QByteArray encodeDrafts(const QList<DraftRecord>& drafts)
{
    json array = json::array();
    for (const DraftRecord& draft : drafts)
        array.push_back(draft.toJson());
    const std::string text = array.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Writes the draft's images into a new folder beside the old one and swaps it in only when
// every image is on disk, so a failed save never costs the earlier images.
std::optional<QList<bool>> writeDraftImages(const QString& folder, const DraftInputs& inputs)
{
    // The folder may be left over from a save that was cut short, so it is cleared before use;
    // otherwise its files would end up in the new draft.
    const QString staging = folder + QStringLiteral(".saving");
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return std::nullopt;
    const QDir dir(staging);
    // A null image counts as a failed write, so a draft without a main photo or with an empty view
    // is not stored. writePNG gives a value that tests false on success, hence the negation.
    auto write = [&](const SharedImage& image, const QString& name) {
        return image && !core::ImageIOUtils::writePNG(*image, dir.filePath(name));
    };
    bool ok = write(inputs.primary, QStringLiteral("primary.png"));
    if (ok && inputs.prepared)
        ok = write(inputs.prepared, QStringLiteral("prepared.png"));
    QList<bool> viewsHavePrepared;
    // Stops at the first failure. With two views of which only the second has a cut-out, it writes
    // view-0.png, view-1.png and view-1-prepared.png and returns {false, true}.
    for (int i = 0; ok && i < inputs.views.size(); ++i) {
        ok = write(inputs.views[i].image, QStringLiteral("view-%1.png").arg(i));
        const bool prepared = bool(inputs.views[i].prepared);
        if (ok && prepared)
            ok = write(inputs.views[i].prepared, QStringLiteral("view-%1-prepared.png").arg(i));
        viewsHavePrepared << prepared;
    }
    if (!ok) {
        QDir(staging).removeRecursively();
        return std::nullopt;
    }
    const QString old = folder + QStringLiteral(".old");
    QDir(old).removeRecursively();
    const bool hadFolder = QFileInfo::exists(folder);
    // The earlier folder has to leave its name first, because a rename does not replace a folder
    // that holds files. It stays as ".old" until the new one is in place.
    if (hadFolder && !QDir().rename(folder, old)) {
        QDir(staging).removeRecursively();
        return std::nullopt;
    }
    // If the new folder cannot take the name, the earlier one is renamed back before the save
    // reports failure.
    if (!QDir().rename(staging, folder)) {
        if (hadFolder)
            QDir().rename(old, folder);
        QDir(staging).removeRecursively();
        return std::nullopt;
    }
    QDir(old).removeRecursively();
    return viewsHavePrepared;
}

} // namespace

DraftStore::DraftStore(QString directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_fileWorker(std::make_shared<detail::SerialWorker>())
{
    // The path is worked out here and captured by value, so the worker reads no member of the
    // store.
    m_fileWorker->post([this, path = fileURL()] {
        QList<DraftRecord> drafts = loadDrafts(path);
        detail::postTo(this, [this, drafts = std::move(drafts)]() mutable {
            // Changes made since construction are applied to the list just read. m_loaded must be
            // set before writeList, which does nothing while it is false; the file is rewritten
            // only if there were such changes.
            const bool changedMeanwhile = detail::applyPending(drafts, m_changesWhileLoading);
            m_loaded = true;
            setDrafts(std::move(drafts));
            if (changedMeanwhile)
                writeList();
            emit loaded();
        });
    });
}

// The worker's jobs hold a plain pointer to this store, so they must finish before it goes away.
DraftStore::~DraftStore() { m_fileWorker->drain(); }

QString DraftStore::fileURL() const { return QDir(m_directory).filePath(QStringLiteral("drafts.json")); }
QString DraftStore::draftsDir() const { return QDir(m_directory).filePath(QStringLiteral("Drafts")); }
QString DraftStore::folder(const QString& draftID) const { return QDir(draftsDir()).filePath(draftID); }

void DraftStore::setDrafts(QList<DraftRecord> drafts)
{
    if (drafts == m_drafts)
        return;
    m_drafts = std::move(drafts);
    emit draftsChanged();
}

void DraftStore::writeList()
{
    // Before the first read is taken in, m_drafts lacks the drafts on disk, and writing it would
    // drop them from the file.
    if (!m_loaded)
        return;
    // The job gets its own copy of the list, so later changes to m_drafts cannot reach a write
    // that is under way.
    m_fileWorker->post([path = fileURL(), drafts = m_drafts] { detail::JsonListFile::save(path, encodeDrafts(drafts)); });
}

void DraftStore::save(const DraftInputs& inputs, const std::optional<QString>& existingID,
                      std::function<void(std::optional<DraftRecord>)> done)
{
    const QString id = existingID.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Counted before the checks, because both the refused and the normal path lower the count in a
    // posted call; waitForSaves relies on the two matching.
    ++m_savesRunning;
    if (!inputs.primary || !core::PathSafety::isSingleComponent(id)) {
        // Queued even though the answer is known, so `done` does not run before save() has
        // returned, whichever way it ends.
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                --m_savesRunning;
                if (done)
                    done(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    m_fileWorker->post([this, folder = folder(id), inputs, id, done = std::move(done)] {
        std::optional<QList<bool>> views = writeDraftImages(folder, inputs);
        detail::postTo(this, [this, views = std::move(views), inputs, id, done] {
            --m_savesRunning;
            if (!views) {
                if (done)
                    done(std::nullopt);
                return;
            }
            // Whole seconds, as drafts.json keeps them.
            const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
            DraftRecord record{id, inputs.name, now, now, inputs.presetRaw, inputs.useFixedSeed, inputs.seedText,
                               bool(inputs.prepared), *views};
            // Saving over a draft that is in the list keeps its first creation date; only
            // updatedAt moves on.
            for (const DraftRecord& earlier : m_drafts) {
                if (earlier.id == id) {
                    record.createdAt = earlier.createdAt;
                    break;
                }
            }
            // Written as a function on a list so that it can be applied both to the current drafts
            // and to those still being read. Removing before prepending leaves one record for the
            // id, at the front as the latest save.
            auto change = [record](QList<DraftRecord>& drafts) {
                drafts.removeIf([&](const DraftRecord& d) { return d.id == record.id; });
                drafts.prepend(record);
            };
            setDrafts(detail::withChange<QList<DraftRecord>>(m_drafts, m_loaded, m_changesWhileLoading, change));
            writeList();
            if (done)
                done(record);
        });
    });
}

void DraftStore::remove(const DraftRecord& draft)
{
    // The id becomes a path that is deleted recursively, so an id that is not a single path
    // component deletes nothing on disk. The record leaves the list in either case.
    if (core::PathSafety::isSingleComponent(draft.id))
        m_fileWorker->post([folder = folder(draft.id)] { QDir(folder).removeRecursively(); });
    auto change = [id = draft.id](QList<DraftRecord>& drafts) {
        drafts.removeIf([&](const DraftRecord& d) { return d.id == id; });
    };
    setDrafts(detail::withChange<QList<DraftRecord>>(m_drafts, m_loaded, m_changesWhileLoading, change));
    writeList();
}

std::optional<QImage> DraftStore::thumbnail(const DraftRecord& draft) const
{
    // A file that does not load is passed over, so a lost cut-out still falls back to the main
    // photo.
    for (const QString& file : thumbnailFiles(draft)) {
        if (auto image = core::ImageIOUtils::loadImage(file))
            return image;
    }
    return std::nullopt;
}

QStringList DraftStore::thumbnailFiles(const DraftRecord& draft) const
{
    const QDir dir(folder(draft.id));
    QStringList files;
    if (draft.hasPrepared)
        files << dir.filePath(QStringLiteral("prepared.png"));
    return files << dir.filePath(QStringLiteral("primary.png"));
}

void DraftStore::waitForFileWork() { m_fileWorker->drain(); }

void DraftStore::takeInFinishedRead()
{
    // Only calls queued for this object are delivered; other pending events stay for the event
    // loop.
    if (!m_loaded) // the worker hands its read over in a queued call: one already posted runs now
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DraftStore::waitForSaves()
{
    // A save finishes on this thread after its images are written: deliver those calls here.
    while (m_savesRunning > 0) {
        // Draining first finishes the image writes, whose posted calls then lower the count. The
        // loop goes round again if a `done` starts another save.
        m_fileWorker->drain();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    m_fileWorker->drain(); // the list each save wrote
}

} // namespace sculptory::generation

#include "moc_DraftStore.cpp"
