// Process start to the first painted project window, with 1,000 projects in the library.
// Runs the real program on a private home (offscreen platform); the program reports its
// first frame of the project list and the first frame that shows the projects, then quits
// (SCULPTORY_STARTUP_PROBE=quit). The benchmark's time is process start to the first frame;
// "projects_shown_ms" is process start to the frame with the library's rows.

#include "core/GenerationJob.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Prepares a home folder with a job history and defaults, then launches the built program on it
// once per iteration and watches its output for the lines that announce its frames. The folders
// written here have to match the XDG variables that the benchmark passes to the child process. No
// event loop runs in this process; the waitFor calls on QProcess move the output along.
void writeLibrary(const QString& home, int jobs)
{
    const QString support = home + "/.local/share/Sculptory";
    QDir().mkpath(support);
    nlohmann::json array = nlohmann::json::array();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < jobs; ++i) {
        sculptory::core::GenerationJob job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.name = QStringLiteral("Project %1").arg(i);
        job.createdAt = now.addSecs(-3600 * i);
        // Every 17th job, starting with the first, is marked failed: 59 of 1,000.
        job.status = i % 17 == 0 ? sculptory::core::JobStatus::failed : sculptory::core::JobStatus::completed;
        job.jobFolderPath = home + "/workspace/Jobs/" + job.id;
        sculptory::core::MeshStats stats;
        stats.triangles = 1000 * (i + 1);
        job.meshStats = stats;
        array.push_back(job.toJson());
    }
    QFile file(support + "/history.json");
    // Both files are flushed and closed by their destructors on return, which is before the
    // program is started.
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(array.dump()));
    QDir().mkpath(home + "/.config/Sculptory");
    QFile defaults(home + "/.config/Sculptory/defaults.json");
    defaults.open(QIODevice::WriteOnly);
    defaults.write(R"({"onboardingComplete": true})");
}

// The argument is the number of projects. With 0 the history is an empty array, and there is no
// second frame to wait for.
void BM_StartToFirstFrame(benchmark::State& state)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    writeLibrary(home.path(), int(state.range(0)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    environment.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SCULPTORY_STARTUP_PROBE", "quit");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    double shownMs = 0;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(environment);
        // Joins standard error to standard output, so one readAll sees the report whichever stream
        // carries it.
        program.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        // Started before the launch, so creating the process is part of the measured time.
        clock.start();
        program.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), {});
        program.waitForStarted();
        QByteArray log;
        // Output may arrive in pieces, so it is gathered in log and searched as a whole. The state
        // check ends the loop if the program exits without reporting.
        while (!log.contains("first frame") && program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(5);
            log += program.readAll();
        }
        // Manual time is given in seconds. It is set before the wait for the projects, which
        // therefore stays out of the benchmark's own figure.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!log.contains("first frame"))
            state.SkipWithError("the program ended without painting its window");
        if (state.range(0) > 0) {
            // The longer text also contains "first frame", so the loop above cannot miss it; if
            // both lines came in one read, this loop ends at once.
            while (!log.contains("first frame with") && program.state() != QProcess::NotRunning) {
                program.waitForReadyRead(5);
                log += program.readAll();
            }
            shownMs += double(clock.nsecsElapsed()) / 1e6;
            if (!log.contains("first frame with"))
                state.SkipWithError("the program never showed the library's projects");
        }
        // Gives the program up to 10 seconds to quit by itself, so that its shutdown does not
        // overlap the next launch.
        program.waitForFinished(10000);
    }
    state.counters["projects"] = double(state.range(0));
    // The sum is divided by the iterations, so the counter is a mean.
    if (state.range(0) > 0)
        state.counters["projects_shown_ms"] = shownMs / double(state.iterations());
}

} // namespace

BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
