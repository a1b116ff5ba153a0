// Packing and unpacking a 200 MB project: a job folder holding a 120 MB GLB and a 40 MB
// texture-like file (both incompressible, as generated data is), a 40 MB compressible USDA-like
// text and a few small files. Our archive export and import stream through libarchive;
// bsdtar (libarchive-tools) writes and reads the same ZIP in the same run. Ratios are printed
// at the end.

#include "export/ProjectArchive.h"

#include "BenchSupport.h"

#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>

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

void BM_ArchiveExport(benchmark::State& state)
{
    const QString target = QDir(g_folder).filePath(QStringLiteral("ours.sculptory"));
    for (auto _ : state) {
        if (!Archive::exportProject(g_job, target)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFile(target).size());
}
BENCHMARK(BM_ArchiveExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BsdtarZip(benchmark::State& state)
{
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        state.SkipWithError("bsdtar (libarchive-tools) is not installed");
        return;
    }
    const QString target = QDir(g_folder).filePath(QStringLiteral("bsdtar.zip"));
    for (auto _ : state) {
        QFile::remove(target);
        QProcess process;
        process.start(bsdtar, {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), target,
                               QStringLiteral("-C"), g_job.jobFolderPath, QStringLiteral(".")});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("bsdtar failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFile(target).size());
}
BENCHMARK(BM_BsdtarZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ArchiveImport(benchmark::State& state)
{
    const QString archive = QDir(g_folder).filePath(QStringLiteral("ours.sculptory"));
    const QString jobs = QDir(g_folder).filePath(QStringLiteral("jobs"));
    for (auto _ : state) {
        auto job = Archive::importProject(archive, jobs, QDateTime::currentDateTime());
        if (!job) {
            state.SkipWithError(job.error().explanation().toStdString().c_str());
            return;
        }
        state.PauseTiming();
        QDir(job->jobFolderPath).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArchiveImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BsdtarUnzip(benchmark::State& state)
{
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        state.SkipWithError("bsdtar (libarchive-tools) is not installed");
        return;
    }
    const QString archive = QDir(g_folder).filePath(QStringLiteral("ours.sculptory"));
    const QString target = QDir(g_folder).filePath(QStringLiteral("unpacked"));
    for (auto _ : state) {
        QDir().mkpath(target);
        QProcess process;
        process.start(bsdtar, {QStringLiteral("-xf"), archive, QStringLiteral("-C"), target});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("bsdtar failed");
            return;
        }
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BsdtarUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    sculptory::testing::TempDir dir;
    g_folder = dir.path();
    const QString job = dir.makeDir(QStringLiteral("job"));
    writeFile(QDir(job).filePath(QStringLiteral("output.glb")), 120 * kMiB, true);
    writeFile(QDir(job).filePath(QStringLiteral("texture.png")), 40 * kMiB, true);
    writeFile(QDir(job).filePath(QStringLiteral("output.usda")), 40 * kMiB, false);
    writeFile(QDir(job).filePath(QStringLiteral("input.png")), kMiB, true);
    g_job.id = QStringLiteral("job-1");
    g_job.name = QStringLiteral("Bench");
    g_job.createdAt = QDateTime::currentDateTimeUtc();
    g_job.backendID = QStringLiteral("bench");
    g_job.jobFolderPath = job;
    g_job.glbPath = QDir(job).filePath(QStringLiteral("output.glb"));

    sculptory::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double pack = reporter.realTime("BM_ArchiveExport/iterations:3/real_time");
    const double bsdtarPack = reporter.realTime("BM_BsdtarZip/iterations:3/real_time");
    const double unpack = reporter.realTime("BM_ArchiveImport/iterations:3/real_time");
    const double bsdtarUnpack = reporter.realTime("BM_BsdtarUnzip/iterations:3/real_time");
    if (pack > 0 && bsdtarPack > 0)
        std::printf("archive export / bsdtar zip time ratio: %.2f\n", pack / bsdtarPack);
    if (unpack > 0 && bsdtarUnpack > 0)
        std::printf("archive import / bsdtar unzip time ratio: %.2f\n", unpack / bsdtarUnpack);
    return 0;
}
