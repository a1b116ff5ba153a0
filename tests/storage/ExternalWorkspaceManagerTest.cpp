/*
 * Drives an ExternalWorkspaceManager against a temporary folder tree that plays the part of a
 * machine, and checks both what it answers and what it leaves on disk. The fixture supplies the
 * path policy, the defaults file and a configuration folder; a test builds a manager, usually
 * adopts a folder, then compares config(), the mount flags and the saved JSON with expected
 * values. A second manager built on the same fixture acts as the next launch, because the two
 * share only those files. Mount changes are fed in by hand, so a test has to refresh after moving
 * a folder. The last test covers the mount table parser alone.
 */
#include "storage/ExternalWorkspaceManager.h"
#include "storage/MountTable.h"
#include "storage/VolumeQueries.h"

#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace sculptory;
using sculptory::storage::ExternalWorkspaceManager;
using sculptory::testing::TempDir;
using sculptory::testing::readFile;
using sculptory::storage::WorkspaceVolumeGuard::identityToRecord;

namespace {

// The layout an adoption saves: the folders, and the file systems they were set up on.
core::WorkspaceConfig adopted(const QString& workspace, const std::optional<QString>& engineRoot = std::nullopt)
{
    // The identities are read from the file system at the moment of this call, so the expected
    // value is built after the folders exist, at the point of comparison.
    core::WorkspaceConfig layout(workspace);
    if (engineRoot) {
        layout = layout.withEngineRoot(*engineRoot);
        layout.engineRootVolumeIdentity = identityToRecord(*engineRoot);
    }
    layout.volumeIdentity = identityToRecord(workspace);
    return layout;
}

// A machine in a temporary folder: a home, one mount root holding the external drive
// "Studio", the application's data folder and a defaults file.
class WorkspaceManagerTest : public ::testing::Test {
protected:
    // Relies on root being declared before defaults: members are initialised in declaration order,
    // and the defaults path is taken from root.
    WorkspaceManagerTest() : defaults(root.filePath("defaults.json"))
    {
        root.makeDir("home/me");
        root.makeDir("media/me/Studio");
    }

    core::WorkspacePathPolicy policy() const
    {
        core::WorkspacePathPolicy::Environment environment;
        environment.homePath = root.filePath("home/me");
        environment.mountRoots = {root.filePath("media/me")};
        const QString studio = root.filePath("media/me/Studio");
        // The folder name is captured by value because the policy keeps this function after the
        // local variable is gone. Only Studio gets a definite answer, "not internal"; any other
        // volume gets nullopt, meaning unknown.
        environment.volumeIsInternal = [studio](const QString& volume) -> std::optional<bool> {
            if (volume == studio)
                return false;
            return std::nullopt;
        };
        return core::WorkspacePathPolicy(environment);
    }

    // Each call gives a fresh manager over the same configuration folder and defaults, so calling
    // it twice in one test shows what survives a restart. The options hold a pointer to the
    // fixture's defaults, so a manager must not outlive the fixture.
    std::unique_ptr<ExternalWorkspaceManager> makeManager()
    {
        ExternalWorkspaceManager::Options options;
        options.defaults = &defaults;
        options.pathPolicy = policy();
        // Without a watcher the mount state changes only when a test asks for it, which keeps the
        // signal counts below exact.
        options.watchMounts = false;
        // The drive here is a plain folder standing in for a mounted one.
        options.isMountPoint = [](const QString&) { return true; };
        return std::make_unique<ExternalWorkspaceManager>(configDir(), options);
    }

    QString configDir() const { return root.filePath("data/Sculptory"); }
    QString configFile() const { return root.filePath("data/Sculptory/external-workspace.json"); }

