/*
 * Runs ArchiveInstaller::perform from download to finished folder against a loopback HTTP server.
 * A test publishes bytes with publishParts, may give the server rules for failing or dropping a
 * connection, and calls install, which passes callbacks that record progress in reports and
 * back-off delays in waits. The results are then judged by the status, the files in the hub
 * folder, the requests the server saw and the two records. The archives are shared by the suite,
 * while the served folder, the local folder and the server are new for each test.
 */
#include "storage/ArchiveInstaller.h"
#include "storage/DiskUsage.h"
#include "storage/ModelManifest.h"
#include "storage/Sha256.h"

#include "StorageTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace sculptory::storage;
using namespace sculptory::testing;
using nlohmann::json;

namespace {

// One call of the progress callback, stored in the order in which the calls arrive.
struct Report {
    double fraction;
    QString detail;
};

// Archives of the model "Pack" published in parts on a local release server.
class ArchiveInstallerTest : public ::testing::Test {
protected:
    ArchiveInstallerTest()
    {
        row.id = "pack";
        row.name = "Test Pack";
        // The same name as the last part of installFolder and as the top folder inside the
        // archives; the three have to agree.
        row.installFolderName = "Pack";
        installFolder = local.filePath("HFCache/hub/Pack");
    }

    // The archives are written once for the suite: a good one and one that climbs out with "../x".
    static void SetUpTestSuite()
    {
        archives = std::make_unique<TempDir>();
        json files = json::array({{{"name", "Pack/snapshots/main/config.json"}, {"data", "{\"ok\": true}"}}});
        // Each weights file repeats its own letter (a, b, c), so a test can tell from the content
        // which one it reads. The noise added afterwards gives the archive enough bulk to be cut
        // in mid-transfer.
        for (int i = 0; i < 3; ++i)
            files.push_back({{"name", "Pack/weights" + std::to_string(i) + ".bin"}, {"data", std::string(90000, char('a' + i))}});
        files.push_back({{"name", "Pack/noise.bin"}, {"noise", 200000}});
        // Two further archives serve single tests: "big" is long enough to be interrupted again
        // and again, and "bomb" is 20 MiB of zeros that pack into very little.
        ASSERT_TRUE(makeArchives({{archives->filePath("good.tar.gz").toStdString(), files},
                                  {archives->filePath("climbing.tar.gz").toStdString(),
                                   json::array({{{"name", "Pack/ok"}, {"data", "ok"}}, {{"name", "../x"}, {"data", "evil"}}})},
                                  {archives->filePath("big.tar.gz").toStdString(),
                                   json::array({{{"name", "Pack/noise.bin"}, {"noise", 900000}}})},
                                  {archives->filePath("bomb.tar.gz").toStdString(),
                                   json::array({{{"name", "Pack/zeros.bin"}, {"zeros", 20 * 1024 * 1024}}})}}));
    }
    // Frees the folder at the end of the suite instead of leaving it to the destruction of static
    // objects at exit.
    static void TearDownTestSuite() { archives.reset(); }

    void SetUp() override { archive = readFile(archives->filePath("good.tar.gz")); }

    // Cuts `bytes` into `count` parts "name.partNN" on the server and returns their addresses.
    QList<QUrl> publishParts(const QByteArray& bytes, int count, const QString& name = "pack.tar.gz")
    {
        QList<QUrl> urls;
        // Adding 1 makes sure that the parts cover every byte. With 10 bytes in 3 parts the step
        // is 4, which gives 4, 4 and 2 bytes; mid() shortens the last piece by itself.
        const qsizetype step = bytes.size() / count + 1;
        for (int i = 0; i < count; ++i) {
            // The number is padded to two digits, as in "pack.tar.gz.part00". Server rules in the
            // tests spell out these paths, so the two must match.
            const QString part = QString("%1.part%2").arg(name).arg(i, 2, 10, QChar('0'));
            served.writeFile(part, bytes.mid(i * step, step));
            urls << server.url("/" + part);
        }
        return urls;
    }

