// Where packs come from (a published release, a build here from a committed lock, or the
// reason there is none), the build on this computer through the real pack builder, and the
// remembered self-test that readiness rests on.

#include "engines/EngineInstaller.h"
#include "engines/EngineLaunch.h"
#include "engines/EnginePackSupply.h"

#include "engines/EnginePackTestSupport.h"

#include "core/UserDefaults.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace support = sculptory::testing;
using namespace sculptory;
using namespace sculptory::engines;
using Code = EnginePackError::Code;

namespace {

// Starts an install and blocks until its callback has fired, which lets a test read the outcome as
// a plain return value: nullopt for success, otherwise the error. The timeout throws instead of
// returning, so an install that never answers can't pass for a successful one.
std::optional<EnginePackError> runInstall(EngineInstaller& installer)
{
    // Two levels of optional keep "no answer yet" apart from "finished without an error": the
    // outer one is filled when the callback runs, the inner one only if the install failed.
    std::optional<std::optional<EnginePackError>> result;
    installer.installCurrentRelease([&](const std::optional<EnginePackError>& error) { result = error; });
    // The wait keeps the Qt event loop running, which a plain sleep would not, for up to 300000
    // ms, or five minutes.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 300000))
        throw std::runtime_error("install did not finish");
    return *result;
}

} // namespace

// Compares needsNvidiaGpu with the text of each runner script in the source tree, so changing one
// without the other fails here. The scripts are only read, not run.
TEST(EnginePackOffer, TheEnginesThatNeedAnNvidiaGpuAreThoseWhoseRunnerRefusesTheProcessor)
{
    // A runner script that refuses the processor says `needs_cuda = True`; the program must not
    // offer such an engine on a computer without an NVIDIA GPU, and must offer the others.
    for (const core::EngineKind kind : core::kAllEngineKinds) {
        if (kind == core::EngineKind::objectCapture)
            continue; // Photo Scan runs COLMAP, not a runner script
        const QString script = engineRunnerProfile(kind).script;
        QFile file(support::sourcePath(QStringLiteral("runners/") + script));
        if (!file.open(QIODevice::ReadOnly))
            continue; // ZOVI.2 has no runner: its code is not public
        // A plain text search: the assignment must be spelled exactly like this, spaces included,
        // or the script counts as one that accepts the processor.
        const bool refusesProcessor = file.readAll().contains("needs_cuda = True");
        EXPECT_EQ(needsNvidiaGpu(kind), refusesProcessor) << script.toStdString();
    }
}

