#include "storage/FileDownloader.h"
#include "storage/HttpFetch.h"

#include "StorageTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

#include <vector>

using namespace sculptory::storage;
using namespace sculptory::testing;
using nlohmann::json;

namespace {

struct Report {
    qint64 onDisk;
    qint64 total;
};

class FileDownloaderTest : public ::testing::Test {
protected:
    TempDir served;
    TempDir local;
    LoopbackHttpServer server{served.path()};

    // Downloads `path` of the server into `destination`, keeping every progress report.
    sculptory::core::Status download(const QString& path, const QString& destination, qint64 expectedSize = 0,
                                     FileDownloader::Failure* failure = nullptr)
    {
        FileDownloader downloader(server.url(path), destination);
        downloader.setExpectedSize(expectedSize);
        downloader.setProgressHandler([this](qint64 onDisk, qint64 total) { reports.push_back({onDisk, total}); });
        auto status = downloader.run();
        if (failure)
            *failure = downloader.failure();
        return status;
    }

    // The request headers of every GET of `path`, oldest first.
    std::vector<json> getsOf(const QString& path) const
    {
        std::vector<json> headers;
        for (const json& request : server.requests()) {
            if (request["method"] == "GET" && request["path"] == path.toStdString())
                headers.push_back(request["headers"]);
        }
        return headers;
    }

    // The requests of a download that was cut and then resumed: whole-file requests first,
    // then exactly one ranged request from the bytes kept, carrying the validator the file
    // began with. Qt may send a request again by itself when its connection drops, so the
    // server can log the first request more than once.
    static void expectOneResume(const std::vector<json>& gets, qint64 kept, const std::string& validator)
    {
        std::string seen;
        for (const json& headers : gets)
            seen += headers.dump() + "\n";
        ASSERT_GE(gets.size(), 2u) << seen;
        for (std::size_t i = 0; i + 1 < gets.size(); ++i)
            EXPECT_FALSE(gets[i].contains("Range")) << seen;
        EXPECT_EQ(gets.back()["Range"], "bytes=" + std::to_string(kept) + "-") << seen;
        EXPECT_EQ(gets.back()["If-Range"], validator) << "the validator the file began with\n" << seen;
    }

    std::vector<Report> reports;
};

TEST_F(FileDownloaderTest, DownloadsAWholeFileWithOrderedReports)
{
    const QByteArray body = generatedBytes(3 * 1024 * 1024 + 5);
    served.writeFile("weights.bin", body);
    const QString destination = local.filePath("weights.bin");

    const auto status = download("/weights.bin", destination);
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(destination), body);
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].onDisk, reports[i - 1].onDisk);
    EXPECT_EQ(reports.back().onDisk, body.size());
    EXPECT_EQ(reports.back().total, body.size());
    EXPECT_FALSE(QFileInfo::exists(FileDownloader::validatorPath(destination)));
    EXPECT_FALSE(getsOf("/weights.bin").front().contains("Range"));

    // A body that streams for about two seconds (a 256 KB block every 128 ms) is reported
    // about three times a second: never twice within 0.3 s, yet more than at its first
    // block and its end. A slow machine only stretches the gaps and adds reports.
    server.setRule("/long.bin", {{"generated_size", 4 * 1024 * 1024}, {"drip_bytes", 64 * 1024}, {"drip_delay_ms", 32}});
    FileDownloader downloader(server.url("/long.bin"), local.filePath("long.bin"));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> reportedAt;
    downloader.setProgressHandler([&](qint64, qint64) { reportedAt.push_back(clock.elapsed()); });
    ASSERT_TRUE(downloader.run().ok());
    EXPECT_GE(reportedAt.size(), 4u);
    for (std::size_t i = 1; i + 1 < reportedAt.size(); ++i)
        EXPECT_GE(reportedAt[i] - reportedAt[i - 1], 295) << "report " << i;
}

