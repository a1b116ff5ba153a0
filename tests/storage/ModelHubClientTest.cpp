/*
 * Exercises installing a model from a hub repository: reading the file list, checking paths and
 * digests, downloading with retries and resume, and patching or laying out the result. The parser,
 * patch and pattern tests call static functions directly, while the fixture tests run whole
 * installs against a loopback server that plays the hub. In those, a test publishes file bodies
 * and a JSON listing under separate server paths, runs the install, then inspects the folder on
 * disk, the progress reports, the requested waits and the server's request log. The listing and
 * the bodies are set independently, which is how a test makes them disagree. The log and the
 * recorded waits carry over from one install to the next within a test, whereas the reports start
 * afresh.
 */
#include "storage/DiskUsage.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelHubClient.h"
#include "storage/ModelManifest.h"
#include "storage/ModelSources.h"
#include "storage/Sha256.h"

#include "StorageTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace sculptory::storage;
using namespace sculptory::testing;
using nlohmann::json;

namespace {

TEST(ModelHubFileList, ReadsSiblingsAndSkipsWhatIsNotAFile)
{
    // Six entries go in and three come out: the ones whose name is a number or absent are dropped
    // without failing the list. The digest is given in upper case because the parser is expected
    // to lower it, so that later comparisons with computed hex can be exact.
    const QByteArray body = R"({"id": "owner/repo", "siblings": [
        {"rfilename": "model.ckpt", "size": 1234, "lfs": {"sha256": "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789", "size": 1234}},
        {"rfilename": "sub/config.json", "size": 10},
        {"rfilename": "README.md"},
        {"rfilename": 7, "size": 1},
        {},
        {"size": 3}
    ]})";
    const auto files = ModelHubClient::parseFileList(body, "owner/repo");
    ASSERT_TRUE(files.ok()) << files.error().what();
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ(files->at(0), (ModelHubClient::RemoteFile{"model.ckpt", 1234,
                                                          QString("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"), std::nullopt}));
    EXPECT_EQ(files->at(1), (ModelHubClient::RemoteFile{"sub/config.json", 10, std::nullopt, std::nullopt}));
    // A missing size is read as 0, so 0 in a parsed entry can mean "not stated" as well as "empty
    // file".
    EXPECT_EQ(files->at(2), (ModelHubClient::RemoteFile{"README.md", 0, std::nullopt, std::nullopt}));

    const auto empty = ModelHubClient::parseFileList(R"({"siblings": []})", "owner/repo");
    ASSERT_TRUE(empty.ok());
    // An empty siblings array is a valid answer with no files, unlike a missing one, which the
    // next test expects to be an error.
    EXPECT_TRUE(empty->isEmpty());
}

TEST(ModelHubFileList, RefusesAnswersThatAreNoListing)
{
    // The bodies fail at different depths: not JSON, an object without siblings, a top-level
    // array, siblings of the wrong type, and siblings whose entries are not objects. The last
    // differs from the empty object {} above, which is merely skipped.
    for (const char* body : {"<!DOCTYPE html><html>rate limited</html>", R"({"error": "Repository not found"})", "{}",
                             "[]", R"({"siblings": {"a": 1}})", R"({"siblings": [1, 2]})"}) {
        SCOPED_TRACE(body);
        const auto files = ModelHubClient::parseFileList(body, "owner/repo");
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error().title(), "Couldn\u2019t fetch the model file list");
        EXPECT_TRUE(files.error().explanation().startsWith("Hugging Face returned an unexpected response for owner/repo."));
    }
}

