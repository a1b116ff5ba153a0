// Downloading model weights: a 2 GiB body from the loopback server through the downloader,
// and the same body through `curl -o`. Both run as fresh processes in alternated pairs (ours
// is this program with --download); each side's median, its peak resident memory (which
// must stay flat however large the file) and the median ratio of the pairs close the run.
//
// SCULPTORY_BENCH_DOWNLOAD_BYTES overrides the body size (for a quick run).

#include "storage/FileDownloader.h"

#include "support/LoopbackHttpServer.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

namespace {

using sculptory::storage::FileDownloader;
using sculptory::testing::LoopbackHttpServer;

qint64 g_bodyBytes = qint64(2) * 1024 * 1024 * 1024;
std::unique_ptr<QTemporaryDir> g_folder;
std::unique_ptr<LoopbackHttpServer> g_server;

// Our side, in a fresh process: the whole download into `destination`, size checked.
int download(const QString& url, const QString& destination, qint64 bytes)
{
    QFile::remove(destination);
    FileDownloader downloader{QUrl(url), destination};
    downloader.setExpectedSize(bytes);
    const bool ok = downloader.run().ok() && QFileInfo(destination).size() == bytes;
    QFile::remove(destination);
    return ok ? 0 : 1;
}

void BM_DownloadAgainstCurl(benchmark::State& state)
{
    const std::string url = g_server->url(QStringLiteral("/body.bin")).toString().toStdString();
    const std::string ours = g_folder->filePath(QStringLiteral("downloader.bin")).toStdString();
    const std::string theirs = g_folder->filePath(QStringLiteral("curl.bin")).toStdString();
    const std::string what = "Download " + std::to_string(g_bodyBytes >> 20) + " MiB from the loopback server";
    sculptory::bench::compareCommands(state, what, "curl -o",
                                      {sculptory::bench::selfPath(), "--download", url, ours, std::to_string(g_bodyBytes)},
                                      {"curl", "-s", "-f", "-o", theirs, url});
    QFile::remove(QString::fromStdString(theirs));
    state.SetBytesProcessed(g_bodyBytes);
}

} // namespace

BENCHMARK(BM_DownloadAgainstCurl)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--download")
        return download(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoll(argv[4]));
    if (const QByteArray size = qgetenv("SCULPTORY_BENCH_DOWNLOAD_BYTES"); !size.isEmpty())
        g_bodyBytes = size.toLongLong();
    g_folder = std::make_unique<QTemporaryDir>();
    g_server = std::make_unique<LoopbackHttpServer>(g_folder->path());
    g_server->setRule(QStringLiteral("/body.bin"), {{"generated_size", g_bodyBytes}});
    std::printf("peer: %s\n", sculptory::bench::toolVersion("curl --version").c_str());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server.reset();
    g_folder.reset();
    return 0;
}
