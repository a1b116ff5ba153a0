#include "core/ExistingFolder.h"
#include "core/WorkspaceConfig.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace sculptory::core;
using sculptory::testing::TempDir;

namespace {

TEST(ExistingFolder, AnswersOnlyForAnAbsoluteFolderThatExists)
{
    const TempDir dir;
    const QString folder = dir.makeDir("Workspace/Temp");
    dir.writeFile("Workspace/file.txt", "x");
    ASSERT_TRUE(QFile::link(folder, dir.filePath("linked")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    dir.makeDir("relative-name");

    // The working folder holds a folder of the relative name: a relative path must not find it.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const struct {
        const char* label;
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        {"empty", QString(), std::nullopt},
        {"missing", dir.filePath("Workspace/Logs"), std::nullopt},
        {"dangling link", dir.filePath("dangling"), std::nullopt},
        {"a file", dir.filePath("Workspace/file.txt"), std::nullopt},
        {"relative", QStringLiteral("relative-name"), std::nullopt},
        {"dot", QStringLiteral("."), std::nullopt},
        {"folder", folder, folder},
        {"uncleaned folder", dir.filePath("Workspace") + "/./Temp/", folder},
        {"link to a folder", dir.filePath("linked"), folder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExistingFolder::canonical(c.path), c.expected) << c.label;
        EXPECT_EQ(ExistingFolder::canonical(std::optional<QString>(c.path)), c.expected) << c.label;
    }
    EXPECT_EQ(ExistingFolder::canonical(std::optional<QString>()), std::nullopt);
    QDir::setCurrent(previous);
}

// Background work that finishes after its folder went must not make that folder again:
// only the one level asked for is made, inside a parent that is still there.
TEST(ExistingFolder, MakesASubfolderOnlyInsideAParentThatIsStillThere)
{
    const TempDir dir;
    const QString data = dir.makeDir("Data");
    const QString kept = dir.writeFile("Data/Kept/file.txt", "x");
    dir.writeFile("Data/plain-file", "x");
    ASSERT_TRUE(QFile::link(data, dir.filePath("linked")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const struct {
        const char* label;
        QString parent;
        QString name;
        std::optional<QString> expected;
    } cases[] = {
        {"made", data, "Thumbnails", dir.filePath("Data/Thumbnails")},
        {"already there", data, "Kept", dir.filePath("Data/Kept")},
        {"through a link", dir.filePath("linked"), "Linked", dir.filePath("Data/Linked")},
        {"parent removed", dir.filePath("Removed/Data"), "Thumbnails", std::nullopt},
        {"empty parent", QString(), "Thumbnails", std::nullopt},
        {"relative parent", QStringLiteral("Data"), "Relative", std::nullopt},
        {"more than one level", data, "Deeper/Still", std::nullopt},
        {"up a level", data, "..", std::nullopt},
        {"a file in the way", data, "plain-file", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExistingFolder::subfolder(c.parent, c.name), c.expected) << c.label;
    QDir::setCurrent(previous);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Removed")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Data/Relative")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Data/Deeper")));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

// The lexical form of a path names no folder for an empty path either: the busy-path check,
// the workspace policy and the engine mover would otherwise take the working folder for it.
TEST(ExistingFolder, AnEmptyPathStandardisesToNoFolder)
{
    const TempDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(WorkspaceConfig::standardizedPath(QString()), QString());
    EXPECT_EQ(WorkspaceConfig::standardizedPath(QStringLiteral("a/../b/")), dir.filePath("b"));
    EXPECT_EQ(WorkspaceConfig::standardizedPath(QStringLiteral("/x//y/.")), QStringLiteral("/x/y"));
    QDir::setCurrent(previous);
}

} // namespace
