// What killed work leaves behind and the start-up sweep that removes it: only what carries the
// mark of that work, never what a running operation holds or this run began, never through a
// link.

#include "app/KilledWorkLeftovers.h"

#include "export/ModelImporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        return {dir.filePath(QStringLiteral("Jobs")), dir.filePath(QStringLiteral("Workspace/Temp")),
                dir.filePath(QStringLiteral("tmp"))};
    }

    TempDir dir;
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
};

TEST_F(KilledWorkLeftoversTest, RemovesWhatKilledWorkLeftAndNothingElse)
{
    // A process that has ended: a child that was started and reaped.
    const pid_t gonePid = ::fork();
    if (gonePid == 0)
        ::_exit(0);
    ASSERT_GT(gonePid, 0);
    ASSERT_EQ(::waitpid(gonePid, nullptr, 0), gonePid);

    const QString marker = QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker);
    const QString gone[] = {
        old("Jobs/imported-20260301-101500-ab12/" + marker),
        old("tmp/sculptory-import-" + QString::number(gonePid) + "-0b1c5e7a-8d7f-4c1e-9f0a-1a2b3c4d5e6f/project/output.glb"),
        old("tmp/Sculptory-Ab12Cd/retopo.py"),
        old("Workspace/Temp/objectcapture-job-7/photo_001.jpg"),
        old("Workspace/Temp/objectcapture-job-7.work/database.db"),
    };
    const QString kept[] = {
        old("Jobs/imported-20260301-101600-cd34/output.usdz"),           // a finished import
        old("tmp/sculptory-import-" + QString::number(::getppid()) + "-1b1c5e7a/project.json"), // its process runs
        old("tmp/sculptory-import-0b1c5e7a-8d7f/project.json"),          // no process named
        old("Jobs/job-1/" + marker),                                      // not an import's folder
        old("Jobs/running/imported-x/" + marker),                         // not directly in the jobs folder
        old("tmp/Sculptory-Zz99Yy/retopo.py"),                            // holds more than the script
        old("tmp/Sculptory-video-frames/retopo.py"),                      // not a scratch folder's name
        old("tmp/someone-else/retopo.py"),
        old("Workspace/Temp/objectcapture-job-8.work/mesh.ply"),          // the running job's
        dir.writeFile("Workspace/Temp/objectcapture-job-9/new.jpg", "x"), // begun by this run
    };
    dir.writeFile("tmp/Sculptory-Zz99Yy/notes.txt", "the user's");
    setModified(dir.filePath("tmp/Sculptory-Zz99Yy/notes.txt"), startedAt.addSecs(-60));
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

TEST_F(KilledWorkLeftoversTest, FoldersThatAreNotThereNeverMeanTheWorkingFolder)
{
    const QString home = dir.makeDir(QStringLiteral("home"));
    const QString kept[] = {
        old("home/imported-20260301-101500-ab12/" + QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker)),
        old("home/Sculptory-Ab12Cd/retopo.py"),
        old("home/objectcapture-job-7/photo_001.jpg"),
    };
    ASSERT_TRUE(QFile::link(dir.filePath("unplugged"), dir.filePath("dangling")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home));
    for (const QString& root : {QString(), QStringLiteral("."), dir.filePath("unplugged"), dir.filePath("dangling")}) {
        EXPECT_EQ(KilledWorkLeftovers::sweep({root, root, root}, {}, startedAt), KilledWorkLeftovers::Swept{})
            << root.toStdString();
        for (const QString& path : kept)
            EXPECT_TRUE(QFileInfo::exists(path)) << root.toStdString() << " removed " << path.toStdString();
    }
    QDir::setCurrent(previous);
}

} // namespace
} // namespace sculptory::app
