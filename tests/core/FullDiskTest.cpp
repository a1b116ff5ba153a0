// Saving on a disk with no room left: a real size-limited tmpfs, filled to its last byte.

#include "core/AppSettings.h"
#include "core/AtomicFile.h"
#include "core/FileCopy.h"
#include "core/UserDefaults.h"

#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

using sculptory::core::AppSettings;
using sculptory::core::UserDefaults;
using sculptory::testing::readFile;
using sculptory::testing::ScratchMount;
using sculptory::testing::TempDir;
namespace AtomicFile = sculptory::core::AtomicFile;
namespace FileCopy = sculptory::core::FileCopy;

namespace {

// Skipping returns from the function it stands in, so this has to be a macro expanded in the test
// body; in a helper it would leave only the helper. It declares two locals, which keeps the mount
// object alive until the test ends, and it brings its own final semicolon.
#define MOUNT_OR_SKIP(name, folder, size)                                                                  \
    QString whyNot##name;                                                                                   \
    const auto name = ScratchMount::mountTmpfs(folder, size, &whyNot##name);                               \
    if (!name)                                                                                              \
        GTEST_SKIP() << "no scratch file system: " << whyNot##name.toStdString();

// Hidden files are listed too, so a temporary file with a leading dot would show up. The default
// order is by name, which lets callers compare against a fixed list.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(FullDisk, AFailedSaveKeepsTheOldFileWhole)
{
    TempDir dir;
    MOUNT_OR_SKIP(disk, dir.filePath("disk"), 256 * 1024)
    const QString path = disk->path() + "/history.json";
    const QByteArray old(20'000, 'o');
    ASSERT_TRUE(AtomicFile::write(path, old));
    // Filling comes after the first save; the other way round there would be no old file to
    // protect.
    disk->fill();

    // Larger than anything the filled disk could still take in its last blocks.
    QString error;
    EXPECT_FALSE(AtomicFile::write(path, QByteArray(64 * 1024, 'n'), &error));
    EXPECT_TRUE(error.contains("No space left")) << error.toStdString();
    EXPECT_EQ(readFile(path), old);
    // Besides the filler only the old file remains, so the failed save cleaned up whatever it had
    // begun to write.
    EXPECT_EQ(leftovers(disk->path()), (QStringList{".filler", "history.json"}));

    // Room again: the same save goes through.
    ASSERT_TRUE(QFile::remove(disk->path() + "/.filler"));
    // The old 20,000 bytes and the new 65,536 fit side by side in 262,144, so a save that writes
    // the new file before dropping the old one has room.
    EXPECT_TRUE(AtomicFile::write(path, QByteArray(64 * 1024, 'n'), &error)) << error.toStdString();
    EXPECT_EQ(readFile(path).size(), 64 * 1024);
}

TEST(FullDisk, AtomicSaveKeepsModeAndReplacesThroughALink)
{
    TempDir dir;
    const QString real = dir.writeFile("dotfiles/defaults.json", "{}");
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = dir.filePath("config/defaults.json");
    QDir().mkpath(dir.filePath("config"));
    ASSERT_TRUE(QFile::link(real, link));

    ASSERT_TRUE(AtomicFile::write(link, "{\"a\":1}"));
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // the real one outdated.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "{\"a\":1}");
    // Qt also reports flags for the current user, so the mask limits the comparison to owner,
    // group and others. A file recreated as 0644 would add the group and other read bits and fail
    // here.
    const auto kept = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    EXPECT_EQ(QFile::permissions(real) & kept, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(FullDisk, PreferencesThatCannotBeSavedAreReportedAndTheFileKept)
{
    TempDir dir;
    MOUNT_OR_SKIP(disk, dir.filePath("config"), 128 * 1024)
    const QString path = disk->path() + "/defaults.json";
    UserDefaults defaults(path);
    // This save has to succeed before the disk is filled: it is the last complete file that the
    // later checks expect to find.
    ASSERT_TRUE(defaults.setValue("modelFolderPath", QStringLiteral("/home/me/Models")));
    const QByteArray saved = readFile(path);
    disk->fill();

    AppSettings settings(defaults, "trellis2");
    // Both listeners are attached before the failing store, since a signal sent earlier would go
    // uncounted. One failed store must give exactly one report at each level.
    QSignalSpy defaultsFailures(&defaults, &UserDefaults::saveFailed);
    std::vector<sculptory::core::AppError> settingsFailures;
    QObject::connect(&settings, &AppSettings::saveFailed,
                     [&](const sculptory::core::AppError& error) { settingsFailures.push_back(error); });

    // A long value, so the whole file no longer fits in what the filler left.
    const QString longPath = "/home/me/" + QString(8000, 'x');
    EXPECT_FALSE(settings.storeModelFolderPath(longPath));
    // A fatal check, because the next line takes the first entry and an empty list has none.
    ASSERT_EQ(defaultsFailures.count(), 1);
    EXPECT_EQ(defaultsFailures.first().at(0).toString(), "modelFolderPath");
    ASSERT_EQ(settingsFailures.size(), 1u);
    const sculptory::core::AppError& error = settingsFailures.front();
    EXPECT_EQ(error.title(), "Settings not saved");
    EXPECT_TRUE(error.explanation().contains("No space left")) << error.explanation().toStdString();

    // The session keeps the new value; the disk keeps the last complete file.
    EXPECT_EQ(settings.modelFolderPath(), longPath);
    EXPECT_EQ(readFile(path), saved);
    // A second object on the same path reads the file anew, so it sees the old folder while the
    // running session already holds the long one.
    EXPECT_EQ(UserDefaults(path).stringValue("modelFolderPath"), QStringLiteral("/home/me/Models"));
}

TEST(FullDisk, ACopyCutShortByAFullDiskSaysSoAndNeverReplacesOrFollows)
{
    TempDir dir;
    // No filler is needed: the 409,600-byte source is larger than this whole 262,144-byte disk, so
    // the copy must run out of room partway.
    MOUNT_OR_SKIP(disk, dir.filePath("disk"), 256 * 1024)
    const QByteArray source = QFile::encodeName(dir.writeFile("model.glb", QByteArray(400 * 1024, 'g')));
    const QByteArray copy = QFile::encodeName(disk->path() + "/model.glb");
    // The standard library's copy calls this an input/output error.
    EXPECT_EQ(FileCopy::copyFile(source, copy, 0644), ENOSPC);

    // What is there already stays, a link included: the copy is refused, not written through.
    const QString kept = dir.writeFile("kept.txt", "kept");
    ASSERT_TRUE(QFile::link(kept, dir.filePath("link.txt")));
    const QByteArray small = QFile::encodeName(dir.writeFile("small.txt", "small"));
    // The result is an errno value, with 0 for success. An existing target gives EEXIST whether it
    // is a plain file or a link, and the file behind the link keeps its bytes.
    EXPECT_EQ(FileCopy::copyFile(small, QFile::encodeName(kept), 0644), EEXIST);
    EXPECT_EQ(FileCopy::copyFile(small, QFile::encodeName(dir.filePath("link.txt")), 0644), EEXIST);
    EXPECT_EQ(readFile(kept), QByteArray("kept"));
    // A link is refused as the source as well, although it points to a readable file.
    EXPECT_EQ(FileCopy::copyFile(QFile::encodeName(dir.filePath("link.txt")), QFile::encodeName(dir.filePath("out.txt")), 0644), ELOOP);

    // A good copy has the bytes and the mode asked for.
    EXPECT_EQ(FileCopy::copyFile(small, QFile::encodeName(dir.filePath("copy.txt")), 0600), 0);
    EXPECT_EQ(readFile(dir.filePath("copy.txt")), QByteArray("small"));
    // On Unix, Qt reports the current user's rights beside the owner's, so mode 0600 shows up as
    // four flags. The comparison is exact: any group or other bit would fail it.
    EXPECT_EQ(QFile::permissions(dir.filePath("copy.txt")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

} // namespace