// Runs offerFor over a table of supplies and release sources. The folder built first gives
// engine-triposr a CPU lock, engine-spar3d a recipe only and engine-sf3d neither, and the cases
// below rely on those differences.
TEST(EnginePackOffer, SaysHowEachPackCanBeHadOrWhyNot)
{
    support::TempDir temp;
    const QString builder = temp.makeDir("packs");
    // The builder script is empty and the lock is a bare "{}", yet local builds are still expected
    // below, so an offer depends on these files being there and not on running or resolving them.
    temp.writeFile("packs/packtool.py", "");
    temp.writeFile("packs/locks/engine-triposr.cpu.lock.json", "{}");
    temp.writeFile("packs/recipes/engine-spar3d.toml", "");
    core::UserDefaults defaults(temp.filePath("defaults.json"));

    EnginePackSupply supply;
    supply.builderFolder = builder;
    supply.builderPython = "/usr/bin/python3";
    supply.runnersFolder = temp.makeDir("runners");
    // Taken from a fresh defaults file, this source has no published pack. The other two sources
    // are copies of it with a server, or a server and a checksum, added.
    const EnginePackReleaseSource unpublished = supply.releaseSource(defaults);

    struct Case {
        const char* name;
        core::EngineKind kind;
        EnginePackSupply supply;
        EnginePackReleaseSource release;
        EnginePackOffer::Kind expected;
        QString reason;
    };
    EnginePackReleaseSource published = unpublished;
    published.server = "https://packs.example.org";
    // A download needs both the server and a checksum under the key for this engine, version,
    // platform and device. The value is 64 hex digits, the length of a SHA-256, and is not
    // compared with any archive here.
    published.checksums.insert("triposr-engine-3.11-linux-cpu", QString(64, u'd'));
    EnginePackReleaseSource serverWithoutChecksum = unpublished;
    serverWithoutChecksum.server = "https://packs.example.org";
    EnginePackSupply noPython = supply;
    noPython.builderPython.clear();
    EnginePackSupply noBuilder = supply;
    // This folder has the lock but no packtool.py, which separates a missing builder from a
    // missing lock.
    noBuilder.builderFolder = temp.makeDir("locks-only");
    temp.writeFile("locks-only/locks/engine-triposr.cpu.lock.json", "{}");
    // Only the device changes, so the CPU lock that serves the "committed lock" case must no
    // longer count.
    EnginePackSupply cuda = supply;
    cuda.device = ComputeDevice::cuda;

    const Case cases[] = {
        {"published", core::EngineKind::tripoSR, supply, published, EnginePackOffer::Kind::download, {}},
        {"committed lock", core::EngineKind::tripoSR, supply, unpublished, EnginePackOffer::Kind::localBuild, {}},
        {"neither", core::EngineKind::sf3d, supply, unpublished, EnginePackOffer::Kind::none,
         "No CPU engine pack is published for Linux yet, and this build has no lock to build one here."},
        {"server without its checksum", core::EngineKind::sf3d, supply, serverWithoutChecksum,
         EnginePackOffer::Kind::none,
         "The release server lists no checked CPU engine pack for it, and this build has no lock to build one here."},
        {"no Python to build with", core::EngineKind::tripoSR, noPython, unpublished, EnginePackOffer::Kind::none,
         "Building its engine here needs Python 3 (python3), which is not installed."},
        {"a lock for the CPU only", core::EngineKind::tripoSR, cuda, unpublished, EnginePackOffer::Kind::none,
         "No CUDA engine pack is published for Linux yet, and this build has no lock to build one here."},
        {"no pack at all", core::EngineKind::objectCapture, supply, unpublished, EnginePackOffer::Kind::none, {}},
        // A recipe without a lock: the lock is made here first.
        {"recipe only", core::EngineKind::spar3d, supply, unpublished, EnginePackOffer::Kind::localBuild, {}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure message, since all the cases share the same
        // expectations.
        SCOPED_TRACE(c.name);
        const EnginePackOffer offer = offerFor(c.kind, c.supply, c.release);
        EXPECT_EQ(offer.kind, c.expected);
        EXPECT_EQ(offer.reason, c.reason);
        if (c.expected == EnginePackOffer::Kind::localBuild && c.kind == core::EngineKind::spar3d) {
            // ASSERT leaves the test at once, so the dereferences that follow are not reached with
            // an empty localBuild.
            ASSERT_TRUE(offer.localBuild);
            EXPECT_TRUE(offer.localBuild->locksHere());
            EXPECT_EQ(offer.localBuild->recipeFile(), builder + "/recipes/engine-spar3d.toml");
            // A lock made on this computer goes under the engine's own folder in the workspace,
            // not into the builder folder. For "/ws/Engines/engine-spar3d" the name is put
            // together from the engine and the device: ".locks/engine-spar3d.cpu.lock.json".
            EXPECT_EQ(offer.localBuild->madeLockFile("/ws/Engines/engine-spar3d"),
                      "/ws/Engines/engine-spar3d/.locks/engine-spar3d.cpu.lock.json");
        } else if (c.expected == EnginePackOffer::Kind::localBuild) {
            ASSERT_TRUE(offer.localBuild);
            EXPECT_FALSE(offer.localBuild->locksHere());
            EXPECT_EQ(offer.localBuild->lockFile, builder + "/locks/engine-triposr.cpu.lock.json");
            EXPECT_EQ(offer.localBuild->builderScript, builder + "/packtool.py");
            EXPECT_EQ(offer.localBuild->runnersFolder, supply.runnersFolder);
        }
    }
    // Kept out of the table because only the start of this reason is checked, while the table
    // compares whole strings.
    const EnginePackOffer missingBuilder = offerFor(core::EngineKind::tripoSR, noBuilder, unpublished);
    EXPECT_EQ(missingBuilder.kind, EnginePackOffer::Kind::none);
    EXPECT_TRUE(missingBuilder.reason.startsWith("This installation lacks the pack builder")) << missingBuilder.reason.toStdString();
}

// Adds to the workspace fixture an installer whose only source is a local build with the stub
// inputs, so these tests run the real packtool.py.
class EnginePackBuildHere : public support::PackWorkspaceTest {
protected:
    // An installer of engine-triposr that builds its pack here from `lockFile`.
    std::unique_ptr<EngineInstaller> builderInstaller(const QString& lockFile)
    {
        EnginePackOffer offer;
        offer.kind = EnginePackOffer::Kind::localBuild;
        // The three empty fields are needed only when there is no lock; the recipe test at the end
        // fills them with the recipes folder, the engine name and the device.
        offer.localBuild = engines::EnginePackLocalBuild{"python3", support::packBuilderScript(), lockFile,
                                                         support::stubPackInputs().runners, {}, {}, {}};
        // The release has an empty URL, so a pack can come only from the offer set below. Its
        // version "3.11" names the folder that the pack ends up in.
        auto installer = std::make_unique<EngineInstaller>(
            "engine-triposr", EnginePackRelease{QUrl(), {}, "3.11", {}, {"torch_core"}});
        installer->setOffer(offer);
        return installer;
    }

    // Base class members are initialised before this one, so workspace already has its value here.
    QString triposrFolder = workspace + "/Engines/engine-triposr";
};

TEST_F(EnginePackBuildHere, BuildsTheLockedPackHereAndInstallsItOnlyOnceItsCheckPassed)
{
    auto installer = builderInstaller(support::stubPackInputs().lock);
    // The state is recorded at every change signal, because the progress in between is gone once
    // runInstall returns.
    QList<EnginePackState> states;
    QObject::connect(installer.get(), &EngineInstaller::stateChanged, [&] { states.append(installer->state()); });

    EXPECT_EQ(runInstall(*installer), std::nullopt);

    EXPECT_EQ(states.back(), EnginePackState::ready("3.11"));
    // One state strictly between 0 and 0.9 is enough: it shows that progress is reported during
    // the build and does not jump from start to end.
    const bool sawBuildProgress = std::any_of(states.begin(), states.end(), [](const EnginePackState& s) {
        return s.isInstalling() && s.progress() > 0.0 && s.progress() < 0.9;
    });
    EXPECT_TRUE(sawBuildProgress);
    EXPECT_EQ(installer->packCheck(), EnginePackCheck::passed());
    // Only the version and the record remain: no build folders, no download cache.
    EXPECT_EQ(QDir(triposrFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".selftest.json", "3.11"}));
    // The pack is the builder's: its stamp, its runners and the stub engine on its module path.
    EXPECT_EQ(EnginePackStamp::read(triposrFolder + "/3.11")->capabilities, QStringList{"torch_core"});
    EXPECT_TRUE(QFileInfo::exists(triposrFolder + "/3.11/engine/runners/triposr_generate.py"));
    // Runs the installed interpreter itself: importing both modules shows that the pack works from
    // its final folder, and the printed path shows that stubsr comes from the pack's own
    // engine/source.
    QProcess probe;
    probe.start(triposrFolder + "/3.11/bin/python3.11", {"-c", "import stubsr, torch; print(stubsr.__file__)"});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_TRUE(probe.readAllStandardOutput().startsWith((triposrFolder + "/3.11/engine/source").toUtf8()));
}