TEST_F(FileDownloaderTest, ACutDownloadResumesToAnIdenticalFile)
{
    const QByteArray body = generatedBytes(2 * 1024 * 1024 + 123);
    served.writeFile("part.bin", body);
    server.setRule("/part.bin", {{"drop_after", 700000}, {"times", 1}});
    const QString destination = local.filePath("part.bin");

    FileDownloader::Failure failure{};
    ASSERT_FALSE(download("/part.bin", destination, 0, &failure).ok());
    EXPECT_EQ(failure, FileDownloader::Failure::networkConnectionLost);
    const qint64 kept = QFileInfo(destination).size();
    EXPECT_GT(kept, 0) << "the bytes received before the cut stay on disk";
    EXPECT_EQ(readFile(destination), body.left(kept));

    const auto status = download("/part.bin", destination);
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(destination), body);
    const auto gets = getsOf("/part.bin");
    expectOneResume(gets, kept, "\"" + std::to_string(body.size()) + "\"");
}

TEST_F(FileDownloaderTest, ResumesThroughARedirect)
{
    // The hub answers file requests with a redirect to its storage.
    const QByteArray body = generatedBytes(900000);
    served.writeFile("storage/blob", body);
    server.setRule("/resolve/model.bin", {{"redirect", "/storage/blob"}});
    server.setRule("/storage/blob", {{"drop_after", 400000}, {"times", 1}});
    const QString destination = local.filePath("model.bin");
    ASSERT_FALSE(download("/resolve/model.bin", destination).ok());
    const qint64 kept = QFileInfo(destination).size();

    ASSERT_TRUE(download("/resolve/model.bin", destination).ok());
    EXPECT_EQ(readFile(destination), body);
    expectOneResume(getsOf("/storage/blob"), kept, "\"900000\"");
}

TEST_F(FileDownloaderTest, ANewRevisionIsNeverSplicedOntoAnOldBeginning)
{
    served.writeFile("model.ckpt", QByteArray(400000, 'A'));
    server.setRule("/model.ckpt", {{"etag", "\"rev1\""}, {"drop_after", 300000}, {"times", 1}});
    const QString destination = local.filePath("model.ckpt");
    ASSERT_FALSE(download("/model.ckpt", destination).ok());

    const QByteArray revision2(500000, 'B');
    served.writeFile("model.ckpt", revision2);
    server.setRule("/model.ckpt", {{"etag", "\"rev2\""}});
    const auto status = download("/model.ckpt", destination);
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(destination), revision2);
    EXPECT_EQ(getsOf("/model.ckpt").back()["If-Range"], "\"rev1\"");

    // A server that serves the range but names another revision in its answer.
    served.writeFile("other.ckpt", QByteArray(400000, 'C'));
    const QString other = local.filePath("other.ckpt");
    server.setRule("/other.ckpt", {{"etag", "\"rev3\""}, {"drop_after", 300000}, {"times", 1}});
    ASSERT_FALSE(download("/other.ckpt", other).ok());
    server.setRule("/other.ckpt", {{"etag", "\"rev3\""}, {"headers", {{"ETag", "\"rev4\""}}}});
    ASSERT_TRUE(download("/other.ckpt", other).ok());
    EXPECT_EQ(readFile(other), QByteArray(400000, 'C'));
    // The cut download's request (Qt may send it again by itself as the connection drops),
    // the ranged one, then the whole file once more.
    const auto gets = getsOf("/other.ckpt");
    ASSERT_GE(gets.size(), 3u);
    for (std::size_t i = 0; i + 2 < gets.size(); ++i)
        EXPECT_FALSE(gets[i].contains("Range"));
    EXPECT_TRUE(gets[gets.size() - 2].contains("Range"));
    EXPECT_FALSE(gets.back().contains("Range")) << "asked again for the whole file";
}

TEST_F(FileDownloaderTest, StartsOverWhenTheBeginningCannotBeTrusted)
{
    const QByteArray body = generatedBytes(100000);
    served.writeFile("a.bin", body);
    served.writeFile("b.bin", body);

    // A partial file without a recorded validator (for example one patched after download).
    local.writeFile("a.bin", body.left(5000));
    ASSERT_TRUE(download("/a.bin", local.filePath("a.bin")).ok());
    EXPECT_EQ(readFile(local.filePath("a.bin")), body);
    EXPECT_FALSE(getsOf("/a.bin").front().contains("Range"));

    // A file as long as the expected size or longer.
    local.writeFile("b.bin", QByteArray(100001, 'x'));
    ASSERT_TRUE(download("/b.bin", local.filePath("b.bin"), body.size()).ok());
    EXPECT_EQ(readFile(local.filePath("b.bin")), body);
    EXPECT_FALSE(getsOf("/b.bin").front().contains("Range"));
}

