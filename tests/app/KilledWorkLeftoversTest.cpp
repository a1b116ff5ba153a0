// What killed work leaves behind and the start-up sweep that removes it: only what carries the
// mark of that work, never what a running operation holds or this run began, never through a
// link.

#include "app/KilledWorkLeftovers.h"

#include "export/ModelImporter.h"
#include "mesh/Retopologizer.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sculptory::app {
namespace {

using testing::TempDir;

// Dates a file or folder without following a link.
void setModified(const QString& path, const QDateTime& when)
{
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

class KilledWorkLeftoversTest : public ::testing::Test {
protected:
    // Writes a file dated before this run's start, with its folders.
    QString old(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString path = dir.writeFile(relative, bytes);
        for (QString item = path; item != dir.path(); item = QFileInfo(item).path())
            setModified(item, startedAt.addSecs(-60));
        return QFileInfo(path).path();
    }

    KilledWorkLeftovers::Folders folders() const
    {
        return {core::WorkspaceConfig(dir.filePath(QStringLiteral("Workspace"))), true, dir.filePath(QStringLiteral("tmp"))};
    }

    // A process that has ended: a child that was started and reaped.
    static qint64 endedProcess()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
        return pid;
    }

    static QString retopologyScratch(qint64 owner, const char* characters)
    {
        return QLatin1String(mesh::Retopologizer::kScratchFolderPrefix) + QString::number(owner) + QLatin1Char('-')
               + QLatin1String(characters);
    }

    TempDir dir;
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
};

TEST_F(KilledWorkLeftoversTest, RemovesWhatKilledWorkLeftAndNothingElse)
{
    const qint64 gonePid = endedProcess();
    const QString marker = QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker);
    const QString gone[] = {
        old("Workspace/Jobs/imported-20260301-101500-ab12/" + marker),
        old("tmp/sculptory-import-" + QString::number(gonePid) + "-0b1c5e7a-8d7f-4c1e-9f0a-1a2b3c4d5e6f/project/output.glb"),
        old("tmp/" + retopologyScratch(gonePid, "Ab12Cd") + "/retopo.py"),
        old("Workspace/Temp/objectcapture-job-7/photo_001.jpg"),
        old("Workspace/Temp/objectcapture-job-7.work/database.db"),
    };
    const QString kept[] = {
        old("Workspace/Jobs/imported-20260301-101600-cd34/output.usdz"),  // a finished import
        old("tmp/sculptory-import-" + QString::number(::getppid()) + "-1b1c5e7a/project.json"), // its process runs
        old("tmp/sculptory-import-0b1c5e7a-8d7f/project.json"),          // no process named
        old("Workspace/Jobs/job-1/" + marker),                            // not an import's folder
        old("Workspace/Jobs/running/imported-x/" + marker),               // not directly in the jobs folder
        old("tmp/" + retopologyScratch(::getppid(), "Zz99Yy") + "/retopo.py"), // its process runs
        old("tmp/" + retopologyScratch(::getpid(), "Yy88Xx") + "/retopo.py"),  // this process's
        old("tmp/Sculptory-Ab12Cd/retopo.py"),                            // no process named
        old("tmp/someone-else/retopo.py"),
        old("Workspace/Temp/objectcapture-job-8.work/mesh.ply"),          // the running job's
        dir.writeFile("Workspace/Temp/objectcapture-job-9/new.jpg", "x"), // begun by this run
    };
    // A link in place of a leftover is removed as a link; its target stays.
    const QString target = old("elsewhere/objectcapture-job-5/precious.jpg");
    ASSERT_TRUE(QFile::link(target, dir.filePath("Workspace/Temp/objectcapture-job-5")));

    const auto swept = KilledWorkLeftovers::sweep(folders(), {dir.filePath("Workspace/Temp/objectcapture-job-8.work")},
                                                  startedAt);
    EXPECT_EQ(swept, (KilledWorkLeftovers::Swept{1, 1, 1, 2}));
    for (const QString& path : gone)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target + "/precious.jpg"));
}

