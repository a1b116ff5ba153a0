// Application start with a full library: 1,000 finished jobs in the history (each with a
// header-only GLB on disk) and 20 drafts. Measures how long building the application model
// takes (the moment the first window could show: the history is read in the background) and
// how long until the library is in and the first screen chosen; then the start-up
// texture-statistics pass over the same library, which reads only each GLB's header and JSON
// chunk. The goal for the first window is under 0.5 s.

#include "app/AppModel.h"

#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "generation/DraftRecord.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace {

constexpr int kJobs = 1000;
constexpr int kDrafts = 20;

std::unique_ptr<QTemporaryDir> g_home;
QString g_applicationSupport;

QByteArray shapeOnlyGlb()
{
    QByteArray text = R"({"asset":{"version":"2.0"},"meshes":[]})";
    while (text.size() % 4)
        text += ' ';
    QByteArray bytes = "glTF";
    char word[4];
    for (quint32 value : {2u, quint32(20 + text.size()), quint32(text.size())}) {
        qToLittleEndian(value, word);
        bytes.append(word, 4);
    }
    return bytes + "JSON" + text;
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

void makeLibrary()
{
    const QString jobs = g_home->filePath(QStringLiteral("workspace/Jobs"));
    nlohmann::json history = nlohmann::json::array();
    const QByteArray glb = shapeOnlyGlb();
    for (int i = 0; i < kJobs; ++i) {
        sculptory::core::GenerationJob job;
        job.id = QStringLiteral("job-20260101-%1-abcd").arg(i, 6, 10, QChar(u'0'));
        job.name = QStringLiteral("Model %1").arg(i);
        job.createdAt = QDateTime::fromSecsSinceEpoch(1'767'268'800 + i, Qt::UTC);
        job.status = sculptory::core::JobStatus::completed;
        job.backendID = QStringLiteral("trellis2-mlx");
        job.jobFolderPath = jobs + u'/' + job.id;
        job.glbPath = job.jobFolderPath + QStringLiteral("/model.glb");
        job.meshStats = sculptory::core::MeshStats{200'000, 2048, glb.size()};
        write(*job.glbPath, glb);
        history.push_back(job.toJson());
    }
    write(g_applicationSupport + QStringLiteral("/history.json"), QByteArray::fromStdString(history.dump(2)));

    nlohmann::json drafts = nlohmann::json::array();
    for (int i = 0; i < kDrafts; ++i) {
        sculptory::generation::DraftRecord draft;
        draft.id = QStringLiteral("draft-%1").arg(i);
        draft.name = QStringLiteral("Draft %1").arg(i);
        draft.createdAt = draft.updatedAt = QDateTime::fromSecsSinceEpoch(1'767'268'800 + i, Qt::UTC);
        draft.presetRaw = QStringLiteral("balanced");
        drafts.push_back(draft.toJson());
    }
    write(g_applicationSupport + QStringLiteral("/drafts.json"), QByteArray::fromStdString(drafts.dump()));
}

std::unique_ptr<sculptory::app::AppModel> makeModel(sculptory::core::UserDefaults& defaults)
{
    sculptory::app::AppModel::Options options;
    options.applicationSupportPath = g_applicationSupport;
    options.defaults = &defaults;
    options.hostingTests = true; // no health check, update check or pruning of its own
    options.watchMounts = false;
    options.photogrammetrySupported = [] { return false; };
    return std::make_unique<sculptory::app::AppModel>(std::move(options));
}

void BM_AppModelStart(benchmark::State& state)
{
    sculptory::core::UserDefaults defaults(g_home->filePath(QStringLiteral("defaults.json")));
    defaults.setValue(QStringLiteral("onboardingComplete"), true);
    double constructSeconds = 0;
    double libraryLoadedSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto model = makeModel(defaults);
        constructSeconds += timer.nsecsElapsed() / 1e9;
        QSignalSpy loaded(model.get(), &sculptory::app::AppModel::isLibraryLoadedChanged);
        if (!model->isLibraryLoaded() && !loaded.wait(30000)) {
            state.SkipWithError("the library was not read");
            return;
        }
        libraryLoadedSeconds += timer.nsecsElapsed() / 1e9;
        if (model->startScreen() != sculptory::app::AppModel::StartScreen::library) {
            state.SkipWithError("the first screen is not the library");
            return;
        }
    }
    state.counters["first_window_s"] = constructSeconds / double(state.iterations());
    state.counters["library_in_s"] = libraryLoadedSeconds / double(state.iterations());
    state.counters["jobs"] = kJobs;
    state.counters["peak_rss_MiB"] = sculptory::bench::peakResidentMiB();
}

void BM_TextureStatsPass(benchmark::State& state)
{
    sculptory::core::UserDefaults defaults(g_home->filePath(QStringLiteral("defaults-pass.json")));
    auto model = makeModel(defaults);
    QSignalSpy loaded(model.get(), &sculptory::app::AppModel::isLibraryLoadedChanged);
    if (!model->isLibraryLoaded())
        loaded.wait(30000);
    for (auto _ : state) {
        // Every GLB declares a texture size but has none: the pass examines all 1,000.
        state.PauseTiming();
        defaults.remove(QString::fromLatin1(sculptory::app::AppModel::kTextureStatsRepairedKey));
        state.ResumeTiming();
        QSignalSpy done(model.get(), &sculptory::app::AppModel::housekeepingFinished);
        model->repairTextureStatsOnce();
        if (!done.wait(60000)) {
            state.SkipWithError("the pass did not finish");
            return;
        }
    }
    state.counters["jobs"] = kJobs;
}

} // namespace

BENCHMARK(BM_AppModelStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TextureStatsPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", g_home->path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    g_applicationSupport =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sculptory");
    makeLibrary();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_home.reset();
    return 0;
}
