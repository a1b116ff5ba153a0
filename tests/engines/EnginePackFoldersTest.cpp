/*
 * Checks which folder an engine pack is used from and which Python inside it is the newest. Each
 * test lays out folders in a temporary data home, sometimes with a workspace file beside them, and
 * then asks EngineInstaller for the result. The answer depends on two things on disk: whether the
 * configured workspace can be reached, and which of the two possible folders holds a pack. The
 * last test reads the same facts through an installer object's state.
 */
#include "engines/EngineInstaller.h"

#include "engines/EnginePackTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace support = sculptory::testing;
namespace core = sculptory::core;
using namespace sculptory::engines;
using support::makeInstalledPack;

namespace {

// The order of the members matters, since they are initialised from top to bottom: the data folder
// is made inside temp, and scopedHome then takes its path. They are destroyed in reverse, so the
// data home override ends before the folder is removed.
class EnginePackFolders : public ::testing::Test {
protected:
    support::TempDir temp;
    QString dataHome = temp.makeDir("data");
    support::ScopedDataHome scopedHome{dataHome};

    QString legacyFolder(const QString& pack) const { return dataHome + "/Sculptory/" + pack; }
};

} // namespace

TEST_F(EnginePackFolders, NewestPythonRanksVersionFoldersNumerically)
{
    // As text "3.11" sorts before "3.9", so a plain string comparison would pick the wrong
    // interpreter here.
    const QString pack = temp.makeDir("pack");
    makeInstalledPack(pack, "3.9");
    const QString python311 = makeInstalledPack(pack, "3.11");
    EXPECT_EQ(EngineInstaller::newestPackPython(pack), python311);

    const QString tex = makeInstalledPack(pack, "3.11-tex");
    EXPECT_EQ(EngineInstaller::newestPackPython(pack), tex);

    // An updated folder ranks above the folder it came from, and a later update above it.
    makeInstalledPack(pack, "3.11-u2026.09.14");
    const QString later = makeInstalledPack(pack, "3.11-u2026.11.12");
    temp.makeDir("pack/3.99"); // no interpreter inside: skipped
    EXPECT_EQ(EngineInstaller::newestPackPython(pack), later);

    // Bookkeeping folders never count, however they rank.
    makeInstalledPack(pack, ".update-9999.1");
    makeInstalledPack(pack, ".staging-9999");
    EXPECT_EQ(EngineInstaller::newestPackPython(pack), later);

    // A folder that does not exist and one without versions both give no value.
    EXPECT_FALSE(EngineInstaller::newestPackPython(temp.filePath("missing")));
    EXPECT_FALSE(EngineInstaller::newestPackPython(temp.makeDir("empty")));
}

TEST_F(EnginePackFolders, WithoutAReachableWorkspaceEveryPackIsLegacy)
{
    EXPECT_FALSE(EngineInstaller::workspaceEnginesRoot());
    EXPECT_EQ(EngineInstaller::enginesDirectory("engine"), legacyFolder("engine"));

    // A configured workspace on a drive that is not connected.
    support::writeWorkspaceFile(dataHome + "/Sculptory", temp.filePath("unplugged/Sculptory"));
    EXPECT_FALSE(EngineInstaller::workspaceEnginesRoot());
    EXPECT_EQ(EngineInstaller::enginesDirectory("engine"), legacyFolder("engine"));

    // An undecodable configuration file.
    temp.writeFile("data/Sculptory/external-workspace.json", "{\"workspacePath\": 3}");
    EXPECT_FALSE(EngineInstaller::workspaceEnginesRoot());
}

TEST_F(EnginePackFolders, WorkspacePackWinsOverLegacyPack)
{
    const QString workspace = temp.makeDir("workspace");
    support::writeWorkspaceFile(dataHome + "/Sculptory", workspace);
    const QString enginesRoot = workspace + "/Engines";
    // The test has not created the Engines folder, so the root is reported from the workspace
    // alone. The expectations below build on this path, hence the assert.
    ASSERT_EQ(EngineInstaller::workspaceEnginesRoot(), enginesRoot);

    // Nothing installed anywhere: a new install goes to the workspace.
    EXPECT_EQ(EngineInstaller::enginesDirectory("engine"), enginesRoot + "/engine");

    // Only the legacy folder has a pack: it stays in use until it has moved.
    makeInstalledPack(legacyFolder("engine"), "3.11");
    EXPECT_EQ(EngineInstaller::enginesDirectory("engine"), legacyFolder("engine"));

    makeInstalledPack(enginesRoot + "/engine", "3.11");
    EXPECT_EQ(EngineInstaller::enginesDirectory("engine"), enginesRoot + "/engine");
}

TEST_F(EnginePackFolders, EngineRootPathHoldsTheEnginesFolder)
{
    const QString workspace = temp.makeDir("workspace");
    const QString engineRoot = temp.makeDir("engine-root");
    support::writeWorkspaceFile(dataHome + "/Sculptory", workspace, engineRoot);
    // With an engine root configured, the Engines folder is looked for there and not in the
    // workspace, although both exist.
    EXPECT_EQ(EngineInstaller::workspaceEnginesRoot(), engineRoot + "/Engines");

    // The workspace is still there, but a configured engine root that is missing does not fall
    // back to it.
    support::writeWorkspaceFile(dataHome + "/Sculptory", workspace, temp.filePath("gone"));
    EXPECT_FALSE(EngineInstaller::workspaceEnginesRoot());
}

TEST_F(EnginePackFolders, InstallerStateFollowsTheDisk)
{
    EngineInstaller none("engine-sf3d", std::nullopt);
    EXPECT_EQ(none.state(), EnginePackState::notInstalled());
    EXPECT_FALSE(none.isInstalled());
    EXPECT_FALSE(none.installedVersion());
    // No workspace is configured, so staging is placed inside the legacy pack folder.
    EXPECT_EQ(none.stagingDirectory(), legacyFolder("engine-sf3d") + "/.staging");

    makeInstalledPack(legacyFolder("engine-triposg"), "3.11");
    makeInstalledPack(legacyFolder("engine-triposg"), "3.11-tex");
    // Built after the packs are on disk, so that its first state already shows them. The version
    // reported is the name of the newest version folder, here "3.11-tex" over "3.11".
    EngineInstaller installed("engine-triposg", std::nullopt);
    EXPECT_EQ(installed.state(), EnginePackState::ready("3.11-tex"));
    EXPECT_EQ(installed.installedVersion(), "3.11-tex");
    EXPECT_TRUE(installed.isInstalled());
}
