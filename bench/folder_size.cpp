// Measuring a workspace folder: the storage monitor walks jobs, outputs, engines and the whole
// workspace on request, so the walk should keep pace with `du`. Both measure the same
// 100,000-file tree in the same run; the ratio of their times is printed at the end.

#include "storage/DiskUsage.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

QString g_tree;

// 1,000 folders of 100 small files each, in ten groups, like job folders full of previews.
bool buildTree(const QString& root)
{
    const QByteArray bytes(700, 'x');
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString path = QStringLiteral("%1/group-%2/job-%3").arg(root).arg(folder % 10).arg(folder);
        if (!QDir().mkpath(path))
            return false;
        for (int file = 0; file < kFilesPerFolder; ++file) {
            QFile out(QStringLiteral("%1/step_%2.png").arg(path).arg(file));
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return false;
        }
    }
    return true;
}

void BM_AllocatedSize(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = sculptory::storage::DiskUsage::allocatedSize(g_tree));
    state.counters["files"] = kFolders * kFilesPerFolder;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AllocatedSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuCommand(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        QProcess du;
        du.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("-B1"), g_tree});
        if (!du.waitForFinished(-1) || du.exitCode() != 0) {
            state.SkipWithError("du failed");
            return;
        }
        bytes = du.readAllStandardOutput().split('\t').first().toLongLong();
    }
    state.counters["files"] = kFolders * kFilesPerFolder;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DuCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each benchmark's mean real time for the closing ratio.

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !buildTree(dir.path())) {
        std::fprintf(stderr, "could not build the tree of %d files\n", kFolders * kFilesPerFolder);
        return 1;
    }
    g_tree = dir.path();

    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.realTime("BM_AllocatedSize/real_time");
    const double du = reporter.realTime("BM_DuCommand/real_time");
    if (ours > 0 && du > 0)
        std::printf("allocatedSize / du -s -B1 time ratio: %.2f\n", ours / du);
    return 0;
}
