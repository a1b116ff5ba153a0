/*
 * Builds real folder trees in a temporary workspace, gives their files chosen ages relative to one
 * fixed moment, runs the pruner over them and checks what is left on disk. A prune call gets the
 * layout, the choice of folders, the age limit, the current moment and, in some tests, paths that
 * are busy. Writing into a folder renews that folder's own modification time, so the tests set the
 * ages of folders after filling them. The later tests cover links, layouts that lead elsewhere and
 * roots that are missing, where the contents must survive although they are old enough to go.
 */
#include "storage/InBetweenFilesPruner.h"

#include "support/FolderListing.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <fcntl.h>

using namespace sculptory::storage;
using sculptory::core::WorkspaceConfig;
using sculptory::testing::TempDir;
using sculptory::testing::treeListing;

namespace {

// In seconds, the unit shared by file()'s ageSeconds and the age limit handed to prune.
constexpr double kDay = 86'400;

// Sets an item's modification time without following links.
void age(const QString& path, const QDateTime& when)
{
    // utimensat takes the access time first and the modification time second. Both are whole
    // seconds, so any milliseconds in the given moment are dropped.
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

class PrunerTest : public ::testing::Test {
protected:
    // Writes a file and back-dates it. Folders created or changed on the way keep the time of the
    // real clock, so a test that needs an old folder must call age() on it afterwards.
    QString file(const QString& relative, double ageSeconds, const QByteArray& bytes = QByteArray(5000, 'x'))
    {
        const QString path = dir.writeFile(relative, bytes);
        // Milliseconds keep fractions of a second: two days become now minus 172,800,000 ms.
        age(path, now.addMSecs(static_cast<qint64>(-ageSeconds * 1000)));
        return path;
    }

    // The workspace's layout: its folders in the test's folder.
    WorkspaceConfig workspace() const { return WorkspaceConfig(dir.path()); }

    TempDir dir;
    // A fixed moment rather than the clock, so that an age of exactly one day stays exactly 86,400
    // s however long the test takes.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
};

using Folders = InBetweenFilesPruner::Folders;
// The first flag chooses the jobs folder and the second the temporary one; a plain {} chooses
// both, which later tests rely on.
constexpr Folders kJobsOnly{true, false};
constexpr Folders kTempOnly{false, true};

TEST_F(PrunerTest, RemovesOldStepPreviewsExceptInTheRunningJob)
{
    const QString old = file("Jobs/job-1/step_010.PNG", 2 * kDay);
    const QString oldBin = file("Jobs/job-1/step_011.bin", 2 * kDay);
    // One reason to stay per file: a .json or .jpeg extension, a name without the step prefix, a
    // deeper folder, an age of exactly the limit, the running job, and a place directly in Jobs
    // instead of in a job's folder.
    const QString keptKinds[] = {
        file("Jobs/job-1/step_012.json", 2 * kDay),
        file("Jobs/job-1/step_013.jpeg", 2 * kDay),
        file("Jobs/job-1/preview.png", 2 * kDay),
        file("Jobs/job-1/outputs/step_014.png", 2 * kDay),
        file("Jobs/job-1/step_exact.png", kDay),
        file("Jobs/running/step_001.png", 5 * kDay),
        file("Jobs/loose-step_file.png", 5 * kDay),
    };
    // At 86,401 s this is one second past the limit and goes, while step_exact.png at 86,400 s
    // stays: the age must exceed the limit.
    const QString justOlder = file("Jobs/job-2/step_002.jpg", kDay + 1);

    // The busy path takes a detour through Jobs/other, which does not exist here, so it matches
    // the running job's folder only once the ".." has been resolved.
    const auto result =
        InBetweenFilesPruner::prune(workspace(), kJobsOnly, kDay, now, {dir.filePath("Jobs/other/../running")});
    EXPECT_EQ(result.removedCount, 3);
    // A lower bound of 15,000 bytes for the three files; the exact figure is left open.
    EXPECT_GE(result.freedBytes, 3 * 5000);
    for (const QString& gone : {old, oldBin, justOlder})
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    for (const QString& kept : keptKinds)
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
}

TEST_F(PrunerTest, TemporaryEntriesGoWholeWhenEverythingInsideIsOld)
{
    file("Temp/young/old.bin", 3 * kDay);
    file("Temp/young/fresh.bin", 60);
    // Must follow both writes, which renewed the folder's time. With the folder itself three days
    // old, the 60-second-old fresh.bin is what keeps the entry, and old.bin stays along with it.
    age(dir.filePath("Temp/young"), now.addDays(-3));
    file("Temp/stale/a/b.bin", 3 * kDay);
    file("Temp/stale/c.bin", 2 * kDay);
    // Both levels are aged after their files are in place, so nothing in this tree, folders
    // included, is younger than a day.
    age(dir.filePath("Temp/stale/a"), now.addDays(-3));
    age(dir.filePath("Temp/stale"), now.addDays(-3));
    file("Temp/.hidden-scratch", 3 * kDay);
    // Old throughout, yet the whole entry stays because the busy path names a file inside it.
    file("Temp/busy/download.part", 3 * kDay);
    age(dir.filePath("Temp/busy"), now.addDays(-3));

    const auto result =
        InBetweenFilesPruner::prune(workspace(), kTempOnly, kDay, now, {dir.filePath("Temp/busy/download.part")});
    // Entries directly in Temp are counted, not files: stale counts once although it holds two
    // files, and .hidden-scratch is the second.
    EXPECT_EQ(result.removedCount, 2);
    EXPECT_TRUE(QFile::exists(dir.filePath("Temp/young/fresh.bin")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Temp/young/old.bin")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Temp/stale")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Temp/.hidden-scratch")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Temp/busy/download.part")));
}