    // Declared first so that it is also destroyed last, after the defaults whose file lies inside
    // it.
    TempDir root;
    core::UserDefaults defaults;
};

TEST_F(WorkspaceManagerTest, StartsUnconfiguredWithoutOrWithBrokenFile)
{
    EXPECT_EQ(makeManager()->config(), std::nullopt);
    root.writeFile("data/Sculptory/external-workspace.json", "{ not json");
    const auto manager = makeManager();
    EXPECT_EQ(manager->config(), std::nullopt);
    EXPECT_FALSE(manager->isVolumeMounted());
    // A file that can't be parsed counts as no configuration, but reading it must not overwrite or
    // delete it.
    EXPECT_EQ(readFile(configFile()), "{ not json");
}

TEST_F(WorkspaceManagerTest, AdoptsAFolderOnAnExternalDrive)
{
    const auto manager = makeManager();
    // The spy has to be attached before the adoption, or the one signal counted below would be
    // missed.
    QSignalSpy configChanged(manager.get(), &ExternalWorkspaceManager::configChanged);
    const QString workspace = root.filePath("media/me/Studio/Sculptory");

    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());

    for (const QString& subfolder : ExternalWorkspaceManager::subfolders())
        EXPECT_TRUE(QFileInfo(workspace + "/" + subfolder).isDir()) << subfolder.toStdString();
    // The trial file that tests for write access must not stay behind in the workspace.
    EXPECT_FALSE(QFile::exists(workspace + "/Temp/.sculptory-write-probe"));
    EXPECT_EQ(manager->config(), adopted(workspace));
    EXPECT_TRUE(manager->isExternalVolume());
    EXPECT_EQ(defaults.boolValue("workspaceIsExternal"), true);
    EXPECT_TRUE(manager->isVolumeMounted());
    EXPECT_EQ(configChanged.count(), 1);

    // Sorted keys, indented, slashes escaped; read back by the next launch.
    const QByteArray file = readFile(configFile());
    // hfCachePath comes first only if the keys are sorted, and the line break with two spaces
    // fixes the indentation.
    EXPECT_TRUE(file.startsWith("{\n  \"hfCachePath\": "));
    // In the file each slash is preceded by one backslash; the doubled backslash here is C++
    // escaping.
    EXPECT_TRUE(file.contains("\\/Studio\\/Sculptory"));
    const auto json = nlohmann::json::parse(file.toStdString());
    EXPECT_EQ(core::WorkspaceConfig::fromJson(json), adopted(workspace));
    // A new manager has nothing in memory, so this equality proves the choice came back from disk,
    // volume identity included.
    EXPECT_EQ(makeManager()->config(), adopted(workspace));
}

TEST_F(WorkspaceManagerTest, RefusesFoldersThePolicyRejects)
{
    const auto manager = makeManager();
    struct Case {
        QString folder;
        QString explanation;
    };
    // The drive itself is refused although a folder directly below it is accepted in the test
    // above.
    const QString drive = root.filePath("media/me/Studio");
    const Case cases[] = {
        {drive, "That is the root of the whole drive. Sculptory uses a dedicated folder on it instead (e.g. " + drive
                    + "/Sculptory) so nothing else on the drive is ever touched."},
        {root.filePath("home/me"),
         QStringLiteral("\u201C") + root.filePath("home/me") + QStringLiteral("\u201D is far too broad to use as a workspace.")},
        {"/opt", "The workspace must be a dedicated folder, not a top-level location."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const core::Status status = manager->adoptWorkspace(c.folder);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().title(), QStringLiteral("That folder can\u2019t be used as a workspace"));
        EXPECT_EQ(status.error().explanation(), c.explanation);
    }
    // A refusal has to come before any side effect: no configuration in memory, no file, and no
    // subfolders created on the drive.
    EXPECT_EQ(manager->config(), std::nullopt);
    EXPECT_FALSE(QFile::exists(configFile()));
    EXPECT_FALSE(QFile::exists(drive + "/Jobs"));
}

