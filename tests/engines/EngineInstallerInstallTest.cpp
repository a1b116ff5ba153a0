/*
 * Runs whole engine installs against a local test server and a temporary workspace. A test
 * publishes an archive below the server's root, shapes the server's answers with setRule, lets
 * EngineInstaller run until its callback arrives, and then compares the error, the state, the
 * requests made and what is left in the pack folder. The archive has to exist before the release
 * is made, because the release carries the digest of the file. The clean-up of interrupted
 * installs is tested with hand-made leftovers, and once beside an install that is still running.
 */
#include "engines/EngineInstaller.h"
#include "engines/EngineLaunch.h"
#include "engines/RunnerHost.h"

#include "engines/EnginePackTestSupport.h"

#include "storage/Sha256.h"

#include <QTest>

#include <gtest/gtest.h>

namespace support = sculptory::testing;
using namespace sculptory::engines;
using Code = EnginePackError::Code;

namespace {

// Serves both as the file's path below serverRoot and as the path in the URL. It needs its leading
// slash, because it is appended directly to the root.
constexpr const char* kArchivePath = "/releases/download/engine-3.11-2026.11.12/engine.tar.gz";

class EngineInstallerInstall : public support::PackWorkspaceTest {
protected:
    // Publishes an archive with these entries and returns a release pointing at it.
    EnginePackRelease publish(const nlohmann::json& entries)
    {
        const QString archive = serverRoot + kArchivePath;
        support::buildArchive(archive, entries);
        // The digest is read back from the finished file, so the archive must be built first; the
        // dereference relies on the file being readable.
        return release(*sculptory::storage::Sha256::hexOfFile(archive));
    }

    EnginePackRelease release(const QString& sha256) const
    {
        return EnginePackRelease{server.url(kArchivePath), sha256, "3.11", "2026.11.12", {"geometry_only"}};
    }

    // Runs an install to its end and returns its error.
    std::optional<EnginePackError> install(EngineInstaller& installer)
    {
        // The outer optional says whether the callback has run, the inner one is its argument. A
        // success is therefore an outer value holding an empty inner one, and has_value() on the
        // outer is the right test for "finished".
        std::optional<std::optional<EnginePackError>> result;
        installer.installCurrentRelease([&](const std::optional<EnginePackError>& error) { result = error; });
        // Waiting this way keeps the event loop running. The time limit is reported by throwing
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
            throw std::runtime_error("install did not finish");
        return *result;
    }

    // Counts over the requests the server has recorded so far, so a test with several installs has
    // to compare with an earlier count.
    int requestCount(const char* method) const
    {
        int count = 0;
        for (const nlohmann::json& request : server.requests())
            count += request.value("method", "") == method ? 1 : 0;
        return count;
    }

    // After a failed install nothing of the pack may remain: at most the empty staging folder.
    void expectNoPartialPack() const
    {
        const QStringList left = support::treeListing(packFolder);
        EXPECT_TRUE(left.isEmpty() || left == QStringList{".staging"}) << left.join(", ").toStdString();
    }
};

// The prefix is put straight in front of each name, so a folder needs its trailing slash; an empty
// prefix puts the pack at the root of the archive.
nlohmann::json nestedPackEntries(const QString& prefix)
{
    nlohmann::json entries =
        support::archiveEntries(support::packFiles(support::stampJson("2026.11.12", {"geometry_only"})), prefix);
    // Weights that do not compress, so the download takes a few progress reports.
    entries.push_back({{"name", (prefix + "lib/weights.bin").toStdString()}, {"random_size", 600000}});
    // Metadata that archives made on a Mac carry.
    entries.push_back({{"name", (prefix + "._python3.11").toStdString()}, {"content", "fork"}});
    entries.push_back({{"name", (prefix + "lib/.DS_Store").toStdString()}, {"content", "settings"}});
    // The target is relative and stays inside bin, so it still holds after the pack moves to its
    // version folder.
    entries.push_back({{"name", (prefix + "bin/python3").toStdString()}, {"type", "symlink"}, {"target", "python3.11"}});
    return entries;
}

// Ignores the seconds it is given and returns at once, so retries cost no time, but it still
// answers false once the download is cancelled.
const sculptory::storage::DownloadRetry::Wait noWait = [](double, const sculptory::storage::CancelToken& cancel) {
    return !cancel.isCancelled();
};

} // namespace