TEST(ModelHubFileList, RefusesLargeFilesWhoseDigestCannotBeChecked)
{
    // Skipping such a digest would let the file in unchecked.
    for (const char* lfs : {R"({"sha256": 12})", R"({"sha256": "abc"})", R"({"sha256": null})", R"({"size": 5})",
                            R"({"sha256": "g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})",
                            R"("sha256")", "[]"}) {
        SCOPED_TRACE(lfs);
        // The sound config.json entry comes first, so the test also shows that one bad digest
        // fails the whole list instead of dropping just its own entry.
        const QByteArray body = QByteArray(R"({"siblings": [{"rfilename": "config.json", "size": 2},)")
                                + R"( {"rfilename": "model.ckpt", "size": 5, "lfs": )" + lfs + "}]}";
        const auto files = ModelHubClient::parseFileList(body, "owner/repo");
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error().title(), "Couldn\u2019t fetch the model file list");
        EXPECT_TRUE(files.error().explanation().endsWith("The checksum listed for \u201Cmodel.ckpt\u201D is not a SHA-256 digest."))
            << files.error().what();
    }
    // A file outside large-file storage has no digest to check.
    const auto plain = ModelHubClient::parseFileList(R"({"siblings": [{"rfilename": "a.json", "lfs": null}]})", "owner/repo");
    ASSERT_TRUE(plain.ok());
    // An explicit null counts as having no large-file record, in contrast to the empty array and
    // the bare string refused above.
    EXPECT_EQ(plain->at(0).lfsSha256, std::nullopt);
}

// The git object id the hub lists for a small file.
QString gitBlobId(const QByteArray& bytes)
{
    // Git hashes a header before the content: the word blob, a space, the decimal size and a zero
    // byte. For "{}" the SHA-1 input is therefore "blob 2", a zero byte, then "{}". The zero byte
    // is built with a count and a character because a "\0" literal would convert to an empty array
    // and vanish from the hash.
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray("blob ") + QByteArray::number(bytes.size())
                                                            + QByteArray(1, '\0') + bytes,
                                                        QCryptographicHash::Sha1)
                                   .toHex());
}

// A hub repository "owner/repo" served from a temporary folder.
class ModelHubInstallTest : public ::testing::Test {
protected:
    // Leaves row.sha256 empty, so the digests in the listing decide unless a test adds a pin. The
    // install folder is only named here, not created; tests that need something in it beforehand
    // make it themselves.
    ModelHubInstallTest()
    {
        row.id = "test-repo";
        row.name = "Test Repo";
        row.repoID = "owner/repo";
        row.installFolderName = "Repo";
        row.installMarker = "model.ckpt";
        installFolder = local.filePath("Models/Repo");
    }

    // Publishes files and the listing: LFS digests where `lfs` says so, git object ids for
    // the others, as the hub lists them.
    void publish(const QList<std::pair<QString, QByteArray>>& files, const QSet<QString>& lfs = {},
                 const QHash<QString, QString>& wrongDigests = {})
    {
        json siblings = json::array();
        for (const auto& [path, bytes] : files) {
            served.writeFile("owner/repo/resolve/main/" + path, bytes);
            json sibling = {{"rfilename", path.toStdString()}, {"size", bytes.size()}};
            // An entry of wrongDigests has an effect only for a path that is also in lfs; other
            // files get the correct git object id regardless. The body served stays the true one,
            // so the mismatch lies in the listing alone.
            if (lfs.contains(path))
                sibling["lfs"] = {{"sha256", wrongDigests.value(path, Sha256::hexOf(bytes)).toStdString()}};
            else
                sibling["blobId"] = gitBlobId(bytes).toStdString();
            siblings.push_back(sibling);
        }
        setListing(siblings);
    }

    void setListing(const json& siblings)
    {
        // The listing is a canned response on the API path, separate from the files served out of
        // the folder. Setting it again replaces the previous one, including a failure status a
        // test had put on that path.
        server.setRule("/api/models/owner/repo", {{"body", json{{"siblings", siblings}}.dump()}});
    }

    // Runs one install with hooks that record instead of act. The default argument makes a fresh
    // token for each call, so a run cancelled through its wait hook does not cancel the next one.
    sculptory::core::Status install(const CancelToken& cancel = {})
    {
        // Only the reports are reset; waits keeps accumulating, so a test that compares it after a
        // second install has to clear it first.
        reports.clear();
        return ModelHubClient::performDownload(
            row, installFolder, server.url("/"),
            [this](double fraction, const QString& detail) { reports.push_back({fraction, detail}); }, cancel,
            [this](double seconds, const CancelToken& token) {
                // Notes the requested delay and returns at once, which keeps the retry tests fast.
                // Returning false tells the downloader that the wait was cut short by
                // cancellation.
                waits.push_back(seconds);
                if (cancelDuringWait)
                    token.cancel();
                return !token.isCancelled();
            });
    }

