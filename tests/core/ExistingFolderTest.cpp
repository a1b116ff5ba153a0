#include "core/ExistingFolder.h"
#include "core/WorkspaceConfig.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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
