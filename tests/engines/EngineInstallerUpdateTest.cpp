/*
 * Covers updating an installed engine pack, from the pure decisions to complete updates against a
 * local server. The first tests call static functions that compare a pack's stamp with a release,
 * name the new version folder and swap a staged folder in. The fixture tests then run applyUpdate:
 * download, digest, self-test and staging beside the live pack, then a wait until no run holds the
 * engine, and finally the swap. An EnginePackHold shared between the installer and pretended runs
 * decides when the swap may happen. Until then the live pack must stay usable, and the failure
 * cases check that it does.
 */
#include "engines/EngineInstaller.h"

#include "engines/EnginePackTestSupport.h"

#include "storage/Sha256.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace support = sculptory::testing;
using namespace sculptory::engines;
using Code = EnginePackError::Code;

TEST(EnginePackUpdateCheck, ComparesTheStampWithTheRelease)
{
    const EnginePackRelease release{QUrl("http://127.0.0.1/x.tar.gz"), QString(64, u'a'), "3.11", "2026.11.12",
                                    {"a", "b", "c"}};
    // Without a pack version there is nothing to compare with, so even the older stamp below
    // counts as up to date.
    EnginePackRelease withoutPackVersion = release;
    withoutPackVersion.packVersion.clear();
    const EnginePackStamp older{"e", "2026.09.14", {"a"}, 1, {}, {}};
    const EnginePackStamp same{"e", "2026.11.12", {}, 1, {}, {}};
    const EnginePackStamp newer{"e", "2026.12.01", {}, 1, {}, {}};

    using U = EnginePackUpdate;
    // Not being installed comes first: the stamp and the release make no difference then.
    EXPECT_EQ(EngineInstaller::packUpdate(false, older, release), U::notInstalled());
    EXPECT_EQ(EngineInstaller::packUpdate(false, std::nullopt, std::nullopt), U::notInstalled());
    EXPECT_EQ(EngineInstaller::packUpdate(true, older, std::nullopt), U::upToDate());
    EXPECT_EQ(EngineInstaller::packUpdate(true, older, withoutPackVersion), U::upToDate());
    // The list holds what the update would add: a, b and c from the release, less the a already in
    // the stamp, leaves b and c.
    EXPECT_EQ(EngineInstaller::packUpdate(true, older, release), U::available("2026.09.14", "2026.11.12", {"b", "c"}));
    // The stamp has no capabilities at all, yet no update is offered: with equal versions the
    // lists are not a reason for one.
    EXPECT_EQ(EngineInstaller::packUpdate(true, same, release), U::upToDate());
    // A pack newer than the release is left alone and not taken back to the older version.
    EXPECT_EQ(EngineInstaller::packUpdate(true, newer, release), U::upToDate());
    EXPECT_EQ(EngineInstaller::packUpdate(true, std::nullopt, release),
              U::available(std::nullopt, "2026.11.12", {"a", "b", "c"}));
    // "9" is older than "11" as a number, not as text.
    EXPECT_EQ(EngineInstaller::packUpdate(true, EnginePackStamp{"e", "2026.9.30", {}, 1, {}, {}}, release).kind,
              U::Kind::updateAvailable);

    // An update suffix already in the folder name is replaced, not added to, so names do not grow
    // with repeated updates. The part before it is kept, even when it is empty.
    EXPECT_EQ(EngineInstaller::updateVersionDir("3.11", "2026.11.12"), "3.11-u2026.11.12");
    EXPECT_EQ(EngineInstaller::updateVersionDir("3.11-u2026.09.14", "2026.11.12"), "3.11-u2026.11.12");
    EXPECT_EQ(EngineInstaller::updateVersionDir("-u2026.09.14", "2026.11.12"), "-u2026.11.12");
}

TEST(EnginePackUpdateCheck, ErrorTexts)
{
    const QString message =
        "The updated engine did not pass its check, so it was not installed. Your current engine is unchanged.";
    // With no detail the text stands alone, without empty brackets at its end.
    EXPECT_EQ(EnginePackError::selfTestFailed("").description(), message);
    EXPECT_EQ(EnginePackError::selfTestFailed("exit 4: boom").description(), message + " (exit 4: boom)");
    EXPECT_EQ(EnginePackError::busy().description(),
              "Sculptory is generating right now. The engine update will apply once it finishes.");
    EXPECT_EQ(EnginePackError::notInstalled().description(), "There is no installed engine to update yet.");
    // The first number is the space needed, the second what is free. Units go by thousands, so
    // 24'000'000'000 bytes read as 24 GB.
    EXPECT_EQ(EnginePackError::notEnoughSpace("Studio", 24'000'000'000, 20'000'000'000).description(),
              "Not enough space on Studio. The engine needs about 24 GB free and there is 20 GB.");
    // Small sizes keep a unit that says something.
    EXPECT_EQ(EnginePackError::notEnoughSpace("Studio", 12'000'000, 3'400'000).description(),
              "Not enough space on Studio. The engine needs about 12 MB free and there is 3.4 MB.");
}