    // Paths requested under the main revision, in the order they arrived and relative to the
    // repository. The server's log covers the whole test, so a caller interested in a later run
    // has to skip the entries it had before.
    QStringList fileGets() const
    {
        QStringList paths;
        for (const json& request : server.requests()) {
            const QString path = QString::fromStdString(request["path"].get<std::string>());
            if (path.contains("/resolve/main/"))
                paths << path.section("/resolve/main/", 1);
        }
        return paths;
    }

    TempDir served;
    TempDir local;
    // Must stay declared after served, since its initializer reads that folder's path. Members are
    // destroyed in reverse order, so the server also goes away before the folder it serves.
    LoopbackHttpServer server{served.path()};
    ModelManifest row;
    QString installFolder;
    std::vector<std::pair<double, QString>> reports;
    std::vector<double> waits;
    bool cancelDuringWait = false;
};

TEST_F(ModelHubInstallTest, InstallsEveryFileAndSkipsThemNextTime)
{
    const QByteArray weights = generatedBytes(700000);
    // The old model id appears twice so that a patch replacing just the first occurrence would
    // fail the comparison below.
    const QByteArray pipeline = R"({"rembg": "briaai/RMBG-2.0", "again": "briaai/RMBG-2.0"})";
    publish({{"model.ckpt", weights}, {"sub dir/config.json", "{}"}, {"pipeline.json", pipeline}}, {"model.ckpt"});

    const auto status = install();
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(installFolder + "/model.ckpt"), weights);
    EXPECT_EQ(readFile(installFolder + "/sub dir/config.json"), "{}");
    const QString patched = QString(pipeline).replace("briaai/RMBG-2.0", ModelSources::biRefNetRepoID());
    EXPECT_EQ(readFile(installFolder + "/pipeline.json"), patched.toUtf8());
    ASSERT_FALSE(reports.empty());
    // Files are handled in listing order, so the final report names the last one published, at a
    // fraction of 1.
    EXPECT_EQ(reports.back().second, "pipeline.json");
    EXPECT_NEAR(reports.back().first, 1.0, 1e-9);
    // Hidden entries are included because the bookkeeping files start with a dot; a plain file
    // listing would pass even if they were still there. Folders are left out, which is why "sub
    // dir" is not expected.
    EXPECT_EQ(QDir(installFolder).entryList(QDir::Hidden | QDir::Files), QStringList({"model.ckpt", "pipeline.json"}))
        << "no validator files are left behind";

    // A second run takes complete files as done; the patched file no longer has its listed
    // size and is fetched again whole.
    const int getsBefore = int(fileGets().size());
    ASSERT_TRUE(install().ok());
    EXPECT_EQ(fileGets().mid(getsBefore), QStringList({"pipeline.json"}));
    // No Range header shows that the patched bytes on disk were not taken for the start of the
    // listed file. Resuming from them would join altered content to the original's tail.
    EXPECT_FALSE(server.requests().back()["headers"].contains("Range"));
    EXPECT_EQ(reports.front().second, "Verified model.ckpt");
    EXPECT_EQ(reports[1].second, "Verified sub dir/config.json");
    EXPECT_EQ(readFile(installFolder + "/pipeline.json"), patched.toUtf8());
}

TEST_F(ModelHubInstallTest, ACutFileResumesOnTheNextRun)
{
    const QByteArray weights = generatedBytes(1500000);
    publish({{"model.ckpt", weights}}, {"model.ckpt"});
    // The rule cuts one response after 600000 of the 1500000 bytes and is then used up, so the
    // second run gets normal service.
    server.setRule("/owner/repo/resolve/main/model.ckpt", {{"drop_after", 600000}, {"times", 1}});

    cancelDuringWait = true; // the run ends while it waits to retry
    ASSERT_FALSE(install().ok());
    // The partial data sits under the file's final name, so the name existing does not mean the
    // file is complete. Its size is read here because the next run is expected to continue from
    // exactly that offset.
    const qint64 kept = QFileInfo(installFolder + "/model.ckpt").size();
    ASSERT_GT(kept, 0);
    cancelDuringWait = false;
    ASSERT_TRUE(install().ok());
    EXPECT_EQ(readFile(installFolder + "/model.ckpt"), weights);
    EXPECT_EQ(server.requests().back()["headers"]["Range"], "bytes=" + std::to_string(kept) + "-");
}

