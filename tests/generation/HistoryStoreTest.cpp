#include "generation/GenerationHistoryStore.h"

#include "generation/GenerationTestSupport.h"
#include "support/ScratchMount.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimeZone>

namespace sculptory::generation {
namespace {

using gentest::waitUntil;
using testing::TempDir;
using testing::readFile;

core::GenerationJob job(const QString& id, const QString& folder = {})
{
    core::GenerationJob job;
    job.id = id;
    job.name = "Job " + id;
    job.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    job.status = core::JobStatus::completed;
    job.backendID = "trellis2-mlx";
    job.jobFolderPath = folder;
    return job;
}

std::unique_ptr<GenerationHistoryStore> loadedStore(const QString& directory)
{
    auto store = std::make_unique<GenerationHistoryStore>(directory);
    EXPECT_TRUE(waitUntil([&] { return store->isLoaded(); }));
    return store;
}

// A history file in `directory` that holds `saved`, written by a store that is gone by the return.
void saveHistoryWith(const QString& directory, const core::GenerationJob& saved)
{
    auto store = loadedStore(directory);
    store->add(saved);
    store->waitForFileWork();
}

QStringList ids(const GenerationHistoryStore& store)
{
    QStringList result;
    for (const auto& job : store.jobs())
        result << job.id;
    return result;
}

TEST(HistoryStoreTest, SavesPrettySortedAtomicallyAndKeepsABackup)
{
    TempDir dir;
    {
        auto store = loadedStore(dir.path());
        EXPECT_TRUE(store->jobs().isEmpty());
        EXPECT_FALSE(QFile::exists(store->fileURL())); // nothing written until the first change
        store->add(job("a"));
        store->add(job("b"));
        store->waitForFileWork();
        store->update(job("c")); // unknown id: put first
        store->waitForFileWork();
    }
    const QByteArray text = readFile(dir.filePath("history.json"));
    EXPECT_TRUE(text.contains("\n  {\n    \"backendID\""));
    EXPECT_FALSE(text.contains("null"));
    EXPECT_FALSE(text.contains("errorMessage"));
    // The backup holds the file as it was before the last save.
    const auto backup = nlohmann::json::parse(readFile(dir.filePath("history.json.bak")).toStdString());
    EXPECT_EQ(backup.size(), 2u);

    auto store = loadedStore(dir.path());
    EXPECT_EQ(ids(*store), QStringList({"c", "b", "a"}));
}

TEST(HistoryStoreTest, SavesThatFailOnAFullDiskLeaveNoStagingFileBehind)
{
    TempDir dir;
    QString whyNot;
    const auto disk = testing::ScratchMount::mountTmpfs(dir.filePath("disk"), 1024 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    auto store = loadedStore(disk->path());
    QSignalSpy failures(store.get(), &GenerationHistoryStore::saveFailed);
    store->add(job("a"));
    store->waitForFileWork();
    store->add(job("b"));
    store->waitForFileWork();

    // After the first failed save the backup is a second link to the file itself; the next
    // save's staging link must not stay behind beside them. The records are long, so the
    // saves need more than the last blocks a filled disk may still take.
    disk->fill();
    for (const char* id : {"c", "d"}) {
        core::GenerationJob large = job(id);
        large.name = QString(80'000, QLatin1Char('n'));
        store->add(large);
        store->waitForFileWork();
    }
    EXPECT_TRUE(waitUntil([&] { return failures.count() == 2; }));
    const auto files = [&] { return QDir(disk->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };
    EXPECT_EQ(files(), QStringList({".filler", "history.json", "history.json.bak"}));

    ASSERT_TRUE(QFile::remove(disk->path() + "/.filler"));
    store->add(job("e"));
    store->waitForFileWork();
    EXPECT_EQ(files(), QStringList({"history.json", "history.json.bak"}));
    EXPECT_EQ(nlohmann::json::parse(readFile(disk->path() + "/history.json.bak").toStdString()).size(), 2u);
    EXPECT_EQ(ids(*loadedStore(disk->path())), QStringList({"e", "d", "c", "b", "a"}));
}

// A record whose files only it names (an import's) is taken back when its save fails, so that
// the library never lists what the next start would not; its caller hears why, and the
// failure is not reported a second time. Other saves that fail are reported as before.
TEST(HistoryStoreTest, ARecordWhoseSaveFailsIsTakenBackAndItsCallerTold)
{
    TempDir dir;
    QString whyNot;
    const auto disk = testing::ScratchMount::mountTmpfs(dir.filePath("disk"), 1024 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    auto store = loadedStore(disk->path());
    QSignalSpy failures(store.get(), &GenerationHistoryStore::saveFailed);
    store->add(job("a"));
    store->waitForFileWork();

    disk->fill();
    core::GenerationJob large = job("imported");
    large.name = QString(80'000, QLatin1Char('n'));
    std::optional<std::optional<QString>> outcome;
    store->addSaved(large, [&](const std::optional<QString>& failure) { outcome = failure; });
    EXPECT_EQ(ids(*store), QStringList({"imported", "a"})) << "listed at once, while its save runs";
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE((*outcome)->contains("No space left on device")) << (*outcome)->toStdString();
    EXPECT_EQ(ids(*store), QStringList({"a"}));
    EXPECT_EQ(failures.count(), 0);

    large.id = "generated";
    store->add(large);
    EXPECT_TRUE(waitUntil([&] { return failures.count() == 1; }));

    ASSERT_TRUE(QFile::remove(disk->path() + "/.filler"));
    outcome.reset();
    store->addSaved(job("kept"), [&](const std::optional<QString>& failure) { outcome = failure; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    store->waitForFileWork();
    EXPECT_EQ(ids(*loadedStore(disk->path())), QStringList({"kept", "generated", "a"}));
}

// A pass over many records (the start-up repair, a restore) changes them in one go, and a
// burst of single changes is written as its last state, not once per change.
TEST(HistoryStoreTest, ManyChangesAtOnceEndInOneFileWithAllOfThem)
{
    TempDir dir;
    auto store = loadedStore(dir.path());
    for (int i = 0; i < 200; ++i)
        store->add(job(QString::number(i)));
    store->waitForFileWork();
    QList<core::GenerationJob> renamed;
    for (int i = 0; i < 200; i += 2) {
        core::GenerationJob changed = *store->job(QString::number(i));
        changed.name = "Renamed " + changed.id;
        renamed << changed;
    }
    renamed << job("gone"); // a record deleted meanwhile stays deleted
    QSignalSpy changes(store.get(), &GenerationHistoryStore::jobsChanged);
    EXPECT_EQ(store->updateExisting(renamed), 100);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(store->job("gone"));
    EXPECT_EQ(store->updateExisting(QList<core::GenerationJob>{job("gone")}), 0);
    EXPECT_EQ(changes.size(), 1) << "nothing replaced, nothing announced";

    for (int round = 0; round < 50; ++round) {
        core::GenerationJob changed = *store->job("1");
        changed.name = QStringLiteral("Round %1").arg(round);
        store->update(changed);
    }
    store->waitForFileWork();

    const auto saved = nlohmann::json::parse(readFile(store->fileURL()).toStdString());
    ASSERT_EQ(saved.size(), 200u);
    auto reopened = loadedStore(dir.path());
    EXPECT_EQ(reopened->job("1")->name, "Round 49");
    EXPECT_EQ(reopened->job("0")->name, "Renamed 0");
    EXPECT_EQ(reopened->job("198")->name, "Renamed 198");
    EXPECT_EQ(reopened->job("199")->name, "Job 199");
}

TEST(HistoryStoreTest, AnUnreadableFileIsMovedAsideAndTheBackupReadInstead)
{
    TempDir dir;
    {
        auto store = loadedStore(dir.path());
        store->add(job("a"));
        store->waitForFileWork();
        store->add(job("b"));
        store->waitForFileWork();
    }
    dir.writeFile("history.json", "[{\"id\": broken");
    {
        auto store = loadedStore(dir.path());
        EXPECT_EQ(ids(*store), QStringList({"a"})); // from the backup
        EXPECT_EQ(readFile(dir.filePath("history.json.corrupt")), "[{\"id\": broken");
        store->add(job("c"));
        store->waitForFileWork();
    }
    // A second bad file gets a name of its own; the first stays.
    dir.writeFile("history.json", "not json either");
    auto store = loadedStore(dir.path());
    EXPECT_EQ(readFile(dir.filePath("history.json.corrupt")), "[{\"id\": broken");
    EXPECT_EQ(readFile(dir.filePath("history.json.corrupt-2")), "not json either");
    // The backup is the file before the last save that replaced one.
    EXPECT_EQ(ids(*store), QStringList({"a"}));
}

TEST(HistoryStoreTest, OneBadRecordDropsOnlyItselfAndFractionalDatesRead)
{
    TempDir dir;
    nlohmann::json records = nlohmann::json::array();
    for (const char* id : {"good", "fraction", "bad-date", "no-name"}) {
        nlohmann::json record = job(id).toJson();
        records.push_back(record);
    }
    records[1]["createdAt"] = "2026-03-04T05:06:07.250Z";
    records[2]["createdAt"] = "yesterday";
    records[3].erase("name");
    const QByteArray original = QByteArray::fromStdString(records.dump(2));
    dir.writeFile("history.json", original);

    auto store = loadedStore(dir.path());
    EXPECT_EQ(ids(*store), QStringList({"good", "fraction"}));
    EXPECT_EQ(store->job("fraction")->createdAt, job("x").createdAt);
    // What could not be read is kept aside before any save replaces the file.
    EXPECT_EQ(readFile(dir.filePath("history.json.corrupt")), original);
}

TEST(HistoryStoreTest, ChangesMadeWhileLoadingLandOnTopOfTheFile)
{
    TempDir dir;
    saveHistoryWith(dir.path(), job("old"));
    GenerationHistoryStore store(dir.path());
    store.add(job("new")); // before the read has finished
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    EXPECT_EQ(ids(store), QStringList({"new", "old"}));
    store.waitForFileWork();
    EXPECT_EQ(ids(*loadedStore(dir.path())), QStringList({"new", "old"}));
}

// A read its worker has finished is taken in on request, without the event loop turning (the
// program does so before showing its window); changes made meanwhile still land on top, once.
TEST(HistoryStoreTest, AFinishedReadIsTakenInOnRequest)
{
    TempDir dir;
    saveHistoryWith(dir.path(), job("old"));
    GenerationHistoryStore store(dir.path());
    QSignalSpy loaded(&store, &GenerationHistoryStore::loaded);
    store.add(job("new"));
    store.waitForFileWork(); // the read is done, its answer waits in the event queue
    EXPECT_FALSE(store.isLoaded());
    store.takeInFinishedRead();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(ids(store), QStringList({"new", "old"}));
    store.takeInFinishedRead();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(ids(store), QStringList({"new", "old"}));
}

TEST(HistoryStoreTest, DeletesOnlyJobFoldersInsideTheJobsFolder)
{
    TempDir dir;
    gentest::GenerationRig rig(dir);
    GenerationHistoryStore& store = *rig.history;
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    const QString inside = dir.makeDir("Workspace/Jobs/job-1");
    const QString outside = dir.makeDir("elsewhere");
    store.add(job("outside", outside));
    store.add(job("inside", inside));
    store.add(job("inside", inside)); // two records with one id: both go
    store.add(job("gone", dir.filePath("Workspace/Jobs/never-made")));

    const core::Status refused = store.remove(*store.job("outside"), *rig.workspace);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().explanation().contains("It is outside the Sculptory workspace."));
    EXPECT_TRUE(QDir(outside).exists());
    EXPECT_TRUE(store.job("outside").has_value());

    ASSERT_TRUE(store.remove(*store.job("inside"), *rig.workspace).ok());
    EXPECT_FALSE(QDir(inside).exists());
    EXPECT_FALSE(store.job("inside").has_value());
    ASSERT_TRUE(store.remove(*store.job("gone"), *rig.workspace).ok());
    EXPECT_EQ(ids(store), QStringList({"outside"}));
}

// A job's folder lies strictly inside the jobs folder: a record naming the jobs folder itself,
// a folder beside it or the workspace is refused, although each lies in the workspace.
TEST(HistoryStoreTest, RefusesToDeleteTheJobsFolderItselfOrAnythingBesideIt)
{
    TempDir dir;
    gentest::GenerationRig rig(dir);
    GenerationHistoryStore& store = *rig.history;
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    const QString weights = dir.writeFile("Workspace/Models/TRELLIS2/model.safetensors", "weights");
    const QString job1 = dir.writeFile("Workspace/Jobs/job-1/output.glb", "model");
    ASSERT_TRUE(QFile::link(dir.filePath("Workspace/Models"), dir.filePath("Workspace/Jobs/job-2")));
    const struct {
        const char* id;
        QString folder;
    } records[] = {
        {"the jobs folder", dir.filePath("Workspace/Jobs")},
        {"the jobs folder, with a trailing slash", dir.filePath("Workspace/Jobs/")},
        {"the models folder", dir.filePath("Workspace/Models")},
        {"the models folder, through the jobs folder", dir.filePath("Workspace/Jobs/../Models")},
        {"the workspace", dir.filePath("Workspace")},
    };
    for (const auto& record : records)
        store.add(job(record.id, record.folder));
    for (const auto& record : records) {
        SCOPED_TRACE(record.id);
        const core::Status refused = store.remove(*store.job(record.id), *rig.workspace);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().explanation().contains("It is outside the Sculptory workspace."));
        EXPECT_TRUE(store.job(record.id).has_value());
        EXPECT_TRUE(QFile::exists(weights));
        EXPECT_TRUE(QFile::exists(job1));
    }
    // A job folder that is a link is removed as a link, never what it leads to.
    store.add(job("linked", dir.filePath("Workspace/Jobs/job-2")));
    ASSERT_TRUE(store.remove(*store.job("linked"), *rig.workspace).ok());
    EXPECT_FALSE(QFileInfo(dir.filePath("Workspace/Jobs/job-2")).isSymLink());
    EXPECT_TRUE(QFile::exists(weights));
}

TEST(HistoryStoreTest, ThumbnailsAreAtMost320Pixels)
{
    TempDir dir;
    auto store = loadedStore(dir.path());
    QSignalSpy version(store.get(), &GenerationHistoryStore::thumbnailsVersionChanged);
    core::GenerationJob large = job("large");
    large.previewImagePath = dir.filePath("large.png");
    QImage(1024, 768, QImage::Format_RGB32).save(*large.previewImagePath);
    core::GenerationJob small = job("small");
    small.preparedImagePath = dir.filePath("small.png");
    QImage(200, 100, QImage::Format_RGB32).save(*small.preparedImagePath);
    store->cacheThumbnail(job("nothing")); // neither preview nor prepared image: no work
    store->cacheThumbnail(large);
    store->cacheThumbnail(small);
    ASSERT_TRUE(waitUntil([&] { return version.size() == 2; }));
    EXPECT_EQ(store->cachedThumbnail(large)->size(), QSize(320, 240));
    EXPECT_EQ(store->cachedThumbnail(small)->size(), QSize(200, 100));
    EXPECT_FALSE(store->cachedThumbnail(job("nothing")).has_value());
    EXPECT_EQ(store->thumbnailsVersion(), 2);
}

// The store's folder can go while a thumbnail is being made (the user deleted or moved the
// library, or its owner has ended): the thumbnail is dropped, and the folder is not made anew
// outside any library with one thumbnail in it.
TEST(HistoryStoreTest, AThumbnailDoesNotMakeItsRemovedFolderAgain)
{
    const struct {
        const char* label;
        bool storeGoesToo;
    } cases[] = {{"store kept", false}, {"store gone as well", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const QString data = dir.makeDir("data");
        auto store = loadedStore(data);
        QSignalSpy version(store.get(), &GenerationHistoryStore::thumbnailsVersionChanged);
        core::GenerationJob shown = job("shown");
        shown.previewImagePath = dir.filePath("preview.png");
        ASSERT_TRUE(QImage(64, 48, QImage::Format_RGB32).save(*shown.previewImagePath));
        {
            // Every thread of the shared pool busy: the thumbnail waits behind them until the
            // folder has gone.
            struct Hold {
                QThreadPool& pool = *QThreadPool::globalInstance();
                std::shared_ptr<QSemaphore> go = std::make_shared<QSemaphore>();
                int threads = pool.maxThreadCount();
                Hold()
                {
                    for (int i = 0; i < threads; ++i)
                        pool.start([go = go] { go->acquire(); });
                }
                ~Hold() { go->release(threads); }
            } hold;
            store->cacheThumbnail(shown);
            ASSERT_TRUE(QDir(data).removeRecursively());
            if (c.storeGoesToo)
                store.reset();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFileInfo::exists(data));
        EXPECT_EQ(version.size(), 0);
    }
}

} // namespace
} // namespace sculptory::generation
