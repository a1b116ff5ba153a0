// What the program costs while nothing happens: the real program on a private home, shown on
// its own X server (Xvfb), left on one page until its start-up work is over, then its processor
// time (user and system, from /proc) read over a quiet stretch. "cpu_percent" is that time as a
// share of one core; a window where nothing changes should draw nothing and stay near zero.
// Pages: the library, an empty new project, a photo ready to generate, a model's result page.

#include "core/GenerationJob.h"
#include "support/TestPaths.h"
#include "support/WorkspaceFiles.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

constexpr int kSettleSeconds = 12; // start-up jobs, the first frames, a model's import
constexpr int kQuietSeconds = 8;

enum class Page { library, newProject, photo, model };

// User plus system ticks of a process, or -1 once it is gone.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which sits in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
}

void writeHome(const QString& home, Page page)
{
    const QString support = home + "/.local/share/Sculptory";
    sculptory::testing::writeWorkspaceConfig(support, home + "/workspace");
    QDir().mkpath(home + "/.config/Sculptory");
    QFile defaults(home + "/.config/Sculptory/defaults.json");
    defaults.open(QIODevice::WriteOnly);
    defaults.write(R"({"onboardingComplete": true, "lastSeenVersion": ")" SCULPTORY_VERSION R"("})");
    if (page != Page::library)
        return;
    nlohmann::json array = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) {
        sculptory::core::GenerationJob job;
        job.id = QStringLiteral("job-%1").arg(i);
        job.name = QStringLiteral("Project %1").arg(i);
        job.createdAt = QDateTime::currentDateTime().addSecs(-3600 * i);
        job.status = sculptory::core::JobStatus::completed;
        job.jobFolderPath = home + "/workspace/Jobs/" + job.id;
        array.push_back(job.toJson());
    }
    QFile history(support + "/history.json");
    history.open(QIODevice::WriteOnly);
    history.write(QByteArray::fromStdString(array.dump()));
}

QStringList openedFiles(const QString& home, Page page)
{
    if (page == Page::photo) {
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor(235, 235, 230));
        QPainter painter(&photo);
        painter.setBrush(QColor(200, 60, 40));
        painter.drawEllipse(QRect(220, 110, 200, 260));
        painter.end();
        photo.save(home + "/cup.png");
        return {home + "/cup.png"};
    }
    if (page == Page::model)
        return {QStringLiteral("/usr/share/assimp/models/OBJ/spider.obj")};
    return {};
}

// An X server of its own for the program, on the first free display from :90.
class OwnXServer {
public:
    OwnXServer()
    {
        for (int display = 90; display < 140; ++display) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(display), "-screen", "0", "1440x900x24",
                                                     "-nolisten", "tcp"});
            if (!m_server.waitForStarted(5000))
                return;
            for (int wait = 0; wait < 50 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++wait)
                QThread::msleep(100);
            if (m_server.state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(display);
                return;
            }
        }
    }
    ~OwnXServer()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

void BM_IdleWindow(benchmark::State& state)
{
    const Page page = Page(state.range(0));
    OwnXServer x;
    if (x.display().isEmpty()) {
        state.SkipWithError("no X server (Xvfb) could be started");
        return;
    }
    if (page == Page::model && !QFile::exists(QStringLiteral("/usr/share/assimp/models/OBJ/spider.obj"))) {
        state.SkipWithError("the assimp test models are not installed");
        return;
    }
    double percent = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QTemporaryDir runtime;
        writeHome(home.path(), page);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        environment.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", x.display());
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("SCULPTORY_STARTUP_PROBE");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        // The model is handed over by a second start once the first has settled, as a file
        // double-clicked later would be (a model opened with the start itself meets the
        // start-up clean-ups).
        const QStringList files = openedFiles(home.path(), page);
        program.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), page == Page::model ? QStringList() : files);
        if (!program.waitForStarted(10000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        if (page == Page::model) {
            QThread::sleep(kSettleSeconds);
            QProcess second;
            second.setProcessEnvironment(environment);
            second.setStandardOutputFile(QProcess::nullDevice());
            second.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), files);
            second.waitForFinished(20000);
        }
        QThread::sleep(kSettleSeconds);
        const long long before = cpuTicks(program.processId());
        QThread::sleep(kQuietSeconds);
        const long long after = cpuTicks(program.processId());
        // SCULPTORY_IDLE_SHOTS=<folder>: what the screen showed, to check each page was reached.
        if (const QString shots = qEnvironmentVariable("SCULPTORY_IDLE_SHOTS"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            QProcess::execute(QStringLiteral("import"), {"-display", x.display(), "-window", "root",
                                                        shots + QStringLiteral("/idle-page-%1.png").arg(state.range(0))});
        }
        program.terminate();
        program.waitForFinished(20000);
        if (before < 0 || after < 0) {
            state.SkipWithError("the program ended before it was measured");
            return;
        }
        const double seconds = double(after - before) / double(sysconf(_SC_CLK_TCK));
        state.SetIterationTime(seconds);
        percent += 100.0 * seconds / kQuietSeconds;
    }
    state.counters["cpu_percent"] = percent / double(state.iterations());
}

} // namespace

BENCHMARK(BM_IdleWindow)
    ->ArgName("page")
    ->Arg(int(Page::library))
    ->Arg(int(Page::newProject))
    ->Arg(int(Page::photo))
    ->Arg(int(Page::model))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