TEST_F(ModelHubInstallTest, AChecksumMismatchKeepsNothing)
{
    // config.json is listed first and is sound, so it is already installed when model.ckpt fails.
    // The failure removes the bad file but leaves its finished neighbour.
    publish({{"config.json", "{}"}, {"model.ckpt", generatedBytes(300000)}}, {"model.ckpt"},
            {{"model.ckpt", Sha256::hexOf("something else")}});
    const auto status = install();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().title(), "Checksum mismatch");
    EXPECT_EQ(status.error().explanation(), "model.ckpt failed sha256 verification.");
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/model.ckpt"));
    // Without the Hidden filter the dot-named flag is not in this list, so it gets its own check
    // next.
    EXPECT_EQ(QDir(installFolder).entryList(QDir::Files), QStringList({"config.json"}));
    EXPECT_TRUE(QFileInfo::exists(installFolder + "/" + ModelHubClient::kIncompleteFlagName))
        << "the folder still says its install is unfinished";

    // The row's own digest for a path wins over the hub's.
    row.sha256.insert("model.ckpt", Sha256::hexOf(generatedBytes(300000)));
    // The listing still carries the wrong digest, so this run can succeed only if the pin in the
    // row takes precedence over it.
    EXPECT_TRUE(install().ok());
}

TEST_F(ModelHubInstallTest, AFileOfTheRightSizeButWrongContentIsFetchedAgain)
{
    const QByteArray weights = generatedBytes(200000);
    publish({{"model.ckpt", weights}}, {"model.ckpt"});
    // Same length, different bytes: a check by size alone would accept this file as already
    // installed. The digest has to be computed over what is on disk before the download is
    // skipped.
    local.writeFile("Models/Repo/model.ckpt", QByteArray(weights.size(), 'x'));
    ASSERT_TRUE(install().ok());
    EXPECT_EQ(readFile(installFolder + "/model.ckpt"), weights);
}

TEST_F(ModelHubInstallTest, HostileFileNamesAreRefusedBeforeAnythingIsWritten)
{
    local.writeFile("outside/secret", "keep");
    local.makeDir("Models/Repo");
    // A link inside the install folder that leads out of it. A name such as "linked/secret" looks
    // harmless as text, so it is caught only when the path is resolved against the disk.
    ASSERT_TRUE(QFile::link(local.filePath("outside"), installFolder + "/linked"));
    served.writeFile("owner/repo/resolve/main/good.bin", "good");

    for (const char* hostile : {"../escape.bin", "/etc/sculptory-evil", "sub/../../escape.bin", "linked/secret",
                                "linked/new/deeper/file.bin", ""}) {
        SCOPED_TRACE(hostile);
        // The good file comes first, so an install that checked each name just before fetching it
        // would already have requested good.bin. Neither entry has a digest, yet the error is
        // about the path, so the path check comes before the one for missing digests.
        setListing(json::array({{{"rfilename", "good.bin"}, {"size", 4}}, {{"rfilename", hostile}, {"size", 4}}}));
        const auto status = install();
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().explanation().contains("outside the model\u2019s folder"));
    }
    EXPECT_EQ(readFile(local.filePath("outside/secret")), "keep");
    // "linked/new/deeper/file.bin" would need new folders on the far side of the link. Creating
    // parent folders before checking the path would leave them here even though the file itself
    // was refused.
    EXPECT_EQ(QDir(local.filePath("outside")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"secret"}))
        << "no folder was made through the link";
    // From Models/Repo, both "../escape.bin" and "sub/../../escape.bin" lead to Models/escape.bin:
    // the second goes down one level and up two.
    EXPECT_FALSE(QFileInfo::exists(local.filePath("Models/escape.bin")));
    EXPECT_FALSE(QFileInfo::exists(local.filePath("escape.bin")));
    // Every refusal, the links resolved, comes before any download.
    EXPECT_TRUE(fileGets().isEmpty()) << fileGets().join(", ").toStdString();
}