// Two programs of one user share the system's temporary folder: the one that starts while the
// other retopologises must leave the other's scratch folder (its script) alone, and take it
// only once that program has ended.
TEST_F(KilledWorkLeftoversTest, ARetopologyOfAnotherRunningProgramSurvivesThisStart)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted());
    const QString scratch = old("tmp/" + retopologyScratch(other.processId(), "Ab12Cd") + "/retopo.py");

    EXPECT_EQ(KilledWorkLeftovers::sweep(folders(), {}, startedAt).retopologyScratch, 0);
    EXPECT_TRUE(QFileInfo::exists(scratch + "/retopo.py"));

    other.kill();
    ASSERT_TRUE(other.waitForFinished());
    EXPECT_EQ(KilledWorkLeftovers::sweep(folders(), {}, startedAt).retopologyScratch, 1);
    EXPECT_FALSE(QFileInfo::exists(scratch));
}

// The workspace's jobs and temporary folders as the layout names them may lead into a folder
// of the user's: nothing there is taken for a leftover, whatever its name.
TEST_F(KilledWorkLeftoversTest, NothingOutsideTheWorkspaceIsTouched)
{
    const QString marker = QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker);
    struct Case {
        const char* label;
        const char* folder; // "Jobs" or "Temp"
        bool linked;        // a link in the workspace, else the layout names the folder
        const char* stillSwept;
    };
    const Case cases[] = {
        {"Temp a link to a folder of the user's", "Temp", true, "Workspace/Jobs/imported-20260301-101500-ab12"},
        {"tempPath naming a folder of the user's", "Temp", false, "Workspace/Jobs/imported-20260301-101500-ab12"},
        {"Jobs a link to a folder of the user's", "Jobs", true, "Workspace/Temp/objectcapture-job-7"},
        {"jobsPath naming a folder of the user's", "Jobs", false, "Workspace/Temp/objectcapture-job-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir user;
        for (const QString& path : {user.writeFile("Documents/objectcapture-holiday/photo.jpg", "photo"),
                                    user.writeFile("Documents/imported-20260301-101500-ab12/" + marker, "")}) {
            for (QString item = path; item != user.path(); item = QFileInfo(item).path())
                setModified(item, startedAt.addSecs(-60));
        }
        QDir(dir.filePath("Workspace")).removeRecursively();
        old("Workspace/Jobs/imported-20260301-101500-ab12/" + marker);
        old("Workspace/Temp/objectcapture-job-7/photo_001.jpg");
        KilledWorkLeftovers::Folders layout = folders();
        QString& named = QLatin1String(c.folder) == QLatin1String("Jobs") ? layout.workspace->jobsPath
                                                                            : layout.workspace->tempPath;
        if (c.linked) {
            QDir(named).removeRecursively();
            ASSERT_TRUE(QFile::link(user.filePath("Documents"), named));
        } else {
            named = user.filePath("Documents");
        }
        const QStringList before = testing::treeListing(user.path());

        const auto swept = KilledWorkLeftovers::sweep(layout, {}, startedAt);
        EXPECT_EQ(testing::treeListing(user.path()), before);
        EXPECT_EQ(swept.unfinishedImports + swept.photoScanFolders, 1);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(c.stillSwept))) << "the workspace's own folder is swept still";
    }
}

TEST_F(KilledWorkLeftoversTest, FoldersThatAreNotThereNeverMeanTheWorkingFolder)
{
    const QString home = dir.makeDir(QStringLiteral("home"));
    const QString kept[] = {
        old("home/imported-20260301-101500-ab12/" + QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker)),
        old("home/" + retopologyScratch(endedProcess(), "Ab12Cd") + "/retopo.py"),
        old("home/objectcapture-job-7/photo_001.jpg"),
    };
    ASSERT_TRUE(QFile::link(dir.filePath("unplugged"), dir.filePath("dangling")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home));
    for (const QString& root : {QString(), QStringLiteral("."), dir.filePath("unplugged"), dir.filePath("dangling")}) {
        core::WorkspaceConfig layout(dir.path());
        layout.jobsPath = layout.tempPath = root;
        EXPECT_EQ(KilledWorkLeftovers::sweep({layout, true, root}, {}, startedAt), KilledWorkLeftovers::Swept{})
            << root.toStdString();
        for (const QString& path : kept)
            EXPECT_TRUE(QFileInfo::exists(path)) << root.toStdString() << " removed " << path.toStdString();
    }
    QDir::setCurrent(previous);
}

} // namespace
} // namespace sculptory::app