TEST_F(WorkspaceManagerTest, NotWritableFolderAndUnsavableChoiceLeaveTheStateAlone)
{
    const auto manager = makeManager();
    const QString first = root.filePath("work/first");
    ASSERT_TRUE(manager->adoptWorkspace(first).ok());

    // A file where the "Jobs" folder should go.
    root.writeFile("work/blocked/Jobs", "x");
    // Jobs is a regular file here, so the subfolder can't be made. The failure must leave the
    // earlier workspace as the current one.
    const core::Status blocked = manager->adoptWorkspace(root.filePath("work/blocked"));
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().title(), "Workspace is not writable");
    EXPECT_EQ(manager->config(), adopted(first));

    // The configuration file's place is taken by a folder: the new choice could not be kept.
    QFile::remove(configFile());
    // The saved file had to be removed first, since a folder can't be created under a name that is
    // taken. With a folder there, writing the configuration fails even though the second workspace
    // folder itself is usable.
    root.makeDir("data/Sculptory/external-workspace.json");
    const core::Status unsaved = manager->adoptWorkspace(root.filePath("work/second"));
    ASSERT_FALSE(unsaved.ok());
    EXPECT_EQ(unsaved.error().title(), QStringLiteral("Couldn\u2019t save the workspace choice"));
    // The choice in memory changes only if it could also be saved; otherwise this session and the
    // next launch would disagree.
    EXPECT_EQ(manager->config(), adopted(first));
}

TEST_F(WorkspaceManagerTest, KeepsASeparateEngineRootAcrossAdoption)
{
    const auto manager = makeManager();
    ASSERT_TRUE(manager->adoptWorkspace(root.filePath("work/one")).ok());
    ASSERT_TRUE(manager->setEngineRoot(root.filePath("fast/Sculptory Engines")).ok());
    ASSERT_TRUE(manager->adoptWorkspace(root.filePath("work/two")).ok());
    // Adopting a second workspace replaces the workspace path and its identity but keeps the
    // engine root chosen in between.
    EXPECT_EQ(manager->config(), adopted(root.filePath("work/two"), root.filePath("fast/Sculptory Engines")));

    // An engine root equal to the old workspace folder is not carried over.
    ASSERT_TRUE(manager->setEngineRoot(root.filePath("work/two")).ok());
    // Resets to a plain layout without an engine root, so that the next lines can set the odd
    // value directly.
    manager->setConfig(core::WorkspaceConfig(root.filePath("work/two")));
    auto odd = *manager->config();
    // Written straight into the field, so the engine root is stored as a separate one although it
    // names the workspace folder itself. Carrying it over would leave the engines tied to work/two
    // after the move to work/three.
    odd.engineRootPath = odd.workspacePath;
    manager->setConfig(odd);
    ASSERT_TRUE(manager->adoptWorkspace(root.filePath("work/three")).ok());
    EXPECT_EQ(manager->config(), adopted(root.filePath("work/three")));
}

TEST_F(WorkspaceManagerTest, FollowsTheFolderGoingAwayAndComingBack)
{
    const QString workspace = root.filePath("media/me/Studio/Sculptory");
    {
        // The inner scope destroys the first manager before the folder moves, so the later one
        // learns of the workspace from the saved file alone.
        const auto first = makeManager();
        ASSERT_TRUE(first->adoptWorkspace(workspace).ok());
    }
    const QString unplugged = root.filePath("media/me/Studio/Away");
    // Renaming the workspace stands in for unplugging the drive. Studio stays in place and
    // isMountPoint answers true throughout, so the mounted flag here depends on the workspace
    // folder being present.
    ASSERT_TRUE(QDir().rename(workspace, unplugged));
    const auto manager = makeManager();
    // A missing folder makes the workspace unavailable, not forgotten: the configuration is kept
    // so the drive can come back.
    ASSERT_TRUE(manager->config().has_value());
    EXPECT_FALSE(manager->isVolumeMounted());
    EXPECT_FALSE(manager->isEngineLocationMounted());

    QSignalSpy mountedChanged(manager.get(), &ExternalWorkspaceManager::isVolumeMountedChanged);
    ASSERT_TRUE(QDir().rename(unplugged, workspace));
    manager->refreshMountState();
    EXPECT_TRUE(manager->isVolumeMounted());
    EXPECT_TRUE(manager->isEngineLocationMounted());
    // A refresh that finds nothing new must not signal again, hence one change for two refreshes.
    manager->refreshMountState();
    EXPECT_EQ(mountedChanged.count(), 1);
}