TEST_F(ModelHubInstallTest, NamesOfOurOwnBookkeepingFilesAreRefused)
{
    served.writeFile("owner/repo/resolve/main/good.bin", "good");
    // The flag's name is refused in a subfolder as well as at the top, and the third name is the
    // validator that belongs to good.bin. Accepting them would let repository content stand in for
    // the installer's own record of what is unfinished or resumable.
    for (const char* reserved : {".download-incomplete", "sub/.download-incomplete", ".good.bin.download-validator"}) {
        SCOPED_TRACE(reserved);
        setListing(json::array({{{"rfilename", "good.bin"}, {"size", 4}}, {{"rfilename", reserved}, {"size", 0}}}));
        const auto status = install();
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().explanation().contains("bookkeeping")) << status.error().what();
    }
    EXPECT_TRUE(fileGets().isEmpty());
}

TEST_F(ModelHubInstallTest, ALinkAtAFilesOwnNameIsReplacedNotWrittenThrough)
{
    local.writeFile("outside/victim", "keep");
    local.makeDir("Models/Repo");
    // Here the link stands at the file's own name, not at a parent folder. That case is not
    // refused: the link itself is removed and a regular file takes its place. Opening the path for
    // writing without that step would follow the link and overwrite the victim.
    ASSERT_TRUE(QFile::link(local.filePath("outside/victim"), installFolder + "/good.bin"));
    served.writeFile("owner/repo/resolve/main/good.bin", "good");
    // The git object id is needed for the install to get as far as writing, since a file with no
    // digest is refused up front.
    setListing(json::array({{{"rfilename", "good.bin"}, {"size", 4}, {"blobId", gitBlobId("good").toStdString()}}}));
    const auto status = install();
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(local.filePath("outside/victim")), "keep");
    EXPECT_FALSE(QFileInfo(installFolder + "/good.bin").isSymLink());
    EXPECT_EQ(readFile(installFolder + "/good.bin"), "good");
}

// A listing cut short says so, rather than that the hub answered something unexpected.
TEST_F(ModelHubInstallTest, ACutListingFailsAsACutConnection)
{
    publish({{"model.ckpt", "abc"}});
    const json siblings = json::array({{{"rfilename", "model.ckpt"}, {"size", 3}, {"blobId", gitBlobId("abc").toStdString()}}});
    // Replaces the listing set by publish with the same content cut after 20 bytes. The truncated
    // text is not valid JSON either, so the transfer error has to be reported before the body
    // reaches the parser.
    server.setRule("/api/models/owner/repo", {{"body", json{{"siblings", siblings}}.dump()}, {"drop_after", 20}});
    const auto status = install();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().explanation().contains("the connection closed after 20 of the"))
        << status.error().explanation().toStdString();
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/model.ckpt"));
}

TEST_F(ModelHubInstallTest, FailuresOfTheHubAndCancellation)
{
    server.setRule("/api/models/owner/repo", {{"status", 401}});
    auto status = install();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().title(), "Couldn\u2019t fetch the model file list");

    publish({{"model.ckpt", "abc"}});
    // The listing succeeds this time and only the file is missing, which moves the failure from
    // the list step to the download step.
    server.setRule("/owner/repo/resolve/main/model.ckpt", {{"status", 404}});
    status = install();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().explanation(), "The server answered with status 404 for model.ckpt.");
    EXPECT_TRUE(waits.empty()) << "a missing file is not asked for again";

    CancelToken cancelled;
    cancelled.cancel();
    // Clearing drops the 404 but also the listing, which is itself a rule, so the repository has
    // to be published again. With the server healthy, the cancelled token is the one remaining
    // reason for the install to fail.
    server.clearRules();
    publish({{"model.ckpt", "abc"}});
    EXPECT_FALSE(install(cancelled).ok());
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/model.ckpt"));
}

