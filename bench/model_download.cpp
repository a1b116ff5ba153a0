// Downloading model weights: a 2 GiB body from the loopback server through the downloader,
// and the same body through `curl -o` in the same run. Memory must stay flat however large
// the file: the peak resident size of each is printed beside the throughput ratio.
//
// SCULPTORY_BENCH_DOWNLOAD_BYTES overrides the body size (for a quick run).

#include "storage/FileDownloader.h"

#include "support/LoopbackHttpServer.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using sculptory::storage::FileDownloader;
using sculptory::testing::LoopbackHttpServer;

qint64 g_bodyBytes = qint64(2) * 1024 * 1024 * 1024;
std::unique_ptr<QTemporaryDir> g_folder;
std::unique_ptr<LoopbackHttpServer> g_server;
double g_downloaderSeconds = 0;
double g_curlSeconds = 0;
double g_downloaderPeakMiB = 0;
double g_curlPeakMiB = 0;

void BM_FileDownloader(benchmark::State& state)
{
    const QString destination = g_folder->filePath(QStringLiteral("downloader.bin"));
    for (auto _ : state) {
        QFile::remove(destination);
        sculptory::bench::resetPeakResident();
        FileDownloader downloader(g_server->url(QStringLiteral("/body.bin")), destination);
        downloader.setExpectedSize(g_bodyBytes);
        if (!downloader.run().ok() || QFileInfo(destination).size() != g_bodyBytes) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    QFile::remove(destination);
    g_downloaderPeakMiB = sculptory::bench::peakResidentMiB();
    state.SetBytesProcessed(state.iterations() * g_bodyBytes);
    state.counters["peak_rss_MiB"] = g_downloaderPeakMiB;
}

void BM_CurlCommand(benchmark::State& state)
{
    const QString destination = g_folder->filePath(QStringLiteral("curl.bin"));
    for (auto _ : state) {
        QFile::remove(destination);
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), destination,
                                            g_server->url(QStringLiteral("/body.bin")).toString()});
        curl.waitForStarted(-1);
        // curl's own peak, read while it runs (once it has exited its status is gone).
        const std::string pid = std::to_string(curl.processId());
        while (!curl.waitForFinished(50))
            g_curlPeakMiB = std::max(g_curlPeakMiB, sculptory::bench::peakResidentMiB(pid));
        if (curl.exitCode() != 0 || QFileInfo(destination).size() != g_bodyBytes) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    QFile::remove(destination);
    state.SetBytesProcessed(state.iterations() * g_bodyBytes);
    state.counters["peak_rss_MiB"] = g_curlPeakMiB;
}

} // namespace

BENCHMARK(BM_FileDownloader)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (const QByteArray size = qgetenv("SCULPTORY_BENCH_DOWNLOAD_BYTES"); !size.isEmpty())
        g_bodyBytes = size.toLongLong();
    g_folder = std::make_unique<QTemporaryDir>();
    g_server = std::make_unique<LoopbackHttpServer>(g_folder->path());
    g_server->setRule(QStringLiteral("/body.bin"), {{"generated_size", g_bodyBytes}});

    benchmark::Initialize(&argc, argv);
    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both run in seconds (see their registration).
    g_downloaderSeconds = reporter.realTime("BM_FileDownloader/iterations:1/real_time");
    g_curlSeconds = reporter.realTime("BM_CurlCommand/iterations:1/real_time");

    if (g_downloaderSeconds > 0 && g_curlSeconds > 0) {
        const double mib = double(g_bodyBytes) / (1024.0 * 1024.0);
        std::printf("\n%.0f MiB body: downloader %.0f MiB/s, curl %.0f MiB/s, throughput ratio (downloader/curl) %.2f\n",
                    mib, mib / g_downloaderSeconds, mib / g_curlSeconds, g_curlSeconds / g_downloaderSeconds);
        std::printf("both fetch the same body over plain HTTP from the loopback server into a file; the downloader "
                    "also checks the expected size and writes through its resumable partial file; peer: %s\n",
                    sculptory::bench::toolVersion("curl --version").c_str());
        std::printf("peak resident memory: downloader process %.1f MiB, curl %.1f MiB\n", g_downloaderPeakMiB,
                    g_curlPeakMiB);
    }
    g_server.reset();
    g_folder.reset();
    return 0;
}