TEST_F(FileDownloaderTest, AServerWithoutRangesRewritesFromTheStart)
{
    const QByteArray body = generatedBytes(600000);
    served.writeFile("plain.bin", body);
    server.setRule("/plain.bin", {{"drop_after", 300000}, {"times", 1}});
    const QString destination = local.filePath("plain.bin");
    ASSERT_FALSE(download("/plain.bin", destination).ok());

    server.setRule("/plain.bin", {{"ranges", false}});
    ASSERT_TRUE(download("/plain.bin", destination).ok());
    EXPECT_EQ(readFile(destination), body);
}

TEST_F(FileDownloaderTest, ACompletePartFileIsTakenAsDone)
{
    // Left by a try that wrote the last byte but ended before it could call the file done.
    const QByteArray body = generatedBytes(300000);
    served.writeFile("done.bin", body);
    const QString destination = local.writeFile("done.bin", body);
    local.writeFile(QFileInfo(FileDownloader::validatorPath(destination)).fileName(), "\"300000\"");

    const auto status = download("/done.bin", destination);
    ASSERT_TRUE(status.ok()) << status.error().what();
    EXPECT_EQ(readFile(destination), body);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().onDisk, body.size());
    const auto gets = getsOf("/done.bin");
    ASSERT_EQ(gets.size(), 1u) << "answered 416 with the full size, not fetched again";
    EXPECT_EQ(gets[0]["Range"], "bytes=300000-");
    EXPECT_FALSE(QFileInfo::exists(FileDownloader::validatorPath(destination)));
}

TEST_F(FileDownloaderTest, ABodyOfUnknownSizeIsWholeOnlyWhenItsEndIsMarked)
{
    // Served without Content-Length: whether the body ended or the connection dropped is
    // known only from a chunked body's last chunk, never from the connection closing. Even
    // then the rest is asked for once, since Qt sometimes takes a chunked body cut between
    // two chunks for a whole one (seen on a busy machine); a server that marked the end
    // early is caught the same way.
    struct Case {
        const char* name;
        json firstAnswer;
        bool wholeAtOnce;
        bool maySeemWhole = false; // Qt's mistake, mended by asking for the rest
    };
    const Case cases[] = {
        {"closed after 1,000 bytes", {{"no_length", true}, {"drop_after", 1000}, {"times", 1}}, false},
        {"closed after the whole body", {{"no_length", true}, {"times", 1}}, false},
        {"chunked, cut before the last chunk", {{"chunked", true}, {"drop_after", 1000}, {"times", 1}}, false, true},
        {"chunked, to the last chunk", {{"chunked", true}, {"drip_bytes", 65536}, {"times", 1}}, true},
        {"chunked, marked as ended after 1,000 bytes", {{"chunked", true}, {"end_after", 1000}, {"times", 1}}, true},
    };
    const QByteArray body = generatedBytes(300000);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("unsized-%1.bin").arg(index++);
        served.writeFile(name, body);
        server.setRule("/" + name, c.firstAnswer);
        const QString destination = local.filePath(name);

        FileDownloader::Failure failure{};
        const auto first = download("/" + name, destination, 0, &failure);
        if (c.wholeAtOnce || (c.maySeemWhole && first.ok())) {
            ASSERT_TRUE(first.ok()) << first.error().what();
            EXPECT_EQ(readFile(destination), body);
            // The rest of a chunked body is asked for once, after the first request (which Qt
            // may send again by itself when the connection drops).
            const auto gets = getsOf("/" + name);
            ASSERT_GE(gets.size(), 2u);
            for (std::size_t i = 0; i + 1 < gets.size(); ++i)
                EXPECT_FALSE(gets[i].contains("Range"));
            EXPECT_TRUE(gets.back().contains("Range"));
            continue;
        }
        ASSERT_FALSE(first.ok()) << "counted complete at " << QFileInfo(destination).size() << " bytes";
        EXPECT_EQ(failure, FileDownloader::Failure::networkConnectionLost);
        const qint64 kept = QFileInfo(destination).size();
        EXPECT_EQ(readFile(destination), body.left(kept)) << "what came is kept as a beginning";

        // The next try asks for the rest, whose answer gives the whole size.
        const auto second = download("/" + name, destination);
        ASSERT_TRUE(second.ok()) << second.error().what();
        EXPECT_EQ(readFile(destination), body);
        EXPECT_EQ(getsOf("/" + name).back()["Range"], "bytes=" + std::to_string(kept) + "-");
    }
}