    sculptory::core::Status install(const QList<QUrl>& parts, const QString& sha, qint64 total = 0,
                                    const CancelToken& cancel = {})
    {
        // Only reports start afresh with each call. The entries in waits pile up over several
        // installs, so a test that compares them after a second run clears them itself.
        reports.clear();
        return ArchiveInstaller::perform(
            row, parts, sha, total, installFolder,
            [this](double fraction, const QString& detail) { reports.push_back({fraction, detail}); }, cancel,
            [this](double seconds, const CancelToken& token) {
                // Stands in for the real sleep: it notes the delay and returns at once, so a full
                // back-off of 4 + 8 + 16 + 30 seconds costs no time. Returning false tells the
                // installer that it was cancelled while waiting.
                waits.push_back(seconds);
                if (cancelDuringWait)
                    token.cancel();
                return !token.isCancelled();
            });
    }

    // Names starting with a dot are left out because QDir::Hidden is not set, so the staging
    // folder does not appear here and has to be checked by its own path. A hub folder that does
    // not exist also gives an empty list.
    QStringList hubFolder() const { return QDir(local.filePath("HFCache/hub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    static inline std::unique_ptr<TempDir> archives;
    TempDir served;
    TempDir local;
    // Must be declared after served, since members are initialised in that order and the server
    // needs the path of that folder.
    LoopbackHttpServer server{served.path()};
    ModelManifest row;
    QString installFolder;
    QByteArray archive;
    std::vector<Report> reports;
    std::vector<double> waits;
    bool cancelDuringWait = false;
};

TEST_F(ArchiveInstallerTest, JoinsVerifiesAndUnpacksSeveralParts)
{
    local.writeFile("HFCache/hub/Pack/stale.bin", "from an older install");
    const auto status = install(publishParts(archive, 3), Sha256::hexOf(archive));
    ASSERT_TRUE(status.ok()) << status.error().what();

    EXPECT_EQ(readFile(installFolder + "/snapshots/main/config.json"), "{\"ok\": true}");
    EXPECT_EQ(readFile(installFolder + "/weights2.bin"), QByteArray(90000, 'c'));
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/stale.bin")) << "the old folder is replaced";
    EXPECT_EQ(hubFolder(), QStringList({"Pack"})) << "no part or joined archive is left";

    // Each part owns a third of the first 90 %; then verifying, extracting, done.
    ASSERT_GE(reports.size(), 6u);
    double last = 0;
    for (const Report& report : reports) {
        EXPECT_GE(report.fraction, last - 1e-9) << report.detail.toStdString();
        last = report.fraction;
        // With three parts each share is 0.9 / 3 = 0.3, so part 1 stays within 0 to 0.3 and part 3
        // starts at 0.6. The 1e-9 only absorbs rounding.
        if (report.detail == "Downloading part 1 of 3\u2026") {
            EXPECT_LE(report.fraction, 0.3 + 1e-9);
        }
        if (report.detail == "Downloading part 3 of 3\u2026") {
            EXPECT_GE(report.fraction, 0.6 - 1e-9);
        }
    }
    const auto tail = std::vector<Report>(reports.end() - 3, reports.end());
    EXPECT_EQ(tail[0].detail, "Verifying\u2026");
    EXPECT_DOUBLE_EQ(tail[0].fraction, 0.92);
    EXPECT_EQ(tail[1].detail, "Extracting\u2026");
    EXPECT_DOUBLE_EQ(tail[1].fraction, 0.95);
    EXPECT_EQ(tail[2].detail, "Installed");
    EXPECT_DOUBLE_EQ(tail[2].fraction, 1.0);
    EXPECT_TRUE(waits.empty());
}

TEST_F(ArchiveInstallerTest, ASinglePartReportsItsPercentage)
{
    served.writeFile("single.tar.gz", archive);
    ASSERT_TRUE(install({server.url("/single.tar.gz")}, Sha256::hexOf(archive), archive.size()).ok());
    EXPECT_TRUE(reports.front().detail.startsWith("Downloading\u2026 "));
    // Searching backwards finds the last download report. It must show 100% at 0.9, because the
    // remaining tenth belongs to verifying and extracting.
    const auto finalDownload = std::find_if(reports.rbegin(), reports.rend(),
                                            [](const Report& r) { return r.detail.startsWith("Downloading"); });
    EXPECT_EQ(finalDownload->detail, "Downloading\u2026 100%");
    EXPECT_DOUBLE_EQ(finalDownload->fraction, 0.9);
}

TEST_F(ArchiveInstallerTest, AChecksumMismatchKeepsNothing)
{
    // The digest is well formed but belongs to other bytes, so both parts download normally and
    // only the comparison can fail.
    const auto status = install(publishParts(archive, 2), Sha256::hexOf("another archive"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().title(), "Checksum mismatch");
    EXPECT_EQ(status.error().explanation(), "The Test Pack download failed sha256 verification.");
    EXPECT_TRUE(hubFolder().isEmpty());
}

TEST_F(ArchiveInstallerTest, AnArchiveThatClimbsOutIsRefused)
{
    const QByteArray climbing = readFile(archives->filePath("climbing.tar.gz"));
    // The checksum matches this archive, so it passes verification and the refusal has to come
    // from unpacking.
    const auto status = install(publishParts(climbing, 1, "climbing"), Sha256::hexOf(climbing));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().title(), "Couldn\u2019t extract the download");
    EXPECT_FALSE(QFileInfo::exists(local.filePath("HFCache/x")));
    EXPECT_FALSE(QFileInfo::exists(installFolder)) << "a half-unpacked folder could pass for installed";
}

TEST_F(ArchiveInstallerTest, ARunKilledWhileUnpackingIsNotInstalledAndItsCheckedArchiveIsReused)
{
    // What a kill during unpacking leaves: the complete archive and a half-unpacked hidden
    // folder, but nothing under the install name.
    local.writeFile("HFCache/hub/Pack.part0.tar.gz", archive);
    // Only 100 bytes, where the archive holds 90000. The size check after the install therefore
    // shows that the leftover was not taken over as it was.
    local.writeFile("HFCache/hub/.Pack.unpacking/Pack/weights0.bin", QByteArray(100, 'a'));
    EXPECT_FALSE(QFileInfo::exists(installFolder));

    // The next run unpacks that archive without downloading anything (the server has nothing).
    const auto status = install({server.url("/gone.tar.gz")}, Sha256::hexOf(archive), archive.size());
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(installFolder + "/weights0.bin"), QByteArray(90000, 'a'));
    EXPECT_EQ(hubFolder(), QStringList({"Pack"}));
    // Asked for by path because the folder name starts with a dot and hubFolder does not list it.
    EXPECT_FALSE(QFileInfo::exists(ArchiveInstaller::stagingFolder(installFolder)));

    // A kept archive that fails the check is thrown away and downloaded again.
    DiskUsage::removeItem(installFolder);
    local.writeFile("HFCache/hub/Pack.part0.tar.gz", "truncated");
    served.writeFile("single.tar.gz", archive);
    ASSERT_TRUE(install({server.url("/single.tar.gz")}, Sha256::hexOf(archive), archive.size()).ok());
    EXPECT_EQ(readFile(installFolder + "/weights1.bin"), QByteArray(90000, 'b'));
}

TEST_F(ArchiveInstallerTest, AnUpdateThatFailsToUnpackLeavesTheWorkingInstall)
{
    local.writeFile("HFCache/hub/Pack/weights0.bin", "the installed weights");
    const QByteArray climbing = readFile(archives->filePath("climbing.tar.gz"));
    ASSERT_FALSE(install(publishParts(climbing, 1, "climbing"), Sha256::hexOf(climbing)).ok());
    EXPECT_EQ(readFile(installFolder + "/weights0.bin"), "the installed weights");
    EXPECT_EQ(hubFolder(), QStringList({"Pack"}));
}

TEST_F(ArchiveInstallerTest, RetriesAPartWithGrowingWaits)
{
    const QList<QUrl> parts = publishParts(archive, 2);
    server.setRule("/pack.tar.gz.part00", {{"status", 503}, {"times", 2}});
    const auto status = install(parts, Sha256::hexOf(archive));
    ASSERT_TRUE(status.ok()) << status.error().what();
    // One wait before each retry: the first two tries meet status 503, the third succeeds.
    EXPECT_EQ(waits, (std::vector<double>{4, 8}));
    const auto retry = std::find_if(reports.begin(), reports.end(),
                                    [](const Report& r) { return r.detail.startsWith("Connection lost"); });
    ASSERT_NE(retry, reports.end());
    EXPECT_EQ(retry->detail, "Connection lost. Retrying part 1\u2026");
    EXPECT_DOUBLE_EQ(retry->fraction, 0.0);

    // The fifth failure of a part ends the install with that failure; the count starts
    // again for every part.
    waits.clear();
    // Another name gives these parts their own addresses, so the rules set below cannot mix with
    // the one set above.
    const QList<QUrl> again = publishParts(archive, 2, "again.tar.gz");
    server.setRule("/again.tar.gz.part00", {{"status", 503}, {"times", 1}});
    server.setRule("/again.tar.gz.part01", {{"status", 500}});
    const auto failed = install(again, Sha256::hexOf(archive));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().explanation(), "The server answered with status 500 for again.tar.gz.part01.");
    // The first 4 belongs to part00, which fails once. The other four belong to part01, which
    // waits after failures one to four and gives up at the fifth without a further wait.
    EXPECT_EQ(waits, (std::vector<double>{4, 4, 8, 16, 30}));
}

TEST_F(ArchiveInstallerTest, CancellingDuringAWaitKeepsThePartFile)
{
    const QList<QUrl> parts = publishParts(archive, 1);
    // The connection drops once, after 40000 bytes. That leads to the first back-off, where the
    // flag below makes the waiting callback cancel the install.
    server.setRule("/pack.tar.gz.part00", {{"drop_after", 40000}, {"times", 1}});
    cancelDuringWait = true;
    ASSERT_FALSE(install(parts, Sha256::hexOf(archive)).ok());
    EXPECT_EQ(waits.size(), 1u);
    // An unfinished part carries ".download" in its name; a complete one is called
    // Pack.part0.tar.gz. The name is what keeps a partial file from passing for a complete one.
    EXPECT_EQ(QFileInfo(local.filePath("HFCache/hub/Pack.download.part0.tar.gz")).size(), 40000);

    // The next run resumes that part.
    cancelDuringWait = false;
    // The default token is built anew for each call, so the cancellation of the first run does not
    // reach this one.
    ASSERT_TRUE(install(parts, Sha256::hexOf(archive)).ok());
    // Bytes count from 0, so with 40000 bytes on disk the first one still needed is number 40000.
    EXPECT_EQ(server.requests().back()["headers"]["Range"], "bytes=40000-");
}

TEST_F(ArchiveInstallerTest, AnArchiveWithoutAPublishedChecksumIsNotDownloaded)
{
    const auto status = install(publishParts(archive, 1), "");
    ASSERT_FALSE(status.ok());
    // The part really is being served, so an empty request list means that the refusal came before
    // any download.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ArchiveInstallerTest, CompletePartsAreNotFetchedAgainAndStaleOnesAreReplacedOnce)
{
    const QList<QUrl> parts = publishParts(archive, 3);
    server.setRule("/pack.tar.gz.part01", {{"status", 404}});
    const auto missing = install(parts, Sha256::hexOf(archive));
    ASSERT_FALSE(missing.ok());
    // Status 404 ends the install at once, unlike the 500 and 503 answers that are retried. Part 0
    // is complete by then and stays, while part 2 has not been asked for yet.
    EXPECT_TRUE(waits.empty()) << "a missing part is not asked for again";
    EXPECT_TRUE(QFileInfo::exists(ArchiveInstaller::completePartPath(installFolder, 0)));

    // The next run asks only for the parts it does not hold.
    server.clearRules();
    // The server keeps its request list over both runs, so the second run is read from this
    // position on.
    const qsizetype before = server.requests().size();
    ASSERT_TRUE(install(parts, Sha256::hexOf(archive)).ok());
    QStringList asked;
    for (qsizetype i = before; i < server.requests().size(); ++i)
        asked << QString::fromStdString(server.requests()[i]["path"].get<std::string>());
    EXPECT_EQ(asked, QStringList({"/pack.tar.gz.part01", "/pack.tar.gz.part02"}));
    EXPECT_EQ(hubFolder(), QStringList({"Pack"}));

    // Parts left by an older archive fail the check together; everything is fetched once more.
    DiskUsage::removeItem(installFolder);
    local.writeFile("HFCache/hub/Pack.part0.tar.gz", "an older archive's first part");
    const auto replaced = install(parts, Sha256::hexOf(archive));
    ASSERT_TRUE(replaced.ok()) << replaced.error().what();
    EXPECT_EQ(readFile(installFolder + "/weights2.bin"), QByteArray(90000, 'c'));
}

TEST_F(ArchiveInstallerTest, ASinglePartIsUnpackedWhereItLies)
{
    served.writeFile("single.tar.gz", archive);
    QStringList whileExtracting;
    const auto status = ArchiveInstaller::perform(
        row, {server.url("/single.tar.gz")}, Sha256::hexOf(archive), archive.size(), installFolder,
        [&](double, const QString& detail) {
            // The folder is looked at from inside the progress callback, while the archive is
            // still there. A single entry shows that no joined copy was written next to the part.
            if (detail == "Extracting\u2026")
                whileExtracting = hubFolder();
        });
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(whileExtracting, QStringList({"Pack.part0.tar.gz"})) << "no second copy of the archive";
}

TEST_F(ArchiveInstallerTest, ATryThatMovedTheFileForwardStartsTheRetryCountAgain)
{
    // Six cuts, each after more than a stall window's worth at the floor: the part still
    // arrives, where six failures without progress would end the install.
    const QByteArray big = readFile(archives->filePath("big.tar.gz"));
    served.writeFile("big.tar.gz", big);
    // If every try resumes where the last one stopped, six cuts bring in 6 x 130000 = 780000 bytes
    // and the next try fetches the rest.
    server.setRule("/big.tar.gz", {{"drop_after", 130000}, {"times", 6}});
    const auto status = install({server.url("/big.tar.gz")}, Sha256::hexOf(big), big.size());
    ASSERT_TRUE(status.ok()) << status.error().what();
    // More tries than the retry limit allows in a row, each after the first back-off: the
    // count started again after every try that made progress. (A cut that lands after the
    // last byte costs no retry, so there may be one fewer than six.)
    EXPECT_GE(waits.size(), 5u);
    // The number of waits may vary, so the expected list takes its length from waits; what matters
    // is that none grew beyond the first delay of 4.
    EXPECT_EQ(waits, std::vector<double>(waits.size(), 4.0));
}

TEST_F(ArchiveInstallerTest, AnArchiveThatUnpacksFarBeyondItsSizeIsRefused)
{
    const QByteArray bomb = readFile(archives->filePath("bomb.tar.gz"));
    // Guards the premise of the test: the download must be tiny beside the 20 MiB it unpacks to.
    // The call to perform takes no cap, so the limit that refuses this archive is the installer's
    // own.
    ASSERT_LT(bomb.size(), 200000);
    served.writeFile("bomb.tar.gz", bomb);
    const auto status = install({server.url("/bomb.tar.gz")}, Sha256::hexOf(bomb), bomb.size());
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().explanation().startsWith("The archive unpacks to more than")) << status.error().what();
    EXPECT_TRUE(hubFolder().isEmpty()) << "neither the archive nor a half folder is kept";
}

TEST_F(ArchiveInstallerTest, AFullDriveIsSaidAtOnce)
{
    QString whyNot;
    // Mounted over HFCache, so whatever is written to the hub folder has to share 262144 bytes,
    // while the served files stay off it. The unpacked files alone need 3 x 90000 + 200000 =
    // 470000 bytes, so this install can never fit.
    const auto volume = ScratchMount::mountTmpfs(local.filePath("HFCache"), 256 * 1024, &whyNot);
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();
    served.writeFile("single.tar.gz", archive);

    // With the size published, the space check refuses before anything is fetched, counting
    // what the archive may unpack to.
    const auto refused = install({server.url("/single.tar.gz")}, Sha256::hexOf(archive), archive.size());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().title(), "Not enough space");
    EXPECT_TRUE(refused.error().explanation().startsWith("The download needs about 17 MB free")) << refused.error().what();
    EXPECT_TRUE(server.requests().empty());

    // Without it, the download meets the full drive and says so, without retrying.
    const auto full = install({server.url("/single.tar.gz")}, Sha256::hexOf(archive));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().title(), "Not enough space");
    // Nothing has cleared waits, so this covers both installs: neither the early refusal nor the
    // full drive led to a retry.
    EXPECT_TRUE(waits.empty());
}

TEST(DownloadRetry, Delays)
{
    EXPECT_EQ(DownloadRetry::delaySeconds(0), 4);
    EXPECT_EQ(DownloadRetry::delaySeconds(1), 8);
    EXPECT_EQ(DownloadRetry::delaySeconds(2), 16);
    // The delays double from 4, but the fourth is 30 where doubling would give 32.
    EXPECT_EQ(DownloadRetry::delaySeconds(3), 30);
    CancelToken cancelled;
    cancelled.cancel();
    // False means cancelled, the same convention that the waiting callback in install follows.
    EXPECT_FALSE(DownloadRetry::sleepCancellably(30, cancelled));
}

} // namespace
