#include "core/AtomicFile.h"
#include "core/PathSafety.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

TEST(PathSafety, SingleComponents)
{
    EXPECT_TRUE(PathSafety::isSingleComponent("model.glb"));
    EXPECT_TRUE(PathSafety::isSingleComponent("backup..old"));
    for (const char* bad : {"", ".", "..", "a/b", "/abs"})
        EXPECT_FALSE(PathSafety::isSingleComponent(QString::fromUtf8(bad))) << bad;
}

TEST(PathSafety, JoinInsideRefusesEscapes)
{
    const QString root = "/w/Models/repo";
    EXPECT_EQ(PathSafety::joinInside(root, "a/b.bin"), "/w/Models/repo/a/b.bin");
    EXPECT_EQ(PathSafety::joinInside(root, "./a//b.bin"), "/w/Models/repo/a/b.bin");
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
    EXPECT_TRUE(PathSafety::isStrictlyInside(workspace.path(), workspace.filePath("Jobs/job-1/link")));
    EXPECT_FALSE(PathSafety::isStrictlyInside(workspace.path(), workspace.filePath("Jobs/job-1/link/precious.txt")));
    EXPECT_FALSE(PathSafety::isStrictlyInside(workspace.path(), workspace.path()));
    EXPECT_FALSE(PathSafety::isStrictlyInside(workspace.path(), outside.filePath("precious.txt")));
}

TEST(AtomicFile, ReplacesOnlyWithACompleteFile)
{
    TempDir dir;
    const QString path = dir.filePath("nested/history.json");
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    EXPECT_EQ(sculptory::testing::readFile(path), "second");

    QString error;
    EXPECT_FALSE(AtomicFile::write(dir.filePath("nested/history.json/inside"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(sculptory::testing::readFile(path), "second");
}

} // namespace
