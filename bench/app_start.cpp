// Application start with a full library: 1,000 finished jobs in the history (each with a
// header-only GLB on disk) and 20 drafts.
// - The first frame of the real window: the program itself, started fresh on a private home
//   in a real X window (the display in DISPLAY, or a private Xvfb the benchmark starts), to
//   the moment its first painted frame is handed to the screen, as the program reports it
//   in milliseconds since its process started (SCULPTORY_STARTUP_PROBE); the median of the
//   starts is first_window_s (goal: under 0.5 s), beside the frame that shows the projects.
//   With SCULPTORY_BENCH_BASELINE naming another build of the program, that one is started
//   in alternation and the ratio printed.
// - The cost of the full library before the first frame: the program started in alternation
//   on the full home and on one with an empty library (the same settings), the processor
//   time each reports by its first frame compared (goal: at most 1.05), with both first
//   frames' median wall time, the share of full-library starts under 0.5 s and the load
//   average around the run. A baseline build (SCULPTORY_BENCH_BASELINE) takes its pairs in
//   the same rounds.
// - Inside this process: building the application model, and the moment the library is in
//   and the first screen chosen; then the start-up texture-statistics pass over the same
//   library, which reads only each GLB's header and JSON chunk.

#include "app/AppModel.h"

#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "generation/DraftRecord.h"

#include "PairedRuns.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kJobs = 1000;
constexpr int kDrafts = 20;

std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<QTemporaryDir> g_emptyHome; // the same settings, no projects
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

// The real program's home for the window benchmark: the same library where the program
// reads it, and the settings of someone past the first run who has seen this version's
// notes, so the start is an everyday one.
// The program's environment on `home`, drawing on `display`, reporting its frames and quitting.
std::vector<std::string> programEnvironment(const QString& homePath, const std::string& display, const QString& runtime)
{
    const std::string home = homePath.toStdString();
    return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR=" + runtime.toStdString(), "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb", "SCULPTORY_STARTUP_PROBE=quit", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

void makeProgramHome()
{
    const QString support = g_home->filePath(QStringLiteral(".local/share/Sculptory"));
    QDir().mkpath(support);
    for (const QString name : {QStringLiteral("history.json"), QStringLiteral("drafts.json")})
        QFile::copy(g_applicationSupport + u'/' + name, support + u'/' + name);
    const QByteArray settings =
        QByteArray::fromStdString(nlohmann::json{{"onboardingComplete", true}, {"lastSeenVersion", SCULPTORY_VERSION}}.dump());
    write(g_home->filePath(QStringLiteral(".config/Sculptory/defaults.json")), settings);
    write(g_emptyHome->filePath(QStringLiteral(".config/Sculptory/defaults.json")), settings);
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

// An X server for the program's window: the one in DISPLAY, or a private Xvfb started here
// (and stopped with the benchmark).
class Display {
public:
    Display()
    {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_name = qgetenv("DISPLAY").toStdString();
            return;
        }
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10'000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10'000))
            number += m_server.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_name = ":" + number.trimmed().toStdString();
    }
    ~Display()
    {
        m_server.terminate();
        m_server.waitForFinished(5'000);
    }
    const std::string& name() const { return m_name; }

private:
    QProcess m_server;
    std::string m_name;
};

// The number after `marker` in the program's report ("first frame after 412 ms", "processor
// 97.3 ms"), or −1; read with a point whatever this process's locale.
double reportedMilliseconds(const std::string& report, const std::string& marker)
{
    const std::size_t at = report.find(marker);
    if (at == std::string::npos)
        return -1.0;
    double value = -1.0;
    const char* begin = report.data() + at + marker.size();
    if (std::from_chars(begin, report.data() + report.size(), value).ec != std::errc())
        return -1.0;
    return value;
}

