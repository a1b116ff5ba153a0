/*
 * Checks the path rules that keep file work inside a given root, and the file writes that leave
 * either the old content or the complete new one. The path tests go from rules on the text alone
 * (one name, joining) to rules that depend on the disk, where a symbolic link can lead out of the
 * root. Those disk tests build temporary folders and plant their links before asking. The write
 * tests read the file back to show what a later or failed write left there.
 */
#include "core/AtomicFile.h"
#include "core/PathSafety.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

TEST(PathSafety, SingleComponents)
{
    EXPECT_TRUE(PathSafety::isSingleComponent("model.glb"));
    EXPECT_TRUE(PathSafety::isSingleComponent("backup..old"));
    // Two dots are refused only as the whole name: "backup..old" passes above, ".." does not.
    for (const char* bad : {"", ".", "..", "a/b", "/abs"})
        EXPECT_FALSE(PathSafety::isSingleComponent(QString::fromUtf8(bad))) << bad;
}

TEST(PathSafety, JoinInsideRefusesEscapes)
{
    const QString root = "/w/Models/repo";
    EXPECT_EQ(PathSafety::joinInside(root, "a/b.bin"), "/w/Models/repo/a/b.bin");
    EXPECT_EQ(PathSafety::joinInside(root, "./a//b.bin"), "/w/Models/repo/a/b.bin");
    // "a/../../x" steps into a, back to the root and then above it. "a/..", "." and "./" never
    // leave the root but come down to the root itself, which is not a place inside it, so they
    // give nothing too.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", ".", "./"})
        EXPECT_EQ(PathSafety::joinInside(root, QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(PathSafety, StrictlyInsideResolvesLinkedFolders)
{
    TempDir workspace;
    TempDir outside;
    workspace.writeFile("Jobs/job-1/model.glb", "x");
    outside.writeFile("precious.txt", "keep");
    ASSERT_TRUE(QFile::link(outside.path(), workspace.filePath("Jobs/job-1/link")));

    EXPECT_TRUE(PathSafety::isStrictlyInside(workspace.path(), workspace.filePath("Jobs/job-1")));
    // The link itself counts as inside, since its own name lies in the job folder. One step
    // further, on the next line, the link is a parent folder and is followed to the other
    // temporary folder, so the answer turns to false.
    EXPECT_TRUE(PathSafety::isStrictlyInside(workspace.path(), workspace.filePath("Jobs/job-1/link")));
    EXPECT_FALSE(PathSafety::isStrictlyInside(workspace.path(), workspace.filePath("Jobs/job-1/link/precious.txt")));
    EXPECT_FALSE(PathSafety::isStrictlyInside(workspace.path(), workspace.path()));
    EXPECT_FALSE(PathSafety::isStrictlyInside(workspace.path(), outside.filePath("precious.txt")));
}

TEST(PathSafety, ResolvesInsideBeforeTheFoldersExist)
{
    TempDir dir;
    dir.writeFile("outside/secret", "keep");
    dir.makeDir("root/sub");
    const QString root = dir.filePath("root");
    // Three kinds of link: "linked" leads out of the root, "inner" leads to another folder within
    // it, and "dangling" points at a folder that was not made.
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), root + "/linked"));
    ASSERT_TRUE(QFile::link(root + "/sub", root + "/inner"));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), root + "/dangling"));

    EXPECT_TRUE(PathSafety::resolvesInside(root, root + "/sub/new/deeper/file.bin"));
    EXPECT_TRUE(PathSafety::resolvesInside(root, root + "/inner/new/file.bin"));
    EXPECT_TRUE(PathSafety::resolvesInside(root, root + "/linked")) << "the last component is not followed";
    // Even the root may be missing; the rest of the path is still judged against it.
    EXPECT_TRUE(PathSafety::resolvesInside(dir.filePath("not yet"), dir.filePath("not yet/a/b.bin")));
    EXPECT_FALSE(PathSafety::resolvesInside(root, root + "/linked/new/deeper/file.bin"));
    EXPECT_FALSE(PathSafety::resolvesInside(root, root + "/linked/secret"));
    // Nothing exists behind this link, yet it must not pass as a folder still to be made: its
    // target would lie beside the root, not in it.
    EXPECT_FALSE(PathSafety::resolvesInside(root, root + "/dangling/file.bin"));
    EXPECT_FALSE(PathSafety::resolvesInside(root, root));
    EXPECT_FALSE(PathSafety::resolvesInside(root, dir.filePath("outside/x")));
}

TEST(PathSafety, FoldersAreMadeLevelByLevelWithoutFollowingLinks)
{
    TempDir dir;
    dir.writeFile("outside/keep", "keep");
    dir.makeDir("root/sub");
    dir.writeFile("root/plain", "file");
    const QString root = dir.filePath("root");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), root + "/sub/late"));

    // The result is an errno value, 0 for success. The link is met halfway down and is refused
    // rather than entered; the listing below proves that no "deeper" folder appeared on its far
    // side.
    EXPECT_EQ(PathSafety::makeFoldersInside(root, "sub/late/deeper"), ELOOP);
    EXPECT_EQ(PathSafety::makeFoldersInside(root, "plain/deeper"), ENOTDIR);
    EXPECT_EQ(QDir(dir.filePath("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"keep"}));

    EXPECT_EQ(PathSafety::makeFoldersInside(root, "./sub/fresh//deeper"), 0);
    EXPECT_TRUE(QFileInfo(root + "/sub/fresh/deeper").isDir());
    EXPECT_EQ(PathSafety::makeFoldersInside(root, "sub/fresh/deeper"), 0) << "folders already there are walked";
    // An empty path names the root itself, so there is nothing to make and that is a success.
    EXPECT_EQ(PathSafety::makeFoldersInside(root, ""), 0);
    // Refused for its ".." alone, although "a/../b" would end inside the root.
    EXPECT_EQ(PathSafety::makeFoldersInside(root, "a/../b"), EINVAL);
    // Only folders below the root are made. A missing root is an error, not something to create.
    EXPECT_EQ(PathSafety::makeFoldersInside(dir.filePath("missing"), "a"), ENOENT);
}

TEST(AtomicFile, ReplacesOnlyWithACompleteFile)
{
    TempDir dir;
    const QString path = dir.filePath("nested/history.json");
    // The "nested" folder does not exist yet, so this first write has to make it.
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    EXPECT_EQ(sculptory::testing::readFile(path), "second");

    QString error;
    // Here history.json, a plain file, would have to be a folder, so the write cannot succeed. The
    // error text must be filled and the file must still read "second".
    EXPECT_FALSE(AtomicFile::write(dir.filePath("nested/history.json/inside"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(sculptory::testing::readFile(path), "second");
}

// Work that ends after its folder was removed writes nothing, and the folder stays gone.
TEST(AtomicFile, IntoAnExistingFolderNeverMakesTheFolder)
{
    TempDir dir;
    const QString library = dir.makeDir("Library");
    ASSERT_TRUE(AtomicFile::writeIntoExistingFolder(library + "/a.png", "first"));
    ASSERT_TRUE(AtomicFile::writeIntoExistingFolder(library + "/a.png", "second"));
    EXPECT_EQ(sculptory::testing::readFile(library + "/a.png"), "second");

    ASSERT_TRUE(QDir(library).removeRecursively());
    // The second path lacks two levels, its own folder and the library above it, and neither may
    // come back.
    for (const QString& path : {library + "/a.png", library + "/Thumbnails/a.png"}) {
        QString error;
        EXPECT_FALSE(AtomicFile::writeIntoExistingFolder(path, "late", &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(library));
}

} // namespace