TEST(EnginePackUpdateCheck, PromotionKeepsBookkeepingAndForeignFolders)
{
    support::TempDir temp;
    const QString pack = temp.makeDir("engine");
    support::makeInstalledPack(pack, "3.11");
    support::makeInstalledPack(pack, "3.9");
    // Has the layout of a complete pack, but must outlive the promotion of another folder, unlike
    // the plain version folders 3.11 and 3.9.
    support::makeInstalledPack(pack, ".update-older");
    temp.writeFile("engine/.staging/update-1.tar.gz", "archive");
    temp.writeFile("engine/notes/readme.txt", "not a pack");
    support::makeInstalledPack(pack, ".update-2026.11.12");

    // The staged folder is moved and not copied: its old name is missing from the listing below,
    // and both earlier versions are gone.
    EXPECT_EQ(EngineInstaller::promoteStagedUpdate(pack + "/.update-2026.11.12", "3.11-u2026.11.12", pack), std::nullopt);
    EXPECT_EQ(QDir(pack).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".selftest.json", ".staging", ".update-older", "3.11-u2026.11.12", "notes"}));

    // An update to the version already installed replaces the live folder only once the
    // new one is in place.
    temp.writeFile("engine/3.11-u2026.11.12/old-marker", "old");
    support::makeInstalledPack(pack, ".update-again");
    EXPECT_EQ(EngineInstaller::promoteStagedUpdate(pack + "/.update-again", "3.11-u2026.11.12", pack), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(pack + "/3.11-u2026.11.12/old-marker"));
    EXPECT_TRUE(QFileInfo::exists(pack + "/3.11-u2026.11.12/bin/python3.11"));

    // A staged folder that is gone fails the move and leaves the live pack alone.
    const std::optional<EnginePackError> failed =
        EngineInstaller::promoteStagedUpdate(pack + "/.update-missing", "3.11-u2026.11.12", pack);
    ASSERT_TRUE(failed);
    // The failed move must come back as an error, with the pack of the same name still complete
    // afterwards.
    EXPECT_EQ(failed->code(), Code::fileSystem);
    EXPECT_TRUE(QFileInfo::exists(pack + "/3.11-u2026.11.12/bin/python3.11"));
}

namespace {

constexpr const char* kUpdatePath = "/releases/download/engine-3.11-2026.11.12/engine.tar.gz";
const QStringList kCapabilities{"geometry_only", "geometry_high"};

class EngineInstallerUpdate : public support::PackWorkspaceTest {
protected:
    // Lives in the fixture, so it outlasts the installers and leases that the tests create as
    // locals. The installers are given a pointer to it.
    EnginePackHold hold;

    // Does not call a SetUp of the base class, so packFolder must be ready once the fixture is
    // constructed. The stamp is older than the published update, so there is something to replace.
    void SetUp() override
    {
        support::makeInstalledPack(packFolder, "3.11", support::stampJson("2026.09.14", {"geometry_only"}));
    }

    // Publishes an update archive and returns its digest.
    QString publish(support::PackCheck check = support::PackCheck::passes)
    {
        // A second call writes over the same file, after which the digest returned earlier no
        // longer fits what the server holds.
        const QString archive = serverRoot + kUpdatePath;
        support::buildArchive(archive, support::archiveEntries(support::packFiles(
                                           support::stampJson("2026.11.12", kCapabilities), check)));
        return *sculptory::storage::Sha256::hexOfFile(archive);
    }

    std::unique_ptr<EngineInstaller> makeInstaller()
    {
        // No release is given, because applyUpdate receives the address, digest, version and
        // capabilities itself.
        auto installer = std::make_unique<EngineInstaller>("engine", std::nullopt);
        installer->setHold(&hold);
        return installer;
    }

    // Returns without waiting, so a test can look at the update while it runs. The callback writes
    // into result, which therefore has to stay alive until the update ends or is stopped.
    void startUpdate(EngineInstaller& installer, const QString& digest,
                     std::optional<std::optional<EnginePackError>>& result)
    {
        installer.applyUpdate(server.url(kUpdatePath), digest, "2026.11.12", kCapabilities,
                              [&](const std::optional<EnginePackError>& error) { result = error; });
    }

    std::optional<EnginePackError> update(EngineInstaller& installer, const QString& digest)
    {
        std::optional<std::optional<EnginePackError>> result;
        startUpdate(installer, digest, result);
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
            throw std::runtime_error("update did not finish");
        return *result;
    }

