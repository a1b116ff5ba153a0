// What a copy between volumes must keep, and what it must never pass over.

#include "storage/EngineMoveSteps.h"

#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sculptory::storage;
using sculptory::testing::ScratchMount;
using sculptory::testing::TempDir;
namespace Steps = EngineMoveSteps;

namespace {

struct stat statOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

void setFolderTime(const QString& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Builds a chain of folders whose full path is longer than the system allows (PATH_MAX),
// creating each one relative to the last, and puts a file at its bottom.
void makeTooDeepTree(const QString& root)
{
    QDir().mkpath(root);
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'd');
    for (int level = 0; level < 24; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "weights.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "w", 1), 1);
    ::close(file);
    ::close(fd);
}

// GNU rm walks relative to each folder, so it removes paths longer than the limit, which
// QDir cannot.
void removeTree(const QString& path)
{
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path});
}

TEST(MoveCopyFidelity, FoldersKeepModesAndTimesAndHardLinksStayLinked)
{
    TempDir dir;
    const QString source = dir.filePath("src/Models");
    dir.writeFile("src/Models/TRELLIS2/a.bin", "weights");
    dir.writeFile("src/Models/locked/readme", "r");
    ASSERT_EQ(::link(QFile::encodeName(source + "/TRELLIS2/a.bin").constData(),
                     QFile::encodeName(source + "/TRELLIS2/b.bin").constData()),
              0);
    ASSERT_EQ(::chmod(QFile::encodeName(source + "/TRELLIS2").constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(source + "/locked").constData(), 0555), 0);
    setFolderTime(source + "/TRELLIS2", 1'600'000'000);
    setFolderTime(source + "/locked", 1'500'000'000);
    setFolderTime(source, 1'400'000'000);

    const QString copy = dir.filePath("dst/.Models.moving");
    std::atomic<bool> cancelled{false};
    std::int64_t counted = 0;
    ASSERT_EQ(Steps::copyTree(source, copy, [&](std::int64_t bytes) { counted += bytes; }, cancelled), std::nullopt);
    EXPECT_EQ(Steps::verify(source, copy), std::nullopt);

    struct Folder {
        const char* relative;
        mode_t mode;
        time_t mtime;
    };
    for (const Folder& folder : {Folder{"/TRELLIS2", 0750, 1'600'000'000}, Folder{"/locked", 0555, 1'500'000'000},
                                 Folder{"", statOf(source).st_mode & 07777, 1'400'000'000}}) {
        SCOPED_TRACE(folder.relative);
        const struct stat copied = statOf(copy + folder.relative);
        EXPECT_EQ(copied.st_mode & 07777, folder.mode);
        EXPECT_EQ(copied.st_mtim.tv_sec, folder.mtime);
    }
    // One file with two names stays one file, and is copied once.
    const struct stat a = statOf(copy + "/TRELLIS2/a.bin");
    const struct stat b = statOf(copy + "/TRELLIS2/b.bin");
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(counted, 7 + 1);

    ::chmod(QFile::encodeName(copy + "/locked").constData(), 0755);
    ::chmod(QFile::encodeName(source + "/locked").constData(), 0755);
}

// A folder the copy cannot reach would be missing from it, and the move deletes the
// source afterwards: the copy and the verification must both fail instead.
TEST(MoveCopyFidelity, AFolderBeyondThePathLimitFailsTheCopyAndTheSourceStays)
{
    TempDir dir;
    const QString source = dir.filePath("ws/Models");
    dir.writeFile("ws/Models/TRELLIS2/model.safetensors", "m");
    makeTooDeepTree(source + "/deep");
    const QString destination = dir.makeDir("drive");

    Steps::StagedFolders staged;
    std::atomic<bool> cancelled{false};
    const Steps::StepStatus failure =
        Steps::stage(dir.filePath("ws"), destination, false, [](std::int64_t) {}, cancelled, staged);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, Steps::Failure::Kind::fileSystem);
    EXPECT_TRUE(failure->text.contains("File name too long")) << failure->text.toStdString();
    EXPECT_TRUE(staged.copied.isEmpty());

    // Verification walks on its own and also refuses what it cannot read.
    const Steps::StepStatus verified = Steps::verify(source, destination);
    ASSERT_TRUE(verified.has_value());
    EXPECT_TRUE(verified->text.contains("File name too long")) << verified->text.toStdString();

    Steps::discardStaged(dir.filePath("ws"), destination, staged);
    EXPECT_TRUE(QFile::exists(source + "/TRELLIS2/model.safetensors"));
    EXPECT_FALSE(QFileInfo::exists(destination + "/.Models.moving"));
    removeTree(dir.filePath("ws"));
}

TEST(MoveCopyFidelity, ACopyThatRunsOutOfRoomNamesTheFullDisk)
{
    // A sparse file takes almost nothing at the source and its whole length in the copy, so
    // the room measured before the move is not enough at the destination.
    TempDir dir;
    QString whyNot;
    const auto drive = ScratchMount::mountTmpfs(dir.filePath("drive"), 1024 * 1024, &whyNot);
    if (!drive)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    dir.writeFile("ws/Engines/pack/config.json", "{}");
    QFile sparse(dir.filePath("ws/Engines/pack/lib.so"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(4 * 1024 * 1024));
    sparse.close();

    Steps::StagedFolders staged;
    std::atomic<bool> cancelled{false};
    const Steps::StepStatus failure =
        Steps::stage(dir.filePath("ws"), drive->path(), false, [](std::int64_t) {}, cancelled, staged);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, Steps::Failure::Kind::fileSystem);
    const QString message = failure->moveFailedMessage();
    EXPECT_TRUE(message.contains("No space left on device")) << message.toStdString();
    EXPECT_FALSE(message.contains("Input/output error")) << message.toStdString();
    Steps::discardStaged(dir.filePath("ws"), drive->path(), staged);
    EXPECT_EQ(QFileInfo(dir.filePath("ws/Engines/pack/lib.so")).size(), 4 * 1024 * 1024);
}

TEST(MoveCopyFidelity, AnUnreadableFolderFailsTheCopy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder; the path-limit case covers an unreadable folder there";
    TempDir dir;
    const QString source = dir.filePath("ws/HFCache");
    dir.writeFile("ws/HFCache/hub/secret/blob", "b");
    ASSERT_EQ(::chmod(QFile::encodeName(source + "/hub/secret").constData(), 0), 0);
    std::atomic<bool> cancelled{false};
    const auto failure = Steps::copyTree(source, dir.filePath("copy"), [](std::int64_t) {}, cancelled);
    ::chmod(QFile::encodeName(source + "/hub/secret").constData(), 0755);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->text.contains("Permission denied")) << failure->text.toStdString();
}

} // namespace