TEST_F(WorkspaceManagerTest, AnOlderLookAtTheDriveNeverUndoesANewerOne)
{
    const auto manager = makeManager();
    QSignalSpy mountedChanged(manager.get(), &ExternalWorkspaceManager::isVolumeMountedChanged);

    // Two looks under way; the one started later answers first.
    const quint64 earlier = manager->beginMountReading();
    const quint64 later = manager->beginMountReading();
    // The return value tells whether the reading was accepted. Once the later one has been
    // applied, the earlier one is stale and is dropped, whatever it says.
    EXPECT_TRUE(manager->applyMountReading(later, true));
    EXPECT_FALSE(manager->applyMountReading(earlier, false));
    EXPECT_TRUE(manager->isVolumeMounted());

    // A direct check stands over a look started before it, not over one started after.
    const quint64 pending = manager->beginMountReading();
    // Setting the state directly also makes readings already under way stale, so the pending
    // "true" below can't bring the drive back.
    manager->setVolumeMounted(false);
    EXPECT_FALSE(manager->applyMountReading(pending, true));
    EXPECT_FALSE(manager->isVolumeMounted());
    EXPECT_TRUE(manager->applyMountReading(manager->beginMountReading(), true));
    // The three changes are false to true by the later reading, true to false by the direct check,
    // and false to true by the last reading. The two refused readings signal nothing.
    EXPECT_EQ(mountedChanged.count(), 3);
}

TEST_F(WorkspaceManagerTest, StoredFolderIsJudgedAgainAtLaunch)
{
    // These folders are written to the file directly, bypassing adoption, because a stored file
    // may hold a path that adoption would have refused.
    for (const QString& stored : {root.filePath("home/me"), QStringLiteral("/"), root.filePath("media/me/Studio")}) {
        SCOPED_TRACE(stored.toStdString());
        QFile::remove(configFile());
        root.writeFile("data/Sculptory/external-workspace.json",
                       QByteArray::fromStdString(core::WorkspaceConfig(stored).toJson().dump()));
        EXPECT_EQ(makeManager()->config(), std::nullopt);
    }
    QFile::remove(configFile());
    // The workspace path is acceptable here and only the engine root is not, yet the whole
    // configuration is dropped rather than just the bad half.
    const auto rooted = core::WorkspaceConfig(root.filePath("work/ws")).withEngineRoot(root.filePath("home/me"));
    root.writeFile("data/Sculptory/external-workspace.json", QByteArray::fromStdString(rooted.toJson().dump()));
    EXPECT_EQ(makeManager()->config(), std::nullopt);
}

TEST_F(WorkspaceManagerTest, ContainmentIsStrictAndLexical)
{
    const auto manager = makeManager();
    const QString workspace = root.filePath("work/ws");
    // With no workspace configured, nothing counts as inside, so a deletion check fails closed.
    EXPECT_FALSE(manager->isInsideWorkspace(workspace + "/Jobs"));
    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());
    EXPECT_FALSE(manager->isInsideWorkspace(workspace));
    EXPECT_FALSE(manager->isInsideWorkspace(workspace + "/"));
    // Shares the workspace path as a text prefix, so a comparison that ignores the separator would
    // wrongly accept it.
    EXPECT_FALSE(manager->isInsideWorkspace(workspace + "-old/Jobs/x"));
    EXPECT_TRUE(manager->isInsideWorkspace(workspace + "/Jobs/job-1"));
    // work/other is never created, so the ".." has to be resolved on the text of the path, not by
    // asking the file system.
    EXPECT_TRUE(manager->isInsideWorkspace(root.filePath("work/other/../ws/Jobs")));
    // Without a separate engine root there is no engine location to be inside of, even for the
    // workspace's own Models folder.
    EXPECT_FALSE(manager->isInsideEngineLocation(workspace + "/Models"));

    ASSERT_TRUE(manager->setEngineRoot(root.filePath("fast/Engines")).ok());
    EXPECT_TRUE(manager->isInsideEngineLocation(root.filePath("fast/Engines/Models")));
    EXPECT_FALSE(manager->isInsideEngineLocation(root.filePath("fast/Engines")));
}