    QStringList packEntries() const
    {
        // Includes hidden names and sorts by name, so expected lists have to be sorted as well,
        // with the dot names first.
        return QDir(packFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(EngineInstallerUpdate, ReplacesTheLivePackAfterItsCheck)
{
    const QString digest = publish();
    auto installer = makeInstaller();
    ASSERT_EQ(installer->state(), EnginePackState::ready("3.11"));
    // The installer reports its steps while the update runs, and afterwards only the last one
    // could still be read from it.
    QList<EnginePackState> states;
    QObject::connect(installer.get(), &EngineInstaller::stateChanged, [&] { states.append(installer->state()); });

    // The digest is passed in upper case, so the comparison must ignore case.
    EXPECT_EQ(update(*installer, digest.toUpper()), std::nullopt);
    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.front(), EnginePackState::installing(0.0));
    EXPECT_EQ(states[states.size() - 2], EnginePackState::installing(0.9));
    // The state names the new folder, built from the installed version and the update's pack
    // version.
    EXPECT_EQ(states.back(), EnginePackState::ready("3.11-u2026.11.12"));
    EXPECT_FALSE(installer->verifyStartedAt());
    // The old version is gone; the staging folder stays, empty.
    EXPECT_EQ(packEntries(), QStringList({".selftest.json", ".staging", "3.11-u2026.11.12"}));
    EXPECT_TRUE(QDir(packFolder + "/.staging").isEmpty());
    // Read from the disk, so it proves that the new files arrived and not just a folder with the
    // new name.
    EXPECT_EQ(EnginePackStamp::read(packFolder + "/3.11-u2026.11.12")->packVersion, "2026.11.12");
    // The self-test ran before the swap, so its result has to hold for the pack under its new
    // folder name.
    EXPECT_EQ(installer->packCheck(), EnginePackCheck::passed());
}

TEST_F(EngineInstallerUpdate, FailuresLeaveTheLivePackUntouched)
{
    const QString good = publish();
    struct Case {
        const char* name;
        // Called just before its own update, after the rules are cleared, so what one case sets on
        // the server does not leak into the next.
        std::function<QString()> prepare; // returns the digest to expect
        Code expected;
    };
    // The self-test case comes last because it publishes another archive over the good one.
    const QList<Case> cases{
        {"download fails",
         [&] {
             server.setRule(kUpdatePath, {{"status", 404}}); // not worth retrying
             return good;
         },
         Code::downloadFailed},
        {"wrong digest", [&] { return QString(64, u'1'); }, Code::checksumMismatch},
        {"no digest", [&] { return QString(); }, Code::missingChecksum},
        {"self-test fails", [&] { return publish(support::PackCheck::lacksGeometryOnly); }, Code::selfTestFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRules();
        const QString digest = c.prepare();
        auto installer = makeInstaller();
        const std::optional<EnginePackError> error = update(*installer, digest);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.expected) << error->description().toStdString();
        // Only this error carries a detail taken from the process: the exit code of the self-test.
        if (c.expected == Code::selfTestFailed) {
            EXPECT_TRUE(error->description().endsWith(" (exit 3)")) << error->description().toStdString();
        }
        EXPECT_EQ(installer->state(), EnginePackState::ready("3.11"));
        EXPECT_FALSE(installer->verifyStartedAt());
        // After a failure the staging folder is gone too, whereas a successful update leaves it
        // behind empty.
        EXPECT_EQ(packEntries(), QStringList({".selftest.json", "3.11"}));
        EXPECT_EQ(EnginePackStamp::read(packFolder + "/3.11")->packVersion, "2026.09.14");
    }

    // Too little space: refused before anything changes, state included.
    server.setRule(kUpdatePath, {{"generated_size", 4'000'000'000'000'000LL}});
    auto installer = makeInstaller();
    // Watches from before the call, so even a brief switch to installing and back would be
    // counted.
    QSignalSpy stateChanges(installer.get(), &EngineInstaller::stateChanged);
    // The archive on the server is no longer the one this digest was taken from, but the refusal
    // for lack of space comes before digests are compared.
    const std::optional<EnginePackError> error = update(*installer, good);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::notEnoughSpace);
    EXPECT_EQ(stateChanges.count(), 0);
    EXPECT_EQ(packEntries(), QStringList({".selftest.json", "3.11"}));

    // Nothing installed: nothing to update.
    EngineInstaller empty("engine-sf3d", std::nullopt);
    std::optional<std::optional<EnginePackError>> result;
    empty.applyUpdate(server.url(kUpdatePath), good, "1", {}, [&](const auto& e) { result = e; });
    // Checked without waiting: with nothing installed, the callback runs before applyUpdate
    // returns.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->code(), Code::notInstalled);
}

TEST_F(EngineInstallerUpdate, WaitsForTheRunningEngineAndAppliesAfterwards)
{
    const QString digest = publish();
    auto installer = makeInstaller();
    // The lease stands for a run in progress. As long as it lives, the update may prepare but must
    // not swap the pack.
    std::optional<EnginePackHold::Lease> run = hold.tryBeginRun("engine");
    ASSERT_TRUE(run);

    std::optional<std::optional<EnginePackError>> result;
    startUpdate(*installer, digest, result);
    // The wait for the run begins only when download, digest check and self-test are done, so the
    // staged folder is complete from here on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->isWaitingForRun(); }, 30000));
    // Checked and staged beside the live pack, which the run still has.
    EXPECT_FALSE(result);
    EXPECT_TRUE(QFileInfo::exists(packFolder + "/3.11/bin/python3.11"));
    EXPECT_TRUE(QFileInfo::exists(packFolder + "/.update-2026.11.12/bin/python3.11"));
    EXPECT_EQ(installer->state(), EnginePackState::installing(0.9));
    // No new run starts while the update waits, so the queue cannot starve it.
    EXPECT_FALSE(hold.tryBeginRun("engine"));
    // The hold goes by engine id, so other engines are not kept back. The lease is a temporary and
    // ends with this statement.
    EXPECT_TRUE(hold.tryBeginRun("engine-sf3d"));

    // Set up before the lease is given back, so the signal that follows the swap cannot be missed.
    QSignalSpy runsMayStart(&hold, &EnginePackHold::runsMayStart);
    run.reset(); // the run ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_FALSE(installer->isWaitingForRun());
    EXPECT_EQ(installer->state(), EnginePackState::ready("3.11-u2026.11.12"));
    EXPECT_EQ(packEntries(), QStringList({".selftest.json", ".staging", "3.11-u2026.11.12"}));
    // Told once, for the whole update, after the block on new runs is lifted.
    EXPECT_EQ(runsMayStart.count(), 1);
    EXPECT_TRUE(hold.tryBeginRun("engine"));
}

TEST_F(EngineInstallerUpdate, StoppingAWaitingUpdateKeepsTheLivePack)
{
    const QString digest = publish();
    auto installer = makeInstaller();
    // This lease lives until the end of the test, so the last line also shows that two runs of the
    // same engine may hold the pack at once.
    std::optional<EnginePackHold::Lease> run = hold.tryBeginRun("engine");

    std::optional<std::optional<EnginePackError>> result;
    startUpdate(*installer, digest, result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer->isWaitingForRun(); }, 30000));
    installer->cancel();
    // No wait is needed: when the update is only waiting for a run, cancel calls the callback
    // before it returns.
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE((*result)->isCancellation());
    EXPECT_EQ(installer->state(), EnginePackState::ready("3.11"));
    // The tested copy beside the live pack and the staging folder are both cleared away by the
    // stop.
    EXPECT_EQ(packEntries(), QStringList({".selftest.json", "3.11"}));
    // New runs may start again right away.
    EXPECT_TRUE(hold.tryBeginRun("engine"));
}

TEST_F(EngineInstallerUpdate, RemovingAVersionRefreshesTheState)
{
    // With two versions installed the state shows the newer one, so removing that one must bring
    // the older back into view.
    support::makeInstalledPack(packFolder, "3.11-u2026.11.12");
    auto installer = makeInstaller();
    ASSERT_EQ(installer->state(), EnginePackState::ready("3.11-u2026.11.12"));
    installer->remove("3.11-u2026.11.12");
    EXPECT_EQ(installer->state(), EnginePackState::ready("3.11"));
    installer->remove("../Engines"); // not a version folder name: nothing happens
    EXPECT_TRUE(QFileInfo::exists(packFolder));
    installer->remove("3.11");
    EXPECT_EQ(installer->state(), EnginePackState::notInstalled());
}

TEST_F(EngineInstallerUpdate, RemovingIsRefusedWhileARunUsesThePack)
{
    // Shares the fixture's hold, which is how remove learns of the run below.
    auto installer = makeInstaller();
    {
        // The inner block ends the lease, so the same call that is refused inside succeeds right
        // after it.
        std::optional<EnginePackHold::Lease> run = hold.tryBeginRun("engine");
        ASSERT_TRUE(run);
        const std::optional<EnginePackError> refused = installer->remove("3.11");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code(), EnginePackError::Code::inUse);
        EXPECT_EQ(packEntries(), QStringList({".selftest.json", "3.11"}));
    }
    // An empty result means that the version was removed, so false is the good outcome here.
    EXPECT_FALSE(installer->remove("3.11"));
    EXPECT_EQ(installer->state(), EnginePackState::notInstalled());
}