// The running job's folder may be named through a link (the workspace chosen as a link, a job
// folder reached through one): the pruner lists the jobs folder by its real path and must still
// recognise it.
TEST_F(PrunerTest, TheRunningJobIsSparedWhenNamedThroughALink)
{
    TempDir links;
    ASSERT_TRUE(QFile::link(dir.path(), links.filePath("workspace")));
    // The target does not exist yet; file() creates it in the loop below. A symbolic link may be
    // made before its target.
    ASSERT_TRUE(QFile::link(dir.filePath("Jobs/running"), links.filePath("running-job")));
    for (const QString& busy : {links.filePath("workspace/Jobs/running"), links.filePath("running-job")}) {
        SCOPED_TRACE(busy.toStdString());
        const QString running = file("Jobs/running/step_001.png", 5 * kDay);
        // Written anew in both rounds, since the prune of the round before removed it. Its removal
        // shows that the pruner did work through the jobs folder while sparing the running job.
        const QString other = file("Jobs/other/step_001.png", 5 * kDay);
        const auto result = InBetweenFilesPruner::prune(workspace(), kJobsOnly, kDay, now, {busy});
        EXPECT_EQ(result.removedCount, 1);
        EXPECT_TRUE(QFile::exists(running));
        EXPECT_FALSE(QFile::exists(other));
    }
}