TEST_F(WorkspaceManagerTest, DeletionGuardRefusesEverythingOutside)
{
    const auto manager = makeManager();
    const QString workspace = root.filePath("work/ws");
    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());
    ASSERT_TRUE(manager->setEngineRoot(root.filePath("fast/Engines")).ok());
    const QString precious = root.writeFile("outside/precious.txt", "keep");
    root.writeFile("work/ws/Jobs/job-1/model.glb", "model");
    root.writeFile("work/ws-old/Jobs/x.txt", "sibling");
    root.writeFile("fast/Engines/Models/weights.bin", "w");
    // A link inside a job folder that leads out of the workspace.
    ASSERT_TRUE(QFile::link(root.filePath("outside"), workspace + "/Jobs/job-1/escape"));

    // Covers the ways out: an unrelated file, a path through a link, the workspace itself, a ".."
    // climb, a sibling with a similar name, and the engine root itself. The link case shows that a
    // purely textual check is not enough for deletion.
    const QString refused[] = {
        precious,
        workspace + "/Jobs/job-1/escape/precious.txt",
        workspace,
        workspace + "/../ws-old/Jobs/x.txt",
        root.filePath("work/ws-old/Jobs/x.txt"),
        root.filePath("fast/Engines"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        const core::Status status = manager->removeWorkspaceItem(path);
        ASSERT_FALSE(status.ok());
        // The message quotes the path as the caller gave it, before any ".." or link is resolved.
        EXPECT_EQ(status.error().explanation(), QStringLiteral("Refusing to delete \u201C") + path
                                                    + QStringLiteral("\u201D. It is outside the Sculptory workspace."));
    }
    EXPECT_EQ(readFile(precious), "keep");
    EXPECT_TRUE(QFile::exists(root.filePath("work/ws-old/Jobs/x.txt")));

    // The link itself may go; what it points to stays.
    EXPECT_TRUE(manager->removeWorkspaceItem(workspace + "/Jobs/job-1/escape").ok());
    EXPECT_EQ(readFile(precious), "keep");
    EXPECT_TRUE(manager->removeWorkspaceItem(workspace + "/Jobs/job-1").ok());
    EXPECT_FALSE(QFile::exists(workspace + "/Jobs/job-1"));
    // The engine root is a second permitted area: items below it may be deleted, though the root
    // itself was refused above.
    EXPECT_TRUE(manager->removeWorkspaceItem(root.filePath("fast/Engines/Models")).ok());

    // This path lies inside the workspace, so it passes the guard and fails at the deletion
    // itself, which is why the title differs.
    const core::Status missing = manager->removeWorkspaceItem(workspace + "/Jobs/nothing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().title(), QStringLiteral("Couldn\u2019t delete the item"));
}

// Turns the callback-based cleaning into a plain call by running the event loop until the result
// arrives, for at most 20 seconds. On a timeout it returns -1 as a success value, which then fails
// the callers' checks on the number of bytes.
core::Result<std::int64_t> cleanAndWait(ExternalWorkspaceManager& manager, const QStringList& busy)
{
    std::optional<core::Result<std::int64_t>> outcome;
    manager.cleanTemporaryFiles(busy, [&outcome](core::Result<std::int64_t> result) { outcome = std::move(result); });
    EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 20000));
    return outcome.value_or(core::Result<std::int64_t>(std::int64_t{-1}));
}

TEST_F(WorkspaceManagerTest, CleaningTemporaryFilesSkipsBusyEntries)
{
    const auto manager = makeManager();
    const QString workspace = root.filePath("work/ws");
    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());
    root.writeFile("work/ws/Temp/.hidden", QByteArray(5000, 'h'));
    root.writeFile("work/ws/Temp/scratch/a.bin", QByteArray(10000, 'a'));
    root.writeFile("work/ws/Temp/running/b.bin", QByteArray(10000, 'b'));

    // The busy path is a file two levels down, but the whole top-level entry "running" must be
    // kept.
    const auto freed = cleanAndWait(*manager, {workspace + "/Temp/running/b.bin"});
    ASSERT_TRUE(freed.ok());
    // The hidden file's 5000 bytes and scratch's 10000 make 15000; the 10000 in "running" stay out
    // of the sum.
    EXPECT_GE(*freed, 15000);
    // Hidden entries are listed explicitly, otherwise a surviving .hidden would go unnoticed.
    EXPECT_EQ(QDir(workspace + "/Temp").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"running"});

    // With the folder gone nothing is deleted.
    ASSERT_TRUE(QDir().rename(workspace, workspace + "-away"));
    // Needed because nothing watches the mounts here: without it the manager would still hold the
    // folder to be present.
    manager->refreshMountState();
    const auto none = cleanAndWait(*manager, {});
    ASSERT_TRUE(none.ok());
    // An absent workspace is not an error for cleaning; it succeeds with zero bytes freed.
    EXPECT_EQ(*none, 0);
}