TEST_F(EnginePackBuildHere, AStoppedBuildInstallsNothingAndTheNextGoesOnWhereItStopped)
{
    // The lock's Python comes from the loopback server, slowly, so the build can be stopped
    // while it downloads.
    nlohmann::json lock = nlohmann::json::parse(support::readFile(support::stubPackInputs().lock).toStdString());
    const QString pythonArchive = QString::fromStdString(lock["python"]["url"].get<std::string>()).mid(7);
    QFile::copy(pythonArchive, serverRoot + "/python.tar.gz");
    lock["python"]["url"] = server.url("/python.tar.gz").toString().toStdString();
    const QString lockFile = temp.writeFile("slow.lock.json", QByteArray::fromStdString(lock.dump()));
    // Sending 32768 bytes every 150 ms gives roughly 213 KiB a second, which leaves time to cancel
    // while the archive is still incomplete.
    server.setRule("/python.tar.gz", {{"drip_bytes", 32768}, {"drip_delay_ms", 150}});

    auto installer = builderInstaller(lockFile);
    std::optional<std::optional<EnginePackError>> result;
    // Started directly and not through runInstall, which would block until the end and leave no
    // chance to cancel.
    installer->installCurrentRelease([&](const std::optional<EnginePackError>& error) { result = error; });
    // Stopped once part of the Python is on disk.
    const auto fetchedSoFar = [&] {
        // Adds up the files directly inside the cache folder. While the folder does not exist the
        // listing is empty, so the sum stays 0 and the wait goes on.
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(triposrFolder + "/.build-cache").entryInfoList(QDir::Files))
            bytes += file.size();
        return bytes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchedSoFar() > 0; }, 120000));
    installer->cancel();
    // Cancelling is reported through the same callback as any other end, so the test waits for it
    // before looking at the state and the folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->code(), Code::cancelled);
    EXPECT_EQ(installer->state(), EnginePackState::notInstalled());
    EXPECT_FALSE(installer->isInstalled());
    // What was fetched so far stays for the next build; nothing else does.
    EXPECT_EQ(QDir(triposrFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".build-cache"});

    // Lifts the slow rule so that the second install runs at full speed; the files the server
    // serves stay the same.
    server.clearRules();
    EXPECT_EQ(runInstall(*installer), std::nullopt);
    EXPECT_EQ(installer->state(), EnginePackState::ready("3.11"));
    const QList<nlohmann::json> requests = server.requests();
    // At least two requests are expected: the one that was stopped and the one that went on.
    ASSERT_GE(requests.size(), 2);
    // A Range header on the last request shows that the download continued from the bytes in the
    // cache. A request without the header yields "" and fails the check.
    EXPECT_TRUE(QString::fromStdString(requests.back()["headers"].value("Range", "")).startsWith("bytes="))
        << requests.back().dump();
}