TEST_F(EngineInstallerInstall, InstallsFromTheReleaseServerEndToEnd)
{
    const EnginePackRelease published = publish(nestedPackEntries("engine-pack/"));
    // The 600000 bytes of weights alone need ten pieces of 65536, so the download lasts around a
    // second and several progress values can be seen on the way.
    server.setRule(kArchivePath, {{"drip_bytes", 65536}, {"drip_delay_ms", 120}});
    // The digest may be written in either case.
    EngineInstaller installer("engine", release(published.sha256.toUpper()));
    ASSERT_EQ(installer.enginesDirectory(), packFolder);
    ASSERT_EQ(installer.state(), EnginePackState::notInstalled());

    // The state is copied inside the handler, at the moment of each signal, so the list keeps
    // steps that are gone by the time the install ends.
    QList<EnginePackState> states;
    // Latches the start time of the check. It is set only for a while and is empty again at the
    // end, so looking after the install would miss it.
    bool verifying = false;
    QObject::connect(&installer, &EngineInstaller::stateChanged, [&] { states.append(installer.state()); });
    QObject::connect(&installer, &EngineInstaller::verifyStartedAtChanged,
                     [&] { verifying = verifying || installer.verifyStartedAt().has_value(); });

    EXPECT_EQ(install(installer), std::nullopt);

    // installing(0), download fractions below 0.9, 0.9 while checking, then ready.
    ASSERT_GE(states.size(), 4);
    EXPECT_EQ(states.front(), EnginePackState::installing(0.0));
    EXPECT_EQ(states.back(), EnginePackState::ready("3.11"));
    // The last step before ready must be the check, with no other state between them.
    EXPECT_EQ(states[states.size() - 2], EnginePackState::installing(0.9));
    const bool sawDownloadProgress = std::any_of(states.begin(), states.end(), [](const EnginePackState& s) {
        return s.isInstalling() && s.progress() > 0.0 && s.progress() < 0.9;
    });
    EXPECT_TRUE(sawDownloadProgress);
    // Stops before the last state, because ready is not a step of the progress. With four states
    // it compares the first with the second and the second with the third.
    for (qsizetype i = 1; i + 1 < states.size(); ++i)
        EXPECT_LE(states[i - 1].progress(), states[i].progress());
    EXPECT_TRUE(verifying);
    EXPECT_FALSE(installer.verifyStartedAt());
    // One size query and one download: a smooth install asks for nothing twice.
    EXPECT_EQ(requestCount("HEAD"), 1);
    EXPECT_EQ(requestCount("GET"), 1);

    // The pack root moved into its version folder; bookkeeping and Mac metadata are gone.
    const QString python = packFolder + "/3.11/bin/python3.11";
    EXPECT_TRUE(QFileInfo(python).isExecutable());
    // symLinkTarget gives an absolute path, so this shows that the link leads to the interpreter
    // in the version folder and not to the place where the pack was unpacked.
    EXPECT_EQ(QFileInfo(packFolder + "/3.11/bin/python3").symLinkTarget(), QFileInfo(python).canonicalFilePath());
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/3.11/._python3.11"));
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/3.11/lib/.DS_Store"));
    // The fresh pack passed its self-test before it was moved into place, and that is remembered.
    EXPECT_EQ(QDir(packFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".selftest.json", "3.11"}));
    EXPECT_EQ(installer.packCheck(), EnginePackCheck::passed());

    // The engine runner launches the new interpreter, and the pack passes its check.
    RunnerHost host = RunnerHost::system();
    host.scriptsFolder = temp.makeDir("scripts");
    // An empty script is enough here, since the launch plan is inspected but not started.
    temp.writeFile("scripts/" + engineRunnerProfile(sculptory::core::EngineKind::trellis2MLX).script, "");
    sculptory::core::GenerationRequest request;
    request.jobID = "job-1";
    request.jobFolder = workspace + "/Jobs/job-1";
    request.preparedImage = workspace + "/Jobs/job-1/prepared.png";
    BackendContext context;
    context.workspace = sculptory::core::WorkspaceConfig(workspace);
    const EngineLaunchPlan plan = planEngineLaunch(request, context, TrellisEngine::mlx, host);
    ASSERT_TRUE(plan.launch) << plan.failure.toStdString();
    EXPECT_EQ(plan.launch->program, python);
    // Passes for geometry_high too, although the pack's stamp was written with geometry_only
    // alone.
    EXPECT_EQ(EngineInstaller::selfTestPack(python, {"geometry_only", "geometry_high"}), std::nullopt);
}