TEST_F(FileDownloaderTest, ErrorStatusesLeaveTheFileAsItWas)
{
    local.writeFile("gone.bin", "partial");
    FileDownloader::Failure failure{};
    const auto status = download("/gone.bin", local.filePath("gone.bin"), 0, &failure);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(failure, FileDownloader::Failure::badServerResponse);
    EXPECT_EQ(status.error().explanation(), "The server answered with status 404 for gone.bin.");
    EXPECT_EQ(readFile(local.filePath("gone.bin")), "partial");

    FileDownloader badAddress(QUrl("not a url"), local.filePath("x"));
    EXPECT_FALSE(badAddress.run().ok());
    EXPECT_EQ(badAddress.failure(), FileDownloader::Failure::badURL);
}

TEST_F(FileDownloaderTest, CancellingKeepsWhatArrived)
{
    server.setRule("/slow.bin", {{"generated_size", 4 * 1024 * 1024}, {"drip_bytes", 65536}, {"drip_delay_ms", 20}});
    const QString destination = local.filePath("slow.bin");
    FileDownloader downloader(server.url("/slow.bin"), destination);
    CancelToken token;
    downloader.setCancelToken(token);
    downloader.setProgressHandler([&](qint64 onDisk, qint64) {
        if (onDisk >= 512 * 1024)
            token.cancel();
    });
    EXPECT_FALSE(downloader.run().ok());
    EXPECT_EQ(downloader.failure(), FileDownloader::Failure::cancelled);
    const qint64 kept = QFileInfo(destination).size();
    EXPECT_GE(kept, 512 * 1024);
    EXPECT_EQ(readFile(destination), generatedBytes(kept));
}

TEST(FileDownloaderTotals, ComeFromContentRangeOrLength)
{
    struct Case {
        const char* contentRange;
        qint64 length;
        int status;
        qint64 offset;
        std::optional<qint64> total;
    };
    const Case cases[] = {
        {"bytes 100-199/1000", 100, 206, 100, 1000},
        {"bytes 100-199/*", 100, 206, 100, 200},
        {"", 500, 200, 0, 500},
        {"", 500, 206, 100, 600},
        {"", 0, 200, 0, std::nullopt},
        {"bytes */0", 0, 206, 7, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentRange);
        EXPECT_EQ(FileDownloader::contentTotal(c.contentRange, c.length, c.status, c.offset), c.total);
    }
}

TEST_F(FileDownloaderTest, FetchesSmallBodiesAndAnnouncedSizes)
{
    served.writeFile("list.json", "{\"siblings\":[]}");
    const auto page = HttpFetch::get(server.url("/list.json"));
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "{\"siblings\":[]}");
    const auto missing = HttpFetch::get(server.url("/none.json"));
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->status, 404);

    server.setRule("/pack.tar.gz", {{"generated_size", 123456}});
    const auto size = HttpFetch::contentLength(server.url("/pack.tar.gz"));
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(*size, std::optional<qint64>(123456));

    // Nothing listens on port 1.
    EXPECT_FALSE(HttpFetch::get(QUrl("http://127.0.0.1:1/x")).ok());
}