TEST_F(EnginePackBuildHere, ABuildThatFailsSaysWhy)
{
    nlohmann::json lock = nlohmann::json::parse(support::readFile(support::stubPackInputs().lock).toStdString());
    // The digest has the right length but does not match the package, so the build gets as far as
    // comparing it and fails there.
    lock["packages"][0]["sha256"] = std::string(64, '0');
    const QString lockFile = temp.writeFile("tampered.lock.json", QByteArray::fromStdString(lock.dump()));
    auto installer = builderInstaller(lockFile);
    const std::optional<EnginePackError> error = runInstall(*installer);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::buildFailed);
    // The builder's own message has to reach the user through the error's description, not just
    // the general buildFailed code.
    EXPECT_TRUE(error->description().contains("did not match its SHA-256")) << error->description().toStdString();
    EXPECT_EQ(installer->state(), EnginePackState::notInstalled());
}

TEST_F(EnginePackBuildHere, WithoutAnyOfferTheInstallFailsWithTheReason)
{
    EngineInstaller installer("engine-sf3d", EnginePackRelease{QUrl(), {}, "3.11", {}, {}});
    // Only the reason is set; the offer has no local build and the release has no URL, so the
    // install has nothing to start from.
    EnginePackOffer offer;
    offer.reason = "No CPU engine pack is published for Linux yet, and this build has no lock to build one here.";
    installer.setOffer(offer);
    const std::optional<EnginePackError> error = runInstall(installer);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::notOffered);
    // The reason is passed on word for word, so the text offerFor composes is what the user reads.
    EXPECT_EQ(error->description(), offer.reason);
}