TEST_F(EngineInstallerInstall, ReplacesTheSameVersionAndKeepsOthers)
{
    support::makeInstalledPack(packFolder, "3.9");
    support::makeInstalledPack(packFolder, "3.11");
    // The new archive has no such file, so its absence afterwards shows that the folder was
    // replaced and not unpacked over.
    temp.writeFile("workspace/Engines/engine/3.11/old-marker", "old");
    const EnginePackRelease published = publish(support::archiveEntries(support::packFiles()));

    EngineInstaller installer("engine", published);
    EXPECT_EQ(install(installer), std::nullopt);
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11"));
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/3.11/old-marker"));
    EXPECT_TRUE(QFileInfo::exists(packFolder + "/3.9/bin/python3.11"));
    // The names are sorted as text, which puts "3.11" before "3.9". No staging folder is left
    // after a successful install.
    EXPECT_EQ(QDir(packFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".selftest.json", "3.11", "3.9"}));
}

TEST_F(EngineInstallerInstall, RefusesBeforeDownloadingWhenTheDiskIsTooSmall)
{
    // The returned release is not needed; the call puts a real archive on the server, so that the
    // digest below belongs to an existing file.
    publish(support::archiveEntries(support::packFiles()));
    const QString sha = *sculptory::storage::Sha256::hexOfFile(serverRoot + kArchivePath);
    // The server announces four petabytes.
    server.setRule(kArchivePath, {{"generated_size", 4'000'000'000'000'000LL}});
    EngineInstaller installer("engine", release(sha));
    const std::optional<EnginePackError> error = install(installer);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::notEnoughSpace);
    // 48 PB is twelve times the announced 4 PB, so the space asked for follows from the size the
    // server reports.
    EXPECT_TRUE(error->description().contains("The engine needs about 48 PB free")) << error->description().toStdString();
    // The size is learned without a GET, so the refusal comes before a single byte of the archive
    // is fetched.
    EXPECT_EQ(requestCount("GET"), 0);
    EXPECT_EQ(installer.state(), EnginePackState::notInstalled());
    expectNoPartialPack();
}

TEST_F(EngineInstallerInstall, AFailedReinstallLeavesTheInstalledVersionShown)
{
    // With an empty prefix the pack lies at the root of the archive. The end-to-end test wraps it
    // in one folder, and both layouts must install.
    const EnginePackRelease published = publish(nestedPackEntries(""));
    EngineInstaller installer("engine", published);
    ASSERT_EQ(install(installer), std::nullopt);
    ASSERT_EQ(installer.state(), EnginePackState::ready("3.11"));

    // A repair whose archive does not match its digest changes nothing on disk, so the
    // engine still shows as installed.
    EngineInstaller repair("engine", release(QString(64, '0')));
    const std::optional<EnginePackError> error = install(repair);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::checksumMismatch);
    // This object did not install the pack itself, so ready here reflects the version found on
    // disk and not the outcome of its own attempt.
    EXPECT_EQ(repair.state(), EnginePackState::ready("3.11"));
    EXPECT_TRUE(QFileInfo::exists(packFolder + "/3.11/bin/python3.11"));
}

TEST_F(EngineInstallerInstall, ADroppedDownloadResumesWhereItStopped)
{
    const EnginePackRelease published = publish(nestedPackEntries(""));
    // Both uses of the rule are spent after the first GET breaks off, so the second GET runs
    // through to the end.
    server.setRule(kArchivePath, {{"drop_after", 200000}, {"times", 2}}); // the size query, then the download
    EngineInstaller installer("engine", published);
    // Records the pauses asked for without sitting through them, which keeps the test fast and
    // shows how often a retry took place.
    std::vector<double> waits;
    installer.setRetryWait([&](double seconds, const sculptory::storage::CancelToken& cancel) {
        waits.push_back(seconds);
        return !cancel.isCancelled();
    });
    EXPECT_EQ(install(installer), std::nullopt);
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11"));
    // The braces make a list with the single element 4, not four elements: exactly one pause of
    // four seconds was asked for.
    EXPECT_EQ(waits, std::vector<double>{4});
    nlohmann::json lastGet;
    // Later requests overwrite earlier ones, so the loop ends with the GET made after the break.
    for (const nlohmann::json& request : server.requests()) {
        if (request.value("method", "") == "GET")
            lastGet = request;
    }
    // Bytes 0 to 199999 had arrived, so the next one needed is at offset 200000.
    EXPECT_EQ(lastGet["headers"]["Range"], "bytes=200000-") << "the download went on from the bytes it had";
}

TEST_F(EngineInstallerInstall, WhatAKilledInstallLeftIsRemovedAndNothingElse)
{
    // An install killed while unpacking leaves its extraction folder, about a pack's size; one
    // killed while downloading leaves its archive (as may an update) and the download's
    // validator.
    const QString python = support::makeInstalledPack(packFolder, "3.11");
    // Relative to the temp folder, as writeFile takes it, and it has to name the same place as
    // packFolder + "/.staging/".
    const QString staging = "workspace/Engines/engine/.staging/";
    temp.writeFile(staging + "extract-0A1B2C3D/3.11/lib/torch.so", QByteArray(200000, 't'));
    temp.writeFile(staging + "extract-4E5F/bin/python3.11", "#!");
    temp.writeFile(staging + "engine-3.11.tar.gz", QByteArray(200000, 'p'));
    temp.writeFile(staging + ".engine-3.11.tar.gz.download-validator", "\"etag\"");
    temp.writeFile(staging + "update-3.11-u2026.11.12.tar.gz", "partial");
    EngineInstaller::removeInterruptedInstalls(packFolder);
    EXPECT_FALSE(QFileInfo::exists(packFolder + "/.staging")) << "the emptied staging folder goes too";
    EXPECT_TRUE(QFileInfo::exists(python)) << "the installed pack stays";

    // A killed build's folders go too (a new build starts them afresh); anything else in the
    // staging folder is the installs' own business.
    temp.writeFile(staging + "build-work/step.log", "building");
    temp.writeFile(staging + "build-out/triposr-engine-linux-cpu.tar", "partial");
    // This name matches none of the leftovers, so it must survive, and with it the staging folder,
    // which goes only when it is empty.
    temp.writeFile(staging + "notes/kept.txt", "kept");
    temp.writeFile(staging + "extract-6A7B/x", "x");
    temp.writeFile(staging + "engine-3.11.tar.gz", "partial");
    EngineInstaller::removeInterruptedInstalls(packFolder);
    EXPECT_EQ(QDir(packFolder + "/.staging").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"notes"});
    EngineInstaller::removeInterruptedInstalls(temp.filePath("no such folder")); // nothing to do, no harm

    // Beside the packs: a killed install's tested copy and its half-placed packs, a killed
    // update's tested copy, and packs moved aside for a replacement, put back when the
    // replacement never took their place.
    const QString pack = "workspace/Engines/engine/";
    const QString uuid = "0a1b2c3d-0000-4000-8000-000000000001";
    temp.writeFile(pack + ".check-3.12/bin/python3.12", QByteArray(200000, 'c'));
    temp.writeFile(pack + ".staging-.check-3.12/bin/python3.12", "#!");
    temp.writeFile(pack + ".staging-3.12/bin/python3.12", "#!");
    temp.writeFile(pack + ".update-3.11-u2026.11.12/bin/python3.11", QByteArray(200000, 'u'));
    temp.writeFile(pack + ".replaced-3.11-" + uuid + "/bin/python3.11", "old"); // 3.11 is in place
    // No 3.10 folder exists, so this copy has to return under the version between ".replaced-" and
    // the uuid. The 3.11 copy above is dropped because its version is in place.
    temp.writeFile(pack + ".replaced-3.10-" + uuid + "/bin/python3.10", "only copy");
    EngineInstaller::removeInterruptedInstalls(packFolder);
    // Only folders are listed, so the self-test record does not appear; .staging remains because
    // of its notes. The outer parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(QDir(packFolder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{".staging", "3.10", "3.11"}));
    EXPECT_EQ(sculptory::testing::readFile(packFolder + "/3.10/bin/python3.10"), "only copy");
    EXPECT_TRUE(QFileInfo::exists(python));
}

