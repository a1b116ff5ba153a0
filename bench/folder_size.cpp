// Measuring a workspace folder: the storage monitor walks jobs, outputs, engines and the whole
// workspace on request, so the walk should keep pace with `du`. Both measure the same
// 100,000-file tree as fresh processes, in alternated pairs (ours is this program with
// --size, which walks the tree and prints its allocated bytes); each side's median and the
// median ratio of the pairs close the run.

#include "storage/DiskUsage.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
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

std::string g_self;

void BM_FolderSizeAgainstDu(benchmark::State& state)
{
    sculptory::bench::compareCommands(state, "Folder size, 100,000 files in 1,000 folders", "du -s -B1",
                                      {g_self, "--size", g_tree.toStdString()}, {"du", "-s", "-B1", g_tree.toStdString()});
    state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_FolderSizeAgainstDu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Our side of the comparison, in a fresh process: the walk, and the bytes it found.
    if (argc == 3 && std::string(argv[1]) == "--size") {
        std::printf("%lld\n", static_cast<long long>(sculptory::storage::DiskUsage::allocatedSize(QString::fromLocal8Bit(argv[2]))));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !buildTree(dir.path())) {
        std::fprintf(stderr, "could not build the tree of %d files\n", kFolders * kFilesPerFolder);
        return 1;
    }
    g_tree = dir.path();
    g_self = sculptory::bench::selfPath();
    std::printf("peer: %s\n", sculptory::bench::toolVersion("du --version").c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