// A body that stops before its end is no answer, whether its length was declared or it came
// in chunks; one whose end is the connection's close is whole.
TEST_F(FileDownloaderTest, ASmallBodyCutShortFails)
{
    const QByteArray listing = "{\"siblings\":[{\"rfilename\":\"model.ckpt\",\"size\":3}]}";
    served.writeFile("list.json", listing);
    struct Case {
        const char* name;
        json rule;
        bool whole;
    };
    const Case cases[] = {
        {"declared length, connection dropped", {{"drop_after", 20}}, false},
        {"chunked, connection dropped", {{"chunked", true}, {"drop_after", 20}}, false},
        {"no declared length, ended by the close", {{"no_length", true}}, true},
        {"chunked, whole", {{"chunked", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setRule("/list.json", c.rule);
        const auto page = HttpFetch::get(server.url("/list.json"));
        if (c.whole) {
            ASSERT_TRUE(page.ok()) << page.error().explanation().toStdString();
            EXPECT_EQ(page->body, listing);
        } else {
            ASSERT_FALSE(page.ok()) << "a cut body was taken for the answer: " << page->body.toStdString();
            EXPECT_EQ(page.error().title(), "Download failed");
        }
    }
}

TEST_F(FileDownloaderTest, AFileOfAnotherSizeThanExpectedFailsAndIsNotKept)
{
    struct Case {
        const char* name;
        json rule;
    };
    const Case cases[] = {
        {"shorter", {{"generated_size", 800}}},
        {"longer", {{"generated_size", 1200}}},
        {"an HTML page in its place", {{"body", "<html><body>Sign in to continue</body></html>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setRule("/marker.bin", c.rule);
        const QString destination = local.filePath("marker.bin");
        FileDownloader::Failure failure{};
        const auto status = download("/marker.bin", destination, 1000, &failure);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(failure, FileDownloader::Failure::badServerResponse);
        EXPECT_TRUE(status.error().explanation().contains("should hold 1000 bytes")) << status.error().what();
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
    server.setRule("/marker.bin", {{"generated_size", 1000}});
    EXPECT_TRUE(download("/marker.bin", local.filePath("marker.bin"), 1000).ok());
    EXPECT_EQ(QFileInfo(local.filePath("marker.bin")).size(), 1000);
}

TEST_F(FileDownloaderTest, RedirectsThatGoNowhereSaySo)
{
    server.setRule("/loop.bin", {{"redirect", "/loop.bin"}});
    FileDownloader::Failure failure{};
    auto status = download("/loop.bin", local.filePath("loop.bin"), 0, &failure);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().explanation(),
              "The server kept redirecting the download of loop.bin without ever sending it (a redirect loop).");

    // A port nobody listens on: one that was just free.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    server.setRule("/moved.bin", {{"redirect", QString("http://127.0.0.1:%1/moved.bin").arg(closedPort).toStdString()}});
    status = download("/moved.bin", local.filePath("moved.bin"), 0, &failure);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().explanation(), QString("The server redirected the download of moved.bin to 127.0.0.1:%1, "
                                                    "which refused the connection.").arg(closedPort));
    EXPECT_FALSE(QFileInfo::exists(local.filePath("moved.bin")));
}

TEST_F(FileDownloaderTest, ATrickleBelowTheFloorIsAStallThatKeepsWhatCame)
{
    // 100 bytes every 100 ms is 1 KB/s, below a floor of 4 KB/s over half a second.
    server.setRule("/slow.bin", {{"generated_size", 50000}, {"drip_bytes", 100}, {"drip_delay_ms", 100}});
    const QString destination = local.filePath("slow.bin");
    FileDownloader downloader(server.url("/slow.bin"), destination);
    downloader.setStallFloor(4000, 500);
    const auto status = downloader.run();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(downloader.failure(), FileDownloader::Failure::stalled);
    EXPECT_EQ(status.error().title(), "Download stalled");
    const qint64 kept = QFileInfo(destination).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 50000);
    EXPECT_EQ(readFile(destination), generatedBytes(50000).left(kept));

    // At full speed the same file resumes and completes under the same floor.
    server.setRule("/slow.bin", {{"generated_size", 50000}});
    FileDownloader again(server.url("/slow.bin"), destination);
    again.setStallFloor(4000, 500);
    ASSERT_TRUE(again.run().ok());
    EXPECT_EQ(readFile(destination), generatedBytes(50000));
    EXPECT_EQ(getsOf("/slow.bin").back()["Range"], "bytes=" + std::to_string(kept) + "-");
}

TEST_F(FileDownloaderTest, AFullDriveIsNotAConnectionProblem)
{
    QString whyNot;
    const auto volume = ScratchMount::mountTmpfs(local.filePath("small"), 64 * 1024, &whyNot);
    if (!volume)
        GTEST_SKIP() << whyNot.toStdString();
    server.setRule("/big.bin", {{"generated_size", 2000000}});
    FileDownloader::Failure failure{};
    const auto status = download("/big.bin", volume->path() + "/big.bin", 0, &failure);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(failure, FileDownloader::Failure::noSpace);
    EXPECT_EQ(status.error().title(), "Not enough space");
}

} // namespace