TEST_F(ModelHubInstallTest, AFileIsRetriedLikeAnArchivePartAndResumes)
{
    const QByteArray weights = generatedBytes(300000);
    publish({{"config.json", "{}"}, {"model.ckpt", weights}}, {"model.ckpt"});
    const QString path = "/owner/repo/resolve/main/model.ckpt";
    server.setRule(path, {{"drop_after", 100000}, {"times", 1}});
    server.setRule("/owner/repo/resolve/main/config.json", {{"status", 503}, {"times", 2}});

    const auto status = install();
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(installFolder + "/model.ckpt"), weights);
    // config.json fails twice and waits 4 then 8 seconds; model.ckpt is cut once and waits 4. The
    // last value shows that the backoff starts again for each file instead of carrying on to 16.
    EXPECT_EQ(waits, (std::vector<double>{4, 8, 4}));
    EXPECT_EQ(server.requests().back()["headers"]["Range"], "bytes=100000-") << "the cut file resumed";
    const bool toldRetrying = std::any_of(reports.begin(), reports.end(), [](const auto& report) {
        return report.second == "Connection lost. Retrying model.ckpt\u2026";
    });
    EXPECT_TRUE(toldRetrying);

    // Five failures in a row end the install with the last one.
    DiskUsage::removeItem(installFolder);
    // install does not reset the waits, so the three from the first run would otherwise precede
    // the ones compared below. The install folder was removed for a similar reason: a finished
    // config.json would be verified on disk and not requested.
    waits.clear();
    server.setRule("/owner/repo/resolve/main/config.json", {{"status", 502}});
    const auto failed = install();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().explanation(), "The server answered with status 502 for config.json.");
    // Five attempts have four waits between them. The delay doubles from 4 to 16, and the next is
    // 30 instead of 32, so it is capped.
    EXPECT_EQ(waits, (std::vector<double>{4, 8, 16, 30}));
}

TEST_F(ModelHubInstallTest, AFileListedWithoutSizeIsNotCompletedByAClosedConnection)
{
    // Nothing but the transfer says when such a file is whole; a connection closed early
    // is a cut, and the retry asks for the rest.
    const QByteArray weights = generatedBytes(300000);
    served.writeFile("owner/repo/resolve/main/model.ckpt", weights);
    // Written by hand because publish states a size for each file. The digest is still present, as
    // the install would be refused without one.
    setListing(json::array({{{"rfilename", "model.ckpt"}, {"lfs", {{"sha256", Sha256::hexOf(weights).toStdString()}}}}}));
    // With no length in the response and none in the listing, neither side gives a byte count to
    // compare the 1000 received bytes with.
    server.setRule("/owner/repo/resolve/main/model.ckpt", {{"no_length", true}, {"drop_after", 1000}, {"times", 1}});

    const auto status = install();
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(installFolder + "/model.ckpt"), weights);
    EXPECT_EQ(waits, (std::vector<double>{4}));
    EXPECT_EQ(server.requests().back()["headers"]["Range"], "bytes=1000-");
    // The flag goes away once the install succeeds; a leftover one would mark a complete folder as
    // unfinished.
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/" + ModelHubClient::kIncompleteFlagName));
}

