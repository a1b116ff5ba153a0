// The generation pipeline's files at the size a long-used installation reaches: a history of
// 5,000 records loaded and saved, and a spool of 10 queued requests with 2048-pixel photos
// written and restored. Loading and saving run on the stores' file thread; each benchmark
// also reports the longest the GUI thread was busy in one go ("gui_max_ms"), which must stay
// far below the time of the work itself.

#include "core/GenerationJob.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/QueueSpool.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using sculptory::core::GenerationJob;
using sculptory::generation::GenerationHistoryStore;

// The same count sizes the generated history and checks each load, so the two stay in step when it
// changes. The 5000 in the benchmark names is plain text and does not follow it.
constexpr int kRecords = 5000;
constexpr int kQueued = 10;

// Set in main before the benchmarks run. The two history benchmarks share the history.json in it,
// while the spool benchmarks each use a subfolder of their own.
QString g_folder;

GenerationJob record(int i)
{
    GenerationJob job;
    // The index as at least four hexadecimal digits, padded with zeros, so each record gets its
    // own id: record 4999 ends in "1387".
    job.id = QStringLiteral("job-20260304-050607-%1").arg(i, 4, 16, QLatin1Char('0'));
    job.name = QStringLiteral("Ceramic teapot number %1").arg(i);
    job.createdAt = QDateTime::fromSecsSinceEpoch(1'770'000'000 + i * 60, Qt::UTC);
    job.status = sculptory::core::JobStatus::completed;
    job.backendID = QStringLiteral("trellis2-mlx");
    job.runtimeSeconds = 40.0 + i % 70;
    // These paths are only text in the record; no such folders or files are created here.
    job.jobFolderPath = QStringLiteral("/media/me/Studio/Sculptory/Jobs/") + job.id;
    job.inputImagePath = job.jobFolderPath + QStringLiteral("/input.png");
    job.preparedImagePath = job.jobFolderPath + QStringLiteral("/prepared.png");
    job.glbPath = job.jobFolderPath + QStringLiteral("/output.glb");
    job.usdzPath = job.jobFolderPath + QStringLiteral("/output.usdz");
    job.previewImagePath = job.jobFolderPath + QStringLiteral("/preview.png");
    job.meshStats = sculptory::core::MeshStats{123'456, 2048, 4'400'000};
    job.generatorID = QStringLiteral("microsoft-trellis2-4b");
    return job;
}

// Builds the file through GenerationJob::toJson, one array entry per record, oldest first, since
// createdAt grows by a minute with each index.
void writeHistory(const QString& folder)
{
    nlohmann::json array = nlohmann::json::array();
    for (int i = 0; i < kRecords; ++i)
        array.push_back(record(i).toJson());
    QFile file(QDir(folder).filePath(QStringLiteral("history.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(array.dump(2)));
}

// Spins the GUI thread's event loop until `done`, and returns the longest single turn in ms.
template <typename Condition>
double spinUntil(Condition done)
{
    double longest = 0;
    // The condition is tested before each turn, so one that already holds gives 0. processEvents
    // returns when nothing is pending, so this polls without sleeping and idle waiting does not
    // count as a long turn.
    while (!done()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return longest;
}

void BM_HistoryLoad5000(benchmark::State& state)
{
    double guiMax = 0;
    for (auto _ : state) {
        // A new store in each iteration makes every load start from the file. Its construction
        // counts in the benchmark's time but not in gui_max_ms, which covers only the event loop
        // turns.
        GenerationHistoryStore store(g_folder);
        guiMax = std::max(guiMax, spinUntil([&] { return store.isLoaded(); }));
        if (store.jobs().size() != kRecords)
            state.SkipWithError("the history did not load whole");
    }
    state.counters["records"] = kRecords;
    state.counters["gui_max_ms"] = guiMax;
}
BENCHMARK(BM_HistoryLoad5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistorySave5000(benchmark::State& state)
{
    // Loaded once before the timed loop, so the figure holds no load time and jobs().front() has a
    // record to return.
    GenerationHistoryStore store(g_folder);
    spinUntil([&] { return store.isLoaded(); });
    double guiMax = 0;
    int round = 0;
    for (auto _ : state) {
        GenerationJob job = store.jobs().front();
        // The counter gives each iteration a different name, so every update carries a real
        // change.
        job.name = QStringLiteral("Renamed %1").arg(++round);
        QElapsedTimer gui;
        gui.start();
        store.update(job); // the GUI thread's share: the list change and the hand-over
        guiMax = std::max(guiMax, gui.nsecsElapsed() / 1e6);
        // Keeps each save inside its own iteration. The wait blocks this thread but comes after
        // the gui reading, so it adds to the benchmark's time and not to gui_max_ms.
        store.waitForFileWork(); // the file thread's encode and atomic write
    }
    state.counters["records"] = kRecords;
    state.counters["gui_max_ms"] = guiMax;
    state.counters["bytes"] = double(QFileInfo(store.fileURL()).size());
}
// Wall time is needed here because the file thread's work would not show in this thread's
// processor time.
BENCHMARK(BM_HistorySave5000)->Unit(benchmark::kMillisecond)->UseRealTime();

QList<sculptory::generation::QueuedRequest> bigQueue()
{
    QList<sculptory::generation::QueuedRequest> queue;
    for (int i = 0; i < kQueued; ++i) {
        QImage photo(2048, 1536, QImage::Format_RGB32);
        QPainter painter(&photo);
        // The 24 bands of 64 rows cover all 1536 rows, so no uninitialised pixel remains. The hue
        // depends on band and request: band 2 of request 1 gets 2 * 23 + 31 = 77.
        for (int y = 0; y < photo.height(); y += 64)
            painter.fillRect(0, y, photo.width(), 64, QColor::fromHsv((y / 64 * 23 + i * 31) % 360, 160, 200));
        painter.end();
        sculptory::generation::QueuedRequest request;
        request.name = QStringLiteral("request %1").arg(i);
        request.sourceImagePath = QStringLiteral("/photos/%1.jpg").arg(i);
        request.sourceImage = sculptory::generation::makeSharedImage(photo);
        queue << request;
    }
    return queue;
}

void BM_SpoolWrite10x2048(benchmark::State& state)
{
    const QList<sculptory::generation::QueuedRequest> queue = bigQueue();
    const QString spool = QDir(g_folder).filePath(QStringLiteral("spool-write"));
    for (auto _ : state) {
        // The removal runs inside the timed loop, so its cost is part of the figure.
        QDir(spool).removeRecursively(); // every image written anew
        sculptory::generation::QueueSpool::write(spool, queue);
    }
    state.counters["requests"] = kQueued;
}
BENCHMARK(BM_SpoolWrite10x2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpoolRestore10x2048(benchmark::State& state)
{
    const QString spool = QDir(g_folder).filePath(QStringLiteral("spool-read"));
    // Written once, outside the timing; every iteration then reads the same spool.
    sculptory::generation::QueueSpool::write(spool, bigQueue());
    for (auto _ : state) {
        const auto requests = sculptory::generation::QueueSpool::read(spool);
        if (requests.size() != kQueued)
            state.SkipWithError("the spool did not read whole");
        benchmark::DoNotOptimize(requests);
    }
    state.counters["requests"] = kQueued;
}
BENCHMARK(BM_SpoolRestore10x2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // The folder and its history must exist before the benchmarks run. The QTemporaryDir lives
    // until main returns and then deletes everything they wrote.
    g_folder = dir.path();
    writeHistory(g_folder);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
