// Bringing an earlier version's doubled folders (~/.local/share/Sculptory/Sculptory) up one
// level: everything arrives, nothing of either side is lost.

#include "core/DoubledFolders.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace sculptory::core;
using sculptory::testing::readFile;
using sculptory::testing::TempDir;

namespace {

// Each kind of clash is laid out on both sides, merged in one call, then checked through the
// returned outcome and through what is on disk. The inner folder is itself a child of the outer
// one, so the merge's source sits inside its target.
TEST(DoubledFolders, MovesMergesAndKeepsBothOfTwoDifferentFiles)
{
    TempDir temp;
    const QString outer = temp.makeDir("share/Sculptory");
    const QString inner = temp.makeDir("share/Sculptory/Sculptory");
    // Only in the doubled folder: a crash report folder and a file.
    temp.writeFile("share/Sculptory/Sculptory/Crash Reports/Sculptory-1.ips", "crash one");
    temp.writeFile("share/Sculptory/Sculptory/notes.txt", "inner notes");
    // In both: a folder whose files merge, the same file twice, and two different files.
    temp.writeFile("share/Sculptory/Drafts/A/primary.png", "outer draft");
    temp.writeFile("share/Sculptory/Sculptory/Drafts/B/primary.png", "inner draft");
    temp.writeFile("share/Sculptory/same.json", "{}");
    temp.writeFile("share/Sculptory/Sculptory/same.json", "{}");
    temp.writeFile("share/Sculptory/history.json", "outer history");
    temp.writeFile("share/Sculptory/Sculptory/history.json", "inner history");
    // A file where the other side has a folder of that name.
    temp.writeFile("share/Sculptory/render", "a file");
    temp.writeFile("share/Sculptory/Sculptory/render/cache.bin", "cache");

    const DoubledFolders::MergeOutcome outcome = DoubledFolders::mergeInto(inner, outer);

    EXPECT_TRUE(outcome.leftBehind.isEmpty()) << outcome.leftBehind.join(", ").toStdString();
    EXPECT_TRUE(outcome.sourceRemoved);
    EXPECT_FALSE(QFileInfo::exists(inner));
    EXPECT_EQ(readFile(outer + "/Crash Reports/Sculptory-1.ips"), "crash one");
    EXPECT_EQ(readFile(outer + "/notes.txt"), "inner notes");
    EXPECT_EQ(readFile(outer + "/Drafts/A/primary.png"), "outer draft");
    EXPECT_EQ(readFile(outer + "/Drafts/B/primary.png"), "inner draft");
    EXPECT_EQ(readFile(outer + "/same.json"), "{}");
    // Equal contents count as one file: the inner copy goes away without taking a numbered name.
    EXPECT_FALSE(QFileInfo::exists(outer + "/same (2).json"));
    EXPECT_EQ(readFile(outer + "/history.json"), "outer history");
    // The outer file keeps its name and the inner one gets its number before the extension; the
    // render folder has no extension, so there the number ends the name.
    EXPECT_EQ(readFile(outer + "/history (2).json"), "inner history");
    EXPECT_EQ(readFile(outer + "/render"), "a file");
    EXPECT_EQ(readFile(outer + "/render (2)/cache.bin"), "cache");
    // Only history.json and render had to change names; same.json and the merged Drafts folder add
    // nothing here.
    EXPECT_EQ(outcome.renamed.size(), 2);
}

// The source path is never created, so the merge must report zero moves and no removal, and leave
// the outer file as it was.
TEST(DoubledFolders, NothingToDoWithoutADoubledFolder)
{
    TempDir temp;
    const QString outer = temp.makeDir("share/Sculptory");
    temp.writeFile("share/Sculptory/history.json", "history");
    const auto outcome = DoubledFolders::mergeInto(outer + "/Sculptory", outer);
    EXPECT_EQ(outcome.moved, 0);
    EXPECT_FALSE(outcome.sourceRemoved);
    EXPECT_EQ(readFile(outer + "/history.json"), "history");
}

TEST(DoubledFolders, StandardFoldersOfThisUserMoveUpOneLevel)
{
    TempDir temp;
    // An unset variable comes back as a null array, one set to nothing as an empty array that is
    // not null; the restore at the end relies on that difference.
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CACHE_HOME"), qgetenv("XDG_CONFIG_HOME")};
    // QStandardPaths reads these variables on Linux when asked for a location, so they must point
    // into the temporary folder before the merge runs, or it would work on the real user's
    // folders.
    qputenv("XDG_DATA_HOME", temp.makeDir("data").toUtf8());
    qputenv("XDG_CACHE_HOME", temp.makeDir("cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", temp.makeDir("config").toUtf8());
    temp.writeFile("data/Sculptory/Sculptory/Crash Reports/Sculptory-2.ips", "report");
    temp.writeFile("cache/Sculptory/Sculptory/render/sky.bin", "sky");

    DoubledFolders::mergeStandardFolders("Sculptory");

    EXPECT_EQ(readFile(temp.filePath("data/Sculptory/Crash Reports/Sculptory-2.ips")), "report");
    EXPECT_EQ(readFile(temp.filePath("cache/Sculptory/render/sky.bin")), "sky");
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("data/Sculptory/Sculptory")));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("cache/Sculptory/Sculptory")));
    // Nothing was doubled under config, and the merge must not create a folder there.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("config/Sculptory")));
    const char* names[] = {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

} // namespace