void BM_FirstFrameOfTheWindow(benchmark::State& state)
{
    const Display display;
    if (display.name().empty()) {
        state.SkipWithError("no X server: set DISPLAY or install Xvfb");
        return;
    }
    QTemporaryDir runtime;
    const std::string home = g_home->path().toStdString();
    const std::vector<std::string> environment{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                               "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache",
                                               "XDG_RUNTIME_DIR=" + runtime.path().toStdString(), "DISPLAY=" + display.name(),
                                               "QT_QPA_PLATFORM=xcb", "SCULPTORY_STARTUP_PROBE=quit",
                                               "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    // Another build of the program (SCULPTORY_BENCH_BASELINE, e.g. the one before a change)
    // is started in alternation with this one, so that both see the same load.
    std::vector<std::string> programs{SCULPTORY_PROGRAM};
    if (const char* baseline = std::getenv("SCULPTORY_BENCH_BASELINE"); baseline && *baseline)
        programs.emplace_back(baseline);
    std::vector<std::vector<double>> firstFrames(programs.size()), projectFrames(programs.size()),
        processorTimes(programs.size());
    double peak = 0;
    // One start of each to fill the caches (fonts, shaders), then the measured ones.
    for (int run = -1; run < sculptory::bench::pairCount(); ++run) {
        for (std::size_t turn = 0; turn < programs.size(); ++turn) {
            const std::size_t side = (turn + std::size_t(run + 1)) % programs.size(); // who goes first alternates
            sculptory::bench::ProcessOutput output;
            const auto measured = sculptory::bench::runProcess({programs[side]}, &output, environment);
            const double first = reportedMilliseconds(output.err, "first frame after ");
            const double shown = reportedMilliseconds(output.err, "project rows after ");
            if (!measured.ok || first < 0 || shown < 0) {
                state.SkipWithError((programs[side] + " did not report its frames: " + output.err.substr(0, 400)).c_str());
                return;
            }
            if (run < 0)
                continue;
            firstFrames[side].push_back(first / 1e3);
            projectFrames[side].push_back(shown / 1e3);
            // Builds before the processor time was reported leave it out.
            if (const double processor = reportedMilliseconds(output.err, "(processor "); processor >= 0)
                processorTimes[side].push_back(processor / 1e3);
            if (side == 0)
                peak = std::max(peak, measured.peakMiB);
        }
    }
    const double first = sculptory::bench::detail::median(firstFrames[0]);
    const double shown = sculptory::bench::detail::median(projectFrames[0]);
    for (auto _ : state)
        state.SetIterationTime(first);
    state.counters["first_window_s"] = first;
    state.counters["projects_shown_s"] = shown;
    state.counters["peak_rss_MiB"] = peak;
    const double processor = processorTimes[0].empty() ? -1 : sculptory::bench::detail::median(processorTimes[0]);
    state.counters["first_window_processor_s"] = processor;
    std::printf("First frame of the real window, %d projects, fresh processes: median %.0f ms of %zu starts (goal: under "
                "500 ms), %.0f ms of processor time by then; the frame with the projects %.0f ms; peak %.0f MiB\n",
                kJobs, first * 1e3, firstFrames[0].size(), processor * 1e3, shown * 1e3, peak);
    if (programs.size() > 1) {
        const double baseline = sculptory::bench::detail::median(firstFrames[1]);
        state.counters["baseline_first_window_s"] = baseline;
        state.counters["ratio_to_baseline"] = first / baseline;
        std::printf("Baseline %s, started in alternation: first frame median %.0f ms, the projects %.0f ms; ratio %.2f\n",
                    programs[1].c_str(), baseline * 1e3, sculptory::bench::detail::median(projectFrames[1]) * 1e3,
                    first / baseline);
        if (!processorTimes[1].empty() && processor > 0) {
            const double baselineProcessor = sculptory::bench::detail::median(processorTimes[1]);
            state.counters["processor_ratio_to_baseline"] = processor / baselineProcessor;
            std::printf("Processor time by the first frame: %.0f ms against %.0f ms, ratio %.2f\n", processor * 1e3,
                        baselineProcessor * 1e3, processor / baselineProcessor);
        }
    }
}

// "1.02 0.87 0.66": the load averages of the last one, five and fifteen minutes.
std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() < 3 ? "unknown" : (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString();
}

// One program's starts on both homes: processor time and wall time by the first frame.
struct HomeStarts {
    std::vector<double> processor[2], firstFrame[2], ratios; // [0] the full library, [1] the empty one
};

void BM_FirstFrameFullAgainstEmptyLibrary(benchmark::State& state)
{
    const Display display;
    if (display.name().empty()) {
        state.SkipWithError("no X server: set DISPLAY or install Xvfb");
        return;
    }
    QTemporaryDir runtime;
    const std::vector<std::string> homes[2] = {programEnvironment(g_home->path(), display.name(), runtime.path()),
                                               programEnvironment(g_emptyHome->path(), display.name(), runtime.path())};
    // Another build of the program (SCULPTORY_BENCH_BASELINE) runs its pairs in the same
    // rounds, so that both builds' ratios are taken under the same load.
    std::vector<std::string> programs{SCULPTORY_PROGRAM};
    if (const char* baseline = std::getenv("SCULPTORY_BENCH_BASELINE"); baseline && *baseline)
        programs.emplace_back(baseline);
    std::vector<HomeStarts> starts(programs.size());
    const std::string loadBefore = loadAverage();
    for (int run = -1; run < sculptory::bench::pairCount(); ++run) {
        for (std::size_t turn = 0; turn < programs.size(); ++turn) {
            const std::size_t program = (turn + std::size_t(run + 1)) % programs.size();
            double processor[2] = {0, 0}, firstFrame[2] = {0, 0};
            for (int home = 0; home < 2; ++home) {
                const int side = (home + run + 1) % 2; // who goes first alternates
                sculptory::bench::ProcessOutput output;
                const auto measured = sculptory::bench::runProcess({programs[program]}, &output, homes[side]);
                processor[side] = reportedMilliseconds(output.err, "(processor ");
                firstFrame[side] = reportedMilliseconds(output.err, "first frame after ");
                if (!measured.ok || processor[side] < 0 || firstFrame[side] < 0) {
                    state.SkipWithError((programs[program] + " did not report its first frame: " + output.err.substr(0, 400)).c_str());
                    return;
                }
            }
            if (run < 0)
                continue; // fonts, shaders and files into their caches
            for (int side = 0; side < 2; ++side) {
                starts[program].processor[side].push_back(processor[side]);
                starts[program].firstFrame[side].push_back(firstFrame[side]);
            }
            starts[program].ratios.push_back(processor[0] / processor[1]);
        }
    }
    using sculptory::bench::detail::median;
    for (auto _ : state)
        state.SetIterationTime(median(starts[0].processor[0]) / 1e3);
    for (std::size_t program = 0; program < programs.size(); ++program) {
        const HomeStarts& s = starts[program];
        const auto fast = std::count_if(s.firstFrame[0].begin(), s.firstFrame[0].end(), [](double ms) { return ms < 500; });
        std::printf("%s%s: processor time by the first frame, %d projects against an empty library, fresh processes in "
                    "alternation: %.0f ms against %.0f ms; median ratio of %zu pairs %.2f (goal: at most 1.05); first "
                    "frame median %.0f ms against %.0f ms, %td of %zu starts with the projects under 500 ms\n",
                    program ? "Baseline " : "", programs[program].c_str(), kJobs, median(s.processor[0]),
                    median(s.processor[1]), s.ratios.size(), median(s.ratios), median(s.firstFrame[0]),
                    median(s.firstFrame[1]), fast, s.firstFrame[0].size());
    }
    std::printf("  load average %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    state.counters["processor_ratio"] = median(starts[0].ratios);
    state.counters["first_window_s"] = median(starts[0].firstFrame[0]) / 1e3;
    if (programs.size() > 1)
        state.counters["baseline_processor_ratio"] = median(starts[1].ratios);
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
    state.counters["model_built_s"] = constructSeconds / double(state.iterations());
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

BENCHMARK(BM_FirstFrameOfTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FirstFrameFullAgainstEmptyLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_AppModelStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TextureStatsPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    g_home = std::make_unique<QTemporaryDir>();
    g_emptyHome = std::make_unique<QTemporaryDir>();
    qputenv("HOME", g_home->path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    g_applicationSupport =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sculptory");
    makeLibrary();
    makeProgramHome();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_home.reset();
    g_emptyHome.reset();
    return 0;
}