TEST_F(WorkspaceManagerTest, CleaningATemporaryFolderThatLeadsToTheModelsIsRefused)
{
    const auto manager = makeManager();
    const QString workspace = root.filePath("work/ws");
    ASSERT_TRUE(manager->adoptWorkspace(workspace).ok());
    const QString weights = root.writeFile("work/ws/Models/weights.bin", "w");
    // The real Temp folder has to go first to free its name for the link. Emptying Temp would then
    // empty Models.
    QDir(workspace + "/Temp").removeRecursively();
    ASSERT_TRUE(QFile::link(workspace + "/Models", workspace + "/Temp"));

    const auto refused = cleanAndWait(*manager, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().explanation(), QStringLiteral("Refusing to delete the contents of \u201C") + workspace
                                                 + QStringLiteral("/Temp\u201D. It is also another folder of the Sculptory workspace."));
    EXPECT_EQ(readFile(weights), "w");
}

TEST_F(WorkspaceManagerTest, ListsWritableDrivesDirectlyBelowTheMountRoots)
{
    root.makeDir("media/me/Internal");
    root.makeDir("media/me/ReadOnly");
    root.makeDir("media/me/.hidden");
    root.makeDir("media/me/Studio/nested");
    const QString base = root.filePath("media/me");
    std::vector<storage::MountEntry> mounts = {
        {"/", "ext4", "/dev/vda", 254, 0, false},
        {base + "/Internal", "ext4", "/dev/sda1", 8, 1, false},
        {base + "/ReadOnly", "iso9660", "/dev/sr0", 11, 0, true},
        {base + "/.hidden", "ext4", "/dev/sdc1", 8, 33, false},
        {base + "/Studio", "exfat", "/dev/sdb1", 8, 17, false},
        {base + "/Studio/nested", "exfat", "/dev/sdd1", 8, 49, false},
        {base + "/Gone", "exfat", "/dev/sde1", 8, 65, false},
    };
    auto environment = policy().environment();
    const auto volumes = ExternalWorkspaceManager::mountedVolumes(mounts, environment);
    // Two of seven remain: "/" is not below the mount root, ReadOnly can't be written, .hidden is
    // a hidden name, nested lies a level too deep, and Gone has no folder behind it.
    ASSERT_EQ(volumes.size(), 2);
    // Studio leads although Internal comes first both in the table and by name.
    EXPECT_EQ(volumes[0].name, "Studio");
    EXPECT_TRUE(volumes[0].isExternal);
    EXPECT_GT(volumes[0].freeBytes, 0);
    EXPECT_EQ(volumes[1].name, "Internal");
    // The policy's callback has no answer for this volume, and unknown must not be reported as
    // external.
    EXPECT_FALSE(volumes[1].isExternal);
    EXPECT_EQ(volumes[1].id(), base + "/Internal");
}

TEST(MountTable, ParsesTheKernelFormat)
{
    // The second line holds the hard parts: a space in the path is written as the octal escape
    // \040, and the number of optional fields before the lone "-" varies, so the file system type
    // has to be found from that dash. The line without this structure is skipped, leaving three
    // mounts of four lines.
    const QByteArray text = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                            "90 27 8:17 / /media/me/My\\040Drive rw,nosuid shared:5 master:1 - exfat /dev/sdb1 rw\n"
                            "91 27 0:55 / /mnt/share ro,relatime - nfs4 server:/export ro\n"
                            "garbage line\n";
    const auto mounts = storage::MountTable::parse(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1], (storage::MountEntry{"/media/me/My Drive", "exfat", "/dev/sdb1", 8, 17, false}));
    EXPECT_TRUE(mounts[2].readOnly);
    EXPECT_EQ(mounts[2].major, 0u);
    // Reads the table of the machine running the test, where at least the root file system is
    // mounted.
    EXPECT_FALSE(storage::MountTable::read().empty());
}

} // namespace
