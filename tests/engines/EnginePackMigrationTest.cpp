/*
 * Checks the move of a pack from the legacy data folder into the workspace's Engines folder. Each
 * test prepares both sides on disk, runs the move to its end through the migrate helper, and then
 * looks at which folders exist and which one the installer uses. The cases cover nothing to move,
 * a plain move, a blocked target and a move between two volumes. In each of them a usable pack
 * that was there before must still be found afterwards, in one place or the other.
 */
#include "engines/EngineInstaller.h"

#include "engines/EnginePackTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace support = sculptory::testing;
using namespace sculptory::engines;

namespace {

// Makes the asynchronous move look synchronous: qWaitFor keeps the event loop running until the
// callback has set the flag, for at most 30 seconds. On a timeout it throws, which GoogleTest
// reports as a failure, so a test does not go on to inspect folders that are still being moved.
void migrate(EngineInstaller& installer)
{
    bool done = false;
    installer.migrateLegacyPackToWorkspace([&] { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        throw std::runtime_error("move did not finish");
}

// Only data and workspace are created here; legacy and moved are just paths, so each test decides
// which side holds a pack. The members are initialised in this order, and the later ones use the
// earlier ones.
class EnginePackMigration : public ::testing::Test {
protected:
    support::TempDir temp;
    QString dataHome = temp.makeDir("data");
    support::ScopedDataHome scopedHome{dataHome};
    QString workspace = temp.makeDir("workspace");
    QString legacy = dataHome + "/Sculptory/engine";
    QString moved = workspace + "/Engines/engine";
};

} // namespace

TEST_F(EnginePackMigration, LeavesThingsAloneWhenThereIsNothingToMove)
{
    // No workspace yet.
    support::makeInstalledPack(legacy, "3.11");
    // This object is built before the workspace file is written and used again at the end of the
    // test, where it must notice the workspace that has appeared since.
    EngineInstaller installer("engine", std::nullopt);
    migrate(installer);
    EXPECT_TRUE(QFileInfo::exists(legacy + "/3.11/bin/python3.11"));

    // A legacy folder without a Python.
    support::writeWorkspaceFile(dataHome + "/Sculptory", workspace);
    EngineInstaller other("engine-sf3d", std::nullopt);
    temp.writeFile("data/Sculptory/engine-sf3d/3.11/readme.txt", "no python here");
    migrate(other);
    // Without a Python there is no pack to move, and the move must not even leave an empty Engines
    // folder behind.
    EXPECT_FALSE(QFileInfo::exists(workspace + "/Engines"));

    // Both hold a Python: the workspace copy wins and the legacy one stays on disk.
    support::makeInstalledPack(moved, "3.11");
    migrate(installer);
    EXPECT_TRUE(QFileInfo::exists(legacy + "/3.11/bin/python3.11"));
    EXPECT_EQ(installer.enginesDirectory(), moved);
}

TEST_F(EnginePackMigration, MovesTheWholePackFolder)
{
    support::makeInstalledPack(legacy, "3.11");
    support::makeInstalledPack(legacy, "3.11-u2026.11.12");
    temp.writeFile("data/Sculptory/engine/.staging/leftover", "x");
    support::writeWorkspaceFile(dataHome + "/Sculptory", workspace);
    EngineInstaller installer("engine", std::nullopt);
    ASSERT_EQ(installer.enginesDirectory(), legacy);
    // Listed now because the legacy folder is gone after the move, and the result is compared with
    // this.
    const QStringList before = support::treeListing(legacy);

    migrate(installer);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(support::treeListing(moved), before);
    EXPECT_EQ(installer.enginesDirectory(), moved);
    EXPECT_EQ(installer.installedVersion(), "3.11-u2026.11.12");
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11-u2026.11.12"));
}

TEST_F(EnginePackMigration, LeftoversInTheWayAreClearedForTheNextStart)
{
    support::makeInstalledPack(legacy, "3.11");
    // The target folder exists but holds only a partial download and no Python, so it is in the
    // way without being a pack.
    temp.writeFile("workspace/Engines/engine/.staging/engine-3.11.tar.gz", "partial");
    support::writeWorkspaceFile(dataHome + "/Sculptory", workspace);
    EngineInstaller installer("engine", std::nullopt);

    // The first run only clears the leftover. The pack stays in the legacy folder and remains
    // ready for use, and it takes a second run to move it.
    migrate(installer);
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_TRUE(QFileInfo::exists(legacy + "/3.11/bin/python3.11"));
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11"));

    migrate(installer);
    EXPECT_TRUE(QFileInfo::exists(moved + "/3.11/bin/python3.11"));
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

namespace {

// A data folder on another volume than the temporary folder, when this machine has one.
std::optional<QString> otherVolumeRoot(const QString& than)
{
    // Two paths are on the same volume when their device numbers are equal. If either path cannot
    // be examined there is no second volume to offer, and the caller skips its test.
    struct stat a {}, b {};
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return std::nullopt;
    return QStringLiteral("/dev/shm");
}

} // namespace

TEST(EnginePackMigrationAcrossVolumes, CopiesThenRemovesOnlyWhatItOwns)
{
    support::TempDir temp;
    const std::optional<QString> otherVolume = otherVolumeRoot(temp.path());
    if (!otherVolume)
        GTEST_SKIP() << "no second volume";
    // The data home lies on the other volume while the workspace stays in the temporary folder. A
    // rename cannot cross file systems, so the pack has to be copied and then deleted.
    QTemporaryDir dataHome(*otherVolume + "/sculptory-test-XXXXXX");
    ASSERT_TRUE(dataHome.isValid());
    support::ScopedDataHome scopedHome(dataHome.path());
    // A long workspace path, so that a deep file of the pack fits below the legacy folder
    // but not below its copy: the copy fails part-way.
    const QString workspace = temp.makeDir(QString(200, u'w'));
    support::writeWorkspaceFile(dataHome.path() + "/Sculptory", workspace);
    const QString legacy = dataHome.path() + "/Sculptory/engine";
    const QString engines = workspace + "/Engines";

    support::makeInstalledPack(legacy, "3.11");
    QString deep = legacy + "/3.11/lib";
    // Each pass adds 101 characters, so the path ends up between 3900 and 4000 characters long,
    // below the 4096 that Linux allows for one path. Names of 100 characters also stay below the
    // usual limit of 255 for a single name.
    while (deep.size() < 3900)
        deep += "/" + QString(100, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    EngineInstaller installer("engine", std::nullopt);
    migrate(installer);
    // Only its own partial copy went; the legacy pack is whole and still in use.
    EXPECT_EQ(QDir(engines).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(QFileInfo::exists(deep));
    EXPECT_TRUE(QFileInfo::exists(legacy + "/3.11/bin/python3.11"));
    EXPECT_EQ(installer.enginesDirectory(), legacy);

    // Without the deep folder the copy completes, moves into place, and the legacy folder goes.
    ASSERT_TRUE(QDir(legacy + "/3.11/lib/" + QString(100, u'd')).removeRecursively());
    // Taken after the deep folder has been removed, so that it lists exactly what the second run
    // has to copy.
    const QStringList before = support::treeListing(legacy);
    migrate(installer);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    // The finished pack must be the only entry, hidden ones included, so no partial copy may stay
    // beside it.
    EXPECT_EQ(QDir(engines).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"engine"});
    EXPECT_EQ(support::treeListing(engines + "/engine"), before);
    // A copy that lost the execute permission would leave a pack whose Python cannot be started.
    EXPECT_TRUE(QFileInfo(engines + "/engine/3.11/bin/python3.11").isExecutable());
    EXPECT_EQ(installer.enginesDirectory(), engines + "/engine");
}