TEST_F(ModelHubInstallTest, AListingWithAnUncheckableDigestDownloadsNothing)
{
    served.writeFile("owner/repo/resolve/main/model.ckpt", "weights");
    // The same kind of digest the parser test refuses, taken through a whole install: the error
    // has to stop the run before the file is requested.
    setListing(json::array({{{"rfilename", "model.ckpt"}, {"size", 7}, {"lfs", {{"sha256", 12}}}}}));
    const auto status = install();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(fileGets().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/model.ckpt"));
}

TEST(ModelHubPatch, ReplacesOnlyFilesThatNameTheOldModel)
{
    TempDir dir;
    dir.writeFile("pipeline.json", "{\"a\": \"x\"}");
    dir.writeFile("texturing_pipeline.json", "briaai/RMBG-2.0 and briaai/RMBG-2.0");
    dir.writeFile("other.json", "briaai/RMBG-2.0");
    // Taken before the patch runs, so the comparison below can tell a file that was left alone
    // from one rewritten with identical content.
    const QDateTime untouched = QFileInfo(dir.filePath("pipeline.json")).lastModified();
    ModelHubClient::swapRembgToBiRefNet(dir.path());
    const QString id = ModelSources::biRefNetRepoID();
    EXPECT_EQ(readFile(dir.filePath("texturing_pipeline.json")), (id + " and " + id).toUtf8());
    EXPECT_EQ(readFile(dir.filePath("pipeline.json")), "{\"a\": \"x\"}");
    EXPECT_EQ(QFileInfo(dir.filePath("pipeline.json")).lastModified(), untouched);
    // This file does contain the old id but keeps it: the patch goes by file name and does not
    // search every JSON file in the folder.
    EXPECT_EQ(readFile(dir.filePath("other.json")), "briaai/RMBG-2.0");
    ModelHubClient::swapRembgToBiRefNet(dir.filePath("missing")); // passes over what is not there
}

} // namespace

namespace {

constexpr const char* kCommit = "0123456789abcdef0123456789abcdef01234567";

} // namespace

// A hub mirror of weights the maker once shipped as an archive: only the selected files, all
// from the listed commit, laid out as the engines' hub libraries read them.
TEST_F(ModelHubInstallTest, SelectedFilesOfTheListedCommitInTheHubCacheLayout)
{
    const QByteArray config = R"({"hidden_size": 768})";
    const QByteArray weights = generatedBytes(300000);
    json siblings = json::array();
    for (const auto& [path, bytes] : QList<std::pair<QString, QByteArray>>{
             {"config.json", config}, {"model.safetensors", weights}, {"pytorch_model.bin", weights}}) {
        // The bodies exist only under the commit's path, not under main. A download that used the
        // branch name would get nothing, so success shows that the commit from the listing was
        // used in the file addresses.
        served.writeFile(QStringLiteral("owner/repo/resolve/") + kCommit + "/" + path, bytes);
        json sibling = {{"rfilename", path.toStdString()}, {"size", bytes.size()}};
        if (path.endsWith(".json"))
            sibling["blobId"] = gitBlobId(bytes).toStdString();
        else
            sibling["lfs"] = {{"sha256", Sha256::hexOf(bytes).toStdString()}};
        siblings.push_back(sibling);
    }
    // Unlike setListing, this adds the sha field, the source of the commit in both the request
    // paths and the snapshot folder's name.
    server.setRule("/api/models/owner/repo", {{"body", json{{"sha", kCommit}, {"siblings", siblings}}.dump()}});

    // The patterns take config.json and model.safetensors and leave out pytorch_model.bin, which
    // has the same bytes, so only its name can show whether it was fetched. The final true asks
    // for the snapshots and refs layout checked below.
    const ModelHubClient::HubFetch fetch{"owner/repo", {"config.json", "*.safetensors"}, true};
    const auto status = ModelHubClient::performDownload(row, fetch, installFolder, server.url("/"), {});
    ASSERT_TRUE(status.ok()) << status.error().what();
    const QString snapshot = installFolder + "/snapshots/" + kCommit;
    EXPECT_EQ(readFile(snapshot + "/config.json"), config);
    EXPECT_EQ(readFile(snapshot + "/model.safetensors"), weights);
    EXPECT_FALSE(QFileInfo::exists(snapshot + "/pytorch_model.bin"));
    // The comparison is exact, so refs/main holds the bare commit id with no trailing newline.
    EXPECT_EQ(readFile(installFolder + "/refs/main"), QByteArray(kCommit));
    for (const json& request : server.requests())
        EXPECT_EQ(QString::fromStdString(request["path"]).contains("pytorch_model.bin"), false);
    // The marker is given as a plain file name although the file lies under snapshots and the
    // commit. With the flag set, the lookup has to find it there, as no config.json is expected
    // directly in the install folder.
    EXPECT_TRUE(ModelDownloadManager::markerPresent("config.json", true, installFolder));

    // Patterns that select nothing are an error, not an empty install.
    const auto none = ModelHubClient::performDownload(row, {"owner/repo", {"flax_model.msgpack"}, true}, installFolder,
                                                      server.url("/"), {});
    EXPECT_FALSE(none.ok());
}

