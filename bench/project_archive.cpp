// Packing and unpacking a 200 MB project: a job folder holding a 120 MB GLB and a 40 MB
// texture-like file (both incompressible, as generated data is), a 40 MB compressible USDA-like
// text and a few small files. Our archive export and import stream through libarchive;
// bsdtar (libarchive-tools) writes and reads the same ZIP. Both sides run as fresh processes
// in alternated pairs (ours is this program with --export or --import); each side's median
// and the median ratio of the pairs close the run, with the load average around it.
//
// Import, ours: every header is checked first, the files are unpacked into a folder in the
// temporary folder (on the same drive here) and moved into a new job folder under an empty
// jobs folder. bsdtar -x: unpacks the same archive into an empty folder.

#include "export/ProjectArchive.h"

#include "PairedRuns.h"

#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>
#include <string>

namespace {

namespace Archive = sculptory::exporting::ProjectArchive;

sculptory::core::GenerationJob g_job;
QString g_folder;
constexpr qint64 kMiB = 1 << 20;

void writeFile(const QString& path, qint64 bytes, bool random)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(int(kMiB), Qt::Uninitialized);
    for (qint64 written = 0; written < bytes; written += kMiB) {
        if (random)
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        else
            for (int i = 0; i < block.size(); ++i)
                block[i] = "0123456789 .,-\n"[(i * 7 + written) % 15];
        file.write(block);
    }
}

// The job record of a project folder, as the library holds it.
sculptory::core::GenerationJob jobIn(const QString& folder)
{
    sculptory::core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.name = QStringLiteral("Bench");
    job.createdAt = QDateTime::fromSecsSinceEpoch(1'767'268'800, Qt::UTC);
    job.backendID = QStringLiteral("bench");
    job.jobFolderPath = folder;
    job.glbPath = QDir(folder).filePath(QStringLiteral("output.glb"));
    return job;
}

std::string g_bsdtar;

// "load average 1.02 0.87 0.66" from /proc/loadavg: how busy the machine was.
void printLoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (file.open(QIODevice::ReadOnly))
        std::printf("load average %s\n", file.readLine().split(' ').mid(0, 3).join(' ').constData());
    std::fflush(stdout);
}

void BM_ExportAgainstBsdtar(benchmark::State& state)
{
    if (g_bsdtar.empty()) {
        state.SkipWithError("bsdtar (libarchive-tools) is not installed");
        return;
    }
    const std::string ours = QDir(g_folder).filePath(QStringLiteral("ours.sculptory")).toStdString();
    const std::string theirs = QDir(g_folder).filePath(QStringLiteral("bsdtar.zip")).toStdString();
    printLoadAverage();
    sculptory::bench::compareCommands(state, "Project archive export, 200 MB", "bsdtar --format zip -c",
                                      {sculptory::bench::selfPath(), "--export", g_job.jobFolderPath.toStdString(), ours},
                                      {g_bsdtar, "--format", "zip", "-cf", theirs, "-C", g_job.jobFolderPath.toStdString(), "."});
    printLoadAverage();
}
BENCHMARK(BM_ExportAgainstBsdtar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ImportAgainstBsdtar(benchmark::State& state)
{
    if (g_bsdtar.empty()) {
        state.SkipWithError("bsdtar (libarchive-tools) is not installed");
        return;
    }
    const QString archive = QDir(g_folder).filePath(QStringLiteral("ours.sculptory"));
    if (!Archive::exportProject(g_job, archive)) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    const QString jobs = QDir(g_folder).filePath(QStringLiteral("jobs"));
    const QString unpacked = QDir(g_folder).filePath(QStringLiteral("unpacked"));
    // Each side unpacks into an empty folder; emptying it afterwards is not timed.
    sculptory::bench::PairedResult result;
    printLoadAverage();
    for (auto _ : state) {
        result = sculptory::bench::runPairs(
            [&] {
                QDir().mkpath(jobs);
                const auto measured = sculptory::bench::runProcess(
                    {sculptory::bench::selfPath(), "--import", archive.toStdString(), jobs.toStdString()});
                QDir(jobs).removeRecursively();
                return measured;
            },
            [&] {
                QDir().mkpath(unpacked);
                const auto measured = sculptory::bench::runProcess({g_bsdtar, "-xf", archive.toStdString(), "-C", unpacked.toStdString()});
                QDir(unpacked).removeRecursively();
                return measured;
            });
        state.SetIterationTime(std::max(result.oursMedian(), 1e-9));
    }
    sculptory::bench::printRatio("Project archive import, 200 MB", "fresh processes", "bsdtar -x", result);
    printLoadAverage();
    if (!result.ok)
        state.SkipWithError("a side failed");
    state.counters["ratio"] = result.ratioMedian();
    state.counters["ours_peak_MiB"] = result.oursPeakMiB;
    state.counters["peer_peak_MiB"] = result.peerPeakMiB;
    state.counters["peer_ms"] = result.peerMedian() * 1e3;
}
BENCHMARK(BM_ImportAgainstBsdtar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Our sides, in fresh processes.
    if (argc == 4 && std::string(argv[1]) == "--export")
        return Archive::exportProject(jobIn(QString::fromLocal8Bit(argv[2])), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--import")
        return Archive::importProject(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QDateTime::currentDateTime()) ? 0 : 1;

    benchmark::Initialize(&argc, argv);
    sculptory::testing::TempDir dir;
    g_folder = dir.path();
    const QString job = dir.makeDir(QStringLiteral("job"));
    writeFile(QDir(job).filePath(QStringLiteral("output.glb")), 120 * kMiB, true);
    writeFile(QDir(job).filePath(QStringLiteral("texture.png")), 40 * kMiB, true);
    writeFile(QDir(job).filePath(QStringLiteral("output.usda")), 40 * kMiB, false);
    writeFile(QDir(job).filePath(QStringLiteral("input.png")), kMiB, true);
    g_job = jobIn(job);
    g_bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar")).toStdString();
    std::printf("peer: %s\n", g_bsdtar.empty() ? "bsdtar not installed" : sculptory::bench::toolVersion(g_bsdtar + " --version").c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