TEST_F(EnginePackBuildHere, ThePackCheckIsRememberedPerVersion)
{
    // Installed by an earlier version of the program: never checked.
    support::makeInstalledPack(packFolder, "3.11", support::stampJson("", {"torch_core"}), false);
    // Built without a release: reading and checking an installed pack does not need one.
    EngineInstaller installer("engine", std::nullopt);
    EXPECT_EQ(installer.packCheck(), EnginePackCheck::unchecked());

    // Collects every change, so the passing "checking" state can be verified after the check has
    // ended.
    QList<EnginePackCheck> seen;
    QObject::connect(&installer, &EngineInstaller::packCheckChanged, [&] { seen.append(installer.packCheck()); });
    installer.checkPackIfUnchecked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer.packCheck().kind == EnginePackCheck::Kind::passed; }, 60000));
    EXPECT_EQ(seen.front(), EnginePackCheck::checking());
    EXPECT_EQ(EngineInstaller::readCheckRecord(packFolder, "3.11"), EnginePackCheck::passed());
    // Another start reads the answer instead of checking again.
    EngineInstaller again("engine", std::nullopt);
    EXPECT_EQ(again.packCheck(), EnginePackCheck::passed());
    // An answer about another version says nothing about this one.
    EXPECT_EQ(EngineInstaller::readCheckRecord(packFolder, "3.9"), std::nullopt);
    // A pass of the earlier probe, which imported torch, numpy and trimesh only, proves
    // nothing about the engine itself: that pack is checked again. Its failures still stand.
    const QString record = packFolder + "/.selftest.json";
    QFile::remove(record);
    // This record lacks the "probe" number that makeInstalledPack writes, which marks it as coming
    // from the earlier probe.
    temp.writeFile("workspace/Engines/engine/.selftest.json", R"({"version": "3.11", "passed": true, "detail": ""})");
    EXPECT_EQ(EngineInstaller::readCheckRecord(packFolder, "3.11"), std::nullopt);
    QFile::remove(record);
    temp.writeFile("workspace/Engines/engine/.selftest.json",
                   R"({"version": "3.11", "passed": false, "detail": "exit 4: broken"})");
    EXPECT_EQ(EngineInstaller::readCheckRecord(packFolder, "3.11"), EnginePackCheck::failed("exit 4: broken"));
    // Puts a current pass back on disk, so the failure below has to replace a good record and not
    // merely fill a gap.
    EngineInstaller::writeCheckRecord(packFolder, "3.11", EnginePackCheck::passed());

    // A pack that cannot import its packages fails, with the probe's reason.
    support::writePackFiles(packFolder + "/3.11", support::packFiles(std::nullopt, support::PackCheck::failsImport));
    std::optional<std::optional<QString>> answer;
    // Checks again although this installer already remembers a pass, unlike checkPackIfUnchecked.
    // In the answer, the outer optional says that the check ended and the inner one holds the
    // failure text.
    again.checkInstalledPack([&](std::optional<QString> failure) { answer = failure; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
    ASSERT_TRUE(*answer);
    EXPECT_EQ(again.packCheck().kind, EnginePackCheck::Kind::failed);
    EXPECT_TRUE(again.packCheck().detail.startsWith("exit 4: ")) << again.packCheck().detail.toStdString();
    // A new installer can know the result only from the record on disk, so equality shows that
    // both the failure and its detail were saved.
    EXPECT_EQ(EngineInstaller("engine", std::nullopt).packCheck(), again.packCheck());
}

// Covers the path with one more step before the build: the recipe is locked, then the pack is
// built from that lock. A stop during the first step must keep the download for the next try.
TEST_F(EnginePackBuildHere, WithoutALockItLocksHereAndAStoppedLockGoesOnWhereItStopped)
{
    // No lock anywhere: the recipe is locked here first. Its Python comes from the loopback
    // server, slowly, so the lock step can be stopped while it fetches.
    const QString builder = support::stubRecipeBuilderFolder(temp);
    const QString recipeFile = builder + "/recipes/engine-triposr.toml";
    QString recipe = QString::fromUtf8(support::readFile(recipeFile));
    const QString python = QDir(support::stubPackInputs().root).filePath("python.tar.gz");
    ASSERT_TRUE(QFile::copy(python, serverRoot + "/python.tar.gz"));
    // Guards the replacement below, which would silently change nothing if the recipe spelled the
    // URL differently, and the Python would then not come from the slow server.
    ASSERT_TRUE(recipe.contains("url = \"file://" + python + "\""));
    recipe.replace("url = \"file://" + python + "\"", "url = \"" + server.url("/python.tar.gz").toString() + "\"");
    QFile::remove(recipeFile);
    temp.writeFile("share/sculptory/packs/recipes/engine-triposr.toml", recipe.toUtf8());
    server.setRule("/python.tar.gz", {{"drip_bytes", 32768}, {"drip_delay_ms", 150}});

    EnginePackOffer offer;
    offer.kind = EnginePackOffer::Kind::localBuild;
    // The empty lock file makes the installer lock first; the recipes folder, engine name and
    // device tell it which recipe to use and how to name the lock.
    offer.localBuild = EnginePackLocalBuild{"python3", builder + "/packtool.py", QString(),
                                            support::stubPackInputs().runners, builder + "/recipes",
                                            "engine-triposr", "cpu"};
    EngineInstaller installer("engine-triposr", EnginePackRelease{QUrl(), {}, "3.11", {}, {"torch_core"}});
    installer.setOffer(offer);
    std::optional<std::optional<EnginePackError>> result;
    installer.installCurrentRelease([&](const std::optional<EnginePackError>& error) { result = error; });
    const auto fetchedSoFar = [&] {
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(triposrFolder + "/.build-cache").entryInfoList(QDir::Files))
            bytes += file.size();
        return bytes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchedSoFar() > 0; }, 120000));
    // Locking already counts as installing, so the state says so before any building has begun.
    EXPECT_TRUE(installer.state().isInstalling());
    installer.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->code(), Code::cancelled);
    EXPECT_EQ(installer.state(), EnginePackState::notInstalled());
    // No lock yet, no builder: what was fetched so far stays for the next try.
    EXPECT_EQ(QDir(triposrFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".build-cache"});

    server.clearRules();
    EXPECT_EQ(runInstall(installer), std::nullopt);
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11"));
    EXPECT_EQ(installer.packCheck(), EnginePackCheck::passed());
    // The lock made here outlives the install, at the place that madeLockFile gives.
    EXPECT_TRUE(QFileInfo::exists(triposrFolder + "/.locks/engine-triposr.cpu.lock.json"));
    bool resumed = false;
    // Looks through all requests, not just the last as in the committed-lock test, so the resumed
    // download may come at any point of the locking and building.
    for (const nlohmann::json& request : server.requests())
        resumed = resumed || QString::fromStdString(request["headers"].value("Range", "")).startsWith("bytes=");
    EXPECT_TRUE(resumed) << "the Python's download went on from the bytes it had";
}