// The layout comes from a file the user can edit and its folders can be links: a jobs or
// temporary folder that leads out of the workspace (or is the workspace itself) is not
// pruned at all, while the workspace's own folders still are.
TEST_F(PrunerTest, NothingOutsideTheWorkspacesOwnFoldersIsTouched)
{
    struct Case {
        const char* label;
        // Points one of the layout's folders elsewhere; answers the folder that must be left
        // exactly as it was.
        std::function<QString(const TempDir& user, WorkspaceConfig& layout)> lead;
        QString stillPruned; // an old in-between file of the workspace's own that goes
    };
    const auto linked = [this](const char* folder) {
        return [this, folder](const TempDir& user, WorkspaceConfig&) {
            // The real folder has to go first, because a link cannot be created over an existing
            // name.
            QDir(dir.filePath(folder)).removeRecursively();
            EXPECT_TRUE(QFile::link(user.filePath("Documents"), dir.filePath(folder)));
            // Answers the whole user folder rather than Documents alone, so a change beside
            // Documents would show as well.
            return user.path();
        };
    };
    const Case cases[] = {
        {"Temp a link to a folder of the user's", linked("Temp"), "Jobs/job-1/step_001.png"},
        {"tempPath naming a folder of the user's",
         [](const TempDir& user, WorkspaceConfig& layout) {
             layout.tempPath = user.filePath("Documents");
             return user.path();
         },
         "Jobs/job-1/step_001.png"},
        {"Jobs a link to a folder of the user's", linked("Jobs"), "Temp/scratch.bin"},
        {"jobsPath naming a folder of the user's",
         [](const TempDir& user, WorkspaceConfig& layout) {
             layout.jobsPath = user.filePath("Documents");
             return user.path();
         },
         "Temp/scratch.bin"},
        {"Temp a link to the workspace's models",
         [this](const TempDir&, WorkspaceConfig&) {
             QDir(dir.filePath("Temp")).removeRecursively();
             EXPECT_TRUE(QFile::link(dir.filePath("Models"), dir.filePath("Temp")));
             return dir.filePath("Models");
         },
         "Jobs/job-1/step_001.png"},
        {"tempPath naming the models folder",
         [this](const TempDir&, WorkspaceConfig& layout) {
             layout.tempPath = dir.filePath("Models");
             return dir.filePath("Models");
         },
         "Jobs/job-1/step_001.png"},
        {"tempPath naming a folder inside the models",
         [this](const TempDir&, WorkspaceConfig& layout) {
             dir.makeDir("Models/cache");
             // Old enough to be pruned, so its place inside the models folder is all that can save
             // it.
             file("Models/cache/weights-part.bin", 10 * kDay);
             layout.tempPath = dir.filePath("Models/cache");
             return dir.filePath("Models");
         },
         "Jobs/job-1/step_001.png"},
        {"tempPath naming the workspace itself",
         [this](const TempDir&, WorkspaceConfig& layout) {
             // With the workspace as temporary folder, Models would be one of its entries, and it
             // is ten days old throughout.
             layout.tempPath = dir.path();
             return dir.filePath("Models");
         },
         "Jobs/job-1/step_001.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir user;
        // Bait for either kind of pruning: job/step_001.png looks like a step preview if Documents
        // is taken for the jobs folder, and every item here is an old entry if it is taken for the
        // temporary one.
        const QString kept[] = {
            user.writeFile("Documents/.ssh/id_rsa", "key"),
            user.writeFile("Documents/photo.jpg", "photo"),
            user.writeFile("Documents/job/step_001.png", "a picture of the user's"),
            user.writeFile("Documents/step_002.png", "another"),
        };
        for (const QString& path : kept)
            age(path, now.addDays(-10));
        // After the files are written; a folder with a fresh time could be spared for its age and
        // hide a wrong choice of root.
        age(user.filePath("Documents/.ssh"), now.addDays(-10));
        age(user.filePath("Documents/job"), now.addDays(-10));
        // The case before may have left a link where Temp or Jobs belongs, so the workspace is
        // emptied and the writes below create it again.
        QDir(dir.path()).removeRecursively();
        file("Models/weights.bin", 10 * kDay);
        age(dir.filePath("Models"), now.addDays(-10));
        file("Jobs/job-1/step_001.png", 10 * kDay);
        file("Temp/scratch.bin", 10 * kDay);
        WorkspaceConfig layout = workspace();
        const QString guarded = c.lead(user, layout);
        // Taken after lead has run, because lead itself may replace folders or add files.
        const QStringList before = treeListing(guarded);
        // Two empty listings would compare equal and prove nothing.
        ASSERT_FALSE(before.isEmpty());

        const auto result = InBetweenFilesPruner::prune(layout, {}, kDay, now);
        EXPECT_EQ(treeListing(guarded), before);
        // Just the file named by stillPruned; a link standing in for Temp or Jobs is not counted.
        EXPECT_EQ(result.removedCount, 1);
        EXPECT_FALSE(QFile::exists(dir.filePath(c.stillPruned))) << "the workspace's own folder is pruned still";
    }
}

TEST_F(PrunerTest, LinksAreNeverFollowed)
{
    TempDir outside;
    const QString precious = outside.writeFile("job/step_001.png", "keep");
    age(precious, now.addDays(-9));
    dir.makeDir("Jobs");
    dir.makeDir("Temp");
    ASSERT_TRUE(QFile::link(outside.filePath("job"), dir.filePath("Jobs/linked-job")));
    ASSERT_TRUE(QFile::link(outside.filePath("job"), dir.filePath("Temp/linked-scratch")));
    // Sets the link's own time, which is otherwise the moment of its creation and too young to
    // prune.
    age(dir.filePath("Temp/linked-scratch"), now.addDays(-9));

    const auto result = InBetweenFilesPruner::prune(workspace(), {}, kDay, now);
    EXPECT_EQ(result.removedCount, 1); // the temporary link itself
    // isSymLink looks at the link itself, while an existence check would follow it and also answer
    // false for a link whose target is gone.
    EXPECT_FALSE(QFileInfo(dir.filePath("Temp/linked-scratch")).isSymLink());
    EXPECT_TRUE(QFile::exists(precious));
}

TEST_F(PrunerTest, MissingRootsPruneNothing)
{
    // First with neither folder chosen, then with both chosen but absent; both answers equal a
    // default Result.
    EXPECT_EQ(InBetweenFilesPruner::prune(workspace(), {false, false}, kDay, now), InBetweenFilesPruner::Result{});
    EXPECT_EQ(InBetweenFilesPruner::prune(workspace(), {}, kDay, now), InBetweenFilesPruner::Result{});
    // No value, rather than some very old time, stands for a path that does not exist.
    EXPECT_EQ(InBetweenFilesPruner::newestModification(dir.filePath("nope")), std::nullopt);
}

// A temporary or jobs folder named by the workspace configuration that is empty or not there
// is no folder: QDir would read "" as the working folder, which a launcher makes the home.
TEST_F(PrunerTest, RootsThatAreNoFoldersNeverMeanTheWorkingFolder)
{
    const QString home = dir.makeDir("home");
    const QString kept[] = {
        file("home/OldPhotos/beach.jpg", 10 * kDay),
        file("home/old-note.txt", 10 * kDay),
        file("home/step_001.png", 10 * kDay),
        file("home/job/step_001.png", 10 * kDay),
    };
    age(dir.filePath("home/OldPhotos"), now.addDays(-10));
    // The unplugged folder is never created, so this link points nowhere.
    ASSERT_TRUE(QFile::link(dir.filePath("unplugged/Temp"), dir.filePath("dangling")));

    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process. It is set to the bait folder so that a root
    // read as "" or "." would land on old files that look prunable.
    ASSERT_TRUE(QDir::setCurrent(home));
    const struct {
        const char* label;
        QString root;
    } cases[] = {
        {"empty", QString()},
        {"missing", dir.filePath("unplugged/Temp")},
        {"dangling link", dir.filePath("dangling")},
        {"relative", QStringLiteral(".")},
    };
    for (const auto& c : cases) {
        WorkspaceConfig layout = workspace();
        // Both roots get the same value, so the jobs and the temporary pruning are tried together.
        layout.jobsPath = layout.tempPath = c.root;
        EXPECT_EQ(InBetweenFilesPruner::prune(layout, {}, kDay, now), InBetweenFilesPruner::Result{}) << c.label;
        for (const QString& path : kept)
            EXPECT_TRUE(QFile::exists(path)) << c.label << " removed " << path.toStdString();
    }
    // Restored before the temporary folder is deleted, so later tests in this process do not start
    // in a folder that is gone.
    QDir::setCurrent(previous);
}

} // namespace