TEST_F(EngineInstallerInstall, TheArchiveOfARunningInstallIsNotALeftover)
{
    const EnginePackRelease published = publish(nestedPackEntries(""));
    // At 4096 bytes every 50 ms the weights alone take about seven seconds, which leaves time for
    // the clean-up to run in the middle of the download.
    server.setRule(kArchivePath, {{"drip_bytes", 4096}, {"drip_delay_ms", 50}});
    EngineInstaller installer("engine", published);
    std::optional<std::optional<EnginePackError>> result;
    installer.installCurrentRelease([&](const std::optional<EnginePackError>& error) { result = error; });
    const QString archive = packFolder + "/.staging/engine-3.11.tar.gz";
    // Also ends when the install has finished, so an early failure does not sit out the whole 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(archive) || result.has_value(); }, 20000));

    // A clean-up running meanwhile (another start of the program) passes the archive and the
    // pack folder's work folders over, whatever step of the install it has reached.
    temp.writeFile("workspace/Engines/engine/.update-9.9/bin/python3.11", "#!");
    // With no install running, a folder named like this is removed, as the previous test shows.
    // That it stays here means the clean-up held back in the pack folder as well as in staging.
    EngineInstaller::removeInterruptedInstalls(packFolder);
    EXPECT_TRUE(QFileInfo::exists(packFolder + "/.update-9.9/bin/python3.11"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11"));
}

TEST_F(EngineInstallerInstall, FailuresLeaveNoPartialPackAndAClearError)
{
    const nlohmann::json good = support::archiveEntries(support::packFiles());
    nlohmann::json escaping = good;
    escaping.push_back({{"name", "../../escaped.txt"}, {"content", "outside"}});
    nlohmann::json linkingOut = good;
    // The order counts: the link comes first, so that the next entry's path leads through it and
    // would write into /etc.
    linkingOut.push_back({{"name", "lib/escape"}, {"type", "symlink"}, {"target", "/etc"}});
    linkingOut.push_back({{"name", "lib/escape/evil.conf"}, {"content", "written through the link"}});

    struct Case {
        const char* name;
        nlohmann::json entries;
        nlohmann::json rule;
        Code expected;
        bool truncate = false;     // the server holds the first half of the archive
        QString digest = {};       // instead of the archive's own
        // Whether a GET is expected at all. Without a digest the install is refused before the
        // download starts.
        bool downloads = true;
    };
    // The cases that break off or cut the archive use the pack with the large weights, so the cut
    // at 20000 bytes falls well inside it. That server also refuses ranges, so the download cannot
    // be continued from where it broke.
    const QList<Case> cases{
        {"no digest", good, {}, Code::missingChecksum, false, "", false},
        {"wrong digest", good, {}, Code::checksumMismatch, false, QString(64, u'0')},
        {"missing on the server", good, {{"status", 404}}, Code::downloadFailed},
        {"connection dropped", nestedPackEntries(""), {{"drop_after", 20000}, {"ranges", false}}, Code::downloadFailed},
        {"truncated archive", nestedPackEntries(""), {}, Code::extractFailed, true},
        {"entry leaving the folder", escaping, {}, Code::unsafeArchive},
        {"link leading out", linkingOut, {}, Code::unsafeArchive},
        {"nested too deep", support::archiveEntries(support::packFiles(), "outer/inner/"), {}, Code::badArchive},
    };
    // The archives are built in one call. The index in the file name ties each one to its case,
    // and the loop below builds the same name again.
    QList<std::pair<QString, nlohmann::json>> archives;
    for (qsizetype i = 0; i < cases.size(); ++i)
        archives.append({serverRoot + QString("/case%1.tar.gz").arg(i), cases[i].entries});
    archives.append({serverRoot + "/good.tar.gz", good});
    support::buildArchives(archives);

    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = QString("/case%1.tar.gz").arg(i);
        // The cut is made before the digest is taken, so the shortened file passes the checksum
        // and the failure has to come from unpacking.
        if (c.truncate) {
            QFile file(serverRoot + path);
            file.open(QIODevice::ReadWrite);
            file.resize(file.size() / 2);
        }
        // An empty pair of braces in the table is a null json value, and for that no rule is set.
        if (!c.rule.is_null())
            server.setRule(path, c.rule);
        // Tests for null and not for empty: a digest left at its default means the archive's own,
        // while a case can still pass an empty one through.
        const QString digest = c.digest.isNull() ? *sculptory::storage::Sha256::hexOfFile(serverRoot + path) : c.digest;
        // The server's record runs on across the cases, so only the difference tells whether this
        // case downloaded.
        const int getsBefore = requestCount("GET");

        EngineInstaller installer("engine", EnginePackRelease{server.url(path), digest, "3.11", "", {}});
        installer.setRetryWait(noWait);
        const std::optional<EnginePackError> error = install(installer);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.expected) << error->description().toStdString();
        EXPECT_FALSE(error->description().isEmpty());
        EXPECT_EQ(requestCount("GET") > getsBefore, c.downloads);
        EXPECT_EQ(installer.state(), EnginePackState::notInstalled());
        EXPECT_FALSE(installer.verifyStartedAt());
        expectNoPartialPack();
        // Where "../../escaped.txt" would land depends on the folder it is resolved from: the
        // workspace when taken from the pack folder, Engines when taken from .staging. From a
        // folder inside .staging it would be the pack folder, which expectNoPartialPack has just
        // checked.
        EXPECT_FALSE(QFileInfo::exists(workspace + "/escaped.txt"));
        EXPECT_FALSE(QFileInfo::exists(workspace + "/Engines/escaped.txt"));
    }
    EXPECT_FALSE(QFileInfo::exists("/etc/evil.conf"));

    // The next install after all of that succeeds.
    EngineInstaller installer("engine", EnginePackRelease{server.url("/good.tar.gz"),
                                                          *sculptory::storage::Sha256::hexOfFile(serverRoot + "/good.tar.gz"),
                                                          "3.11", "", {}});
    EXPECT_EQ(install(installer), std::nullopt);
    EXPECT_EQ(installer.state(), EnginePackState::ready("3.11"));
}