TEST_F(ModelHubInstallTest, ASmallFileIsCheckedAgainstItsGitObjectId)
{
    const QByteArray config = R"({"a": 1})";
    served.writeFile("owner/repo/resolve/main/config.json", config);
    // The size is right and only the id is wrong, so the failure can come from nothing but the
    // content check.
    json sibling = {{"rfilename", "config.json"}, {"size", config.size()}, {"blobId", gitBlobId("something else").toStdString()}};
    setListing(json::array({sibling}));
    const auto status = install();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().explanation(), "config.json failed git object id verification.");
    EXPECT_FALSE(QFileInfo::exists(installFolder + "/config.json"));

    sibling["blobId"] = gitBlobId(config).toStdString();
    setListing(json::array({sibling}));
    ASSERT_TRUE(install().ok());
    EXPECT_EQ(readFile(installFolder + "/config.json"), config);
}

// A body of the listed size with other content must never pass for the file: a file the
// listing gives no digest for (no large-file SHA-256, no usable git object id, no pin in the
// catalogue) is refused before anything is fetched.
TEST_F(ModelHubInstallTest, AFileWithoutAnyDigestIsRefusedBeforeAnythingIsFetched)
{
    const QByteArray config = R"({"a": 1})";
    served.writeFile("owner/repo/resolve/main/config.json", config);
    served.writeFile("owner/repo/resolve/main/model.ckpt", "weights");
    // Three ways to have no digest: no field at all, an id that is not a valid one, and a null
    // large-file record. The last passes the parser without error, so this later check is what
    // stops it.
    for (const json& unchecked : {json{{"rfilename", "model.ckpt"}, {"size", 7}},
                                  json{{"rfilename", "model.ckpt"}, {"size", 7}, {"blobId", "not an id"}},
                                  json{{"rfilename", "model.ckpt"}, {"size", 7}, {"lfs", nullptr}}}) {
        SCOPED_TRACE(unchecked.dump());
        setListing(json::array({json{{"rfilename", "config.json"}, {"size", config.size()},
                                     {"blobId", gitBlobId(config).toStdString()}},
                                unchecked}));
        const auto status = install();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().title(), "Couldn\u2019t install the model");
        EXPECT_EQ(status.error().explanation(), "The file list of owner/repo gives no checksum for \u201Cmodel.ckpt\u201D, "
                                                "so the download couldn\u2019t be checked.");
        // config.json is listed first with a correct id, yet it is not requested either: the whole
        // list is checked for digests before the first download.
        EXPECT_TRUE(fileGets().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(installFolder + "/config.json"));
    }

    // The catalogue's pin is a digest too.
    row.sha256.insert("model.ckpt", Sha256::hexOf("weights"));
    // The listing from the last loop pass is still in place and still gives no digest for
    // model.ckpt, so the pin alone makes this install possible.
    ASSERT_TRUE(install().ok());
    EXPECT_EQ(readFile(installFolder + "/model.ckpt"), "weights");
}

TEST(ModelHubFiles, PatternsSelectRepositoryPaths)
{
    const struct {
        const char* path;
        QStringList patterns;
        bool selected;
    } cases[] = {
        {"config.json", {}, true},
        {"config.json", {"config.json"}, true},
        {"sub/config.json", {"config.json"}, false},
        {"unet/diffusion_pytorch_model.fp16.safetensors", {"*/*.fp16.safetensors"}, true},
        {"unet/diffusion_pytorch_model.safetensors", {"*/*.fp16.safetensors"}, false},
        {"Step1X-3D-Geometry-1300m/transformer/model.safetensors", {"Step1X-3D-Geometry-1300m/*"}, true},
        {"Step1X-3D-Texture/model.safetensors", {"Step1X-3D-Geometry-1300m/*"}, false},
        {"tokenizer/vocab.json", {"scheduler/*", "tokenizer/*"}, true},
        {"ab", {"a*b*c"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ModelHubClient::matchesAny(c.path, c.patterns), c.selected);
    }
}