TEST_F(EngineInstallerInstall, StoppingTheDownloadLeavesNothingAndStaysStopped)
{
    const EnginePackRelease published = publish(nestedPackEntries(""));
    // Some 37 pieces of 16384 bytes at 100 ms each make the download last over three seconds, long
    // enough to be stopped halfway.
    server.setRule(kArchivePath, {{"drip_bytes", 16384}, {"drip_delay_ms", 100}});
    EngineInstaller installer("engine", published);

    std::optional<std::optional<EnginePackError>> result;
    installer.installCurrentRelease([&](const std::optional<EnginePackError>& error) { result = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return installer.state().progress() > 0.0; }, 20000));
    installer.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    ASSERT_TRUE(*result);
    // A stop reaches the callback as an error of its own kind, so callers must tell it apart from
    // a failure.
    EXPECT_TRUE((*result)->isCancellation());
    EXPECT_EQ(installer.state(), EnginePackState::notInstalled());

    // Progress reports still under way must not bring the installing state back.
    bool installingAgain = false;
    // Connected only after the stop has been reported, so the flag catches late changes alone.
    QObject::connect(&installer, &EngineInstaller::stateChanged, [&] { installingAgain = true; });
    // Spans several of the server's 100 ms steps, so a report still on its way has time to arrive.
    QTest::qWait(700);
    EXPECT_FALSE(installingAgain);
    EXPECT_EQ(installer.state(), EnginePackState::notInstalled());
    expectNoPartialPack();
}
