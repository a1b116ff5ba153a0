// The real application quitting while its engine runs. The program is installed into a
// temporary prefix, whose share folder holds the generation tests' fake engine as the runner
// script, and starts on a private home whose history holds a job the last session left
// running: the start restarts it, and the engine keeps reporting progress until the test
// quits the application. Neither way of quitting may leave a process of the engine's group.

#include "AppProcessSupport.h"
#include "X11Desktop.h"
#include "storage/StorageMonitor.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "support/WorkspaceFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStorageInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using sculptory::testing::livingMembersOf;
using sculptory::testing::processGroupOf;

constexpr std::uint32_t kTabKey = 0xff09;
constexpr std::uint32_t kSpaceKey = 0x0020;

class QuittingWhileGenerating : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStorageInfo(temp.path()).bytesAvailable() < sculptory::storage::StorageMonitor::kBlockedBelowBytes)
            GTEST_SKIP() << "the application starts no generation with this little room on the workspace drive";
        // The program as `cmake --install` lays it out, with the fake engine as TRELLIS.2's runner.
        const QString prefix = temp.makeDir("prefix");
        QProcess install;
        install.start("cmake", {"--install", sculptory::testing::buildPath(), "--prefix", prefix, "--component", "application"});
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        program = prefix + "/bin/sculptory";
        ASSERT_TRUE(QFile::exists(program));
        // The installed TRELLIS.2 runner gives way to the fake engine.
        const QString runner = prefix + "/share/sculptory/engines/dididaveve_generate.py";
        QFile::remove(runner);
        ASSERT_TRUE(QFile::copy(sculptory::testing::fixturePath(QStringLiteral("generation/fake_engine.py")), runner));

        // A workspace whose TRELLIS.2 environment is this machine's Python.
        const QString workspace = temp.makeDir("Workspace");
        for (const char* folder : {"Models", "HFCache", "PythonEnvs/trellis/bin", "Outputs", "Jobs", "Temp", "Engines"})
            QDir().mkpath(workspace + "/" + folder);
        ASSERT_TRUE(QFile::link(pythonPath(), workspace + "/PythonEnvs/trellis/bin/python3"));
        ASSERT_TRUE(sculptory::testing::writeWorkspaceFile(home.dataFolder(), workspace));

        // The job the previous session left generating, with its photo.
        const QString jobFolder = workspace + "/Jobs/JOB-1";
        QDir().mkpath(jobFolder);
        QImage photo(64, 64, QImage::Format_ARGB32);
        photo.fill(Qt::darkCyan);
        ASSERT_TRUE(photo.save(jobFolder + "/input.png"));
        writeFile(home.dataFolder() + "/history.json",
                  QString(R"([{"id": "JOB-1", "name": "Teapot", "createdAt": "2026-12-01T10:00:00Z", "preset": "balanced",
                              "seed": 7, "status": "running", "backendID": "trellis2-mlx", "jobFolderPath": "%1",
                              "inputImagePath": "%1/input.png", "generatorID": "microsoft-trellis2-4b"}])")
                      .arg(jobFolder).toUtf8());
        // This version's notes were seen: no What's New sheet holds the window at start.
        ASSERT_TRUE(home.writeDefaults(R"({"onboardingComplete": true, "lastSeenVersion": ")" SCULPTORY_VERSION
                                       R"(", "selectedGeneratorID": "microsoft-trellis2-4b"})"));
        pidsFolder = temp.makeDir("pids");
    }

    void TearDown() override
    {
        // A failed test must not leave the program or its engine behind.
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        if (engineGroup > 0)
            ::kill(-engineGroup, SIGKILL);
    }

    static QString pythonPath()
    {
        for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"})
            if (QFile::exists(candidate))
                return candidate;
        return {};
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Starts the program on `platform`; the engine it runs reports progress for minutes and
    // has a worker child of its own.
    void startApplication(const QString& platform)
    {
        QProcessEnvironment environment = home.environment(platform);
        environment.insert("FAKE_TICKS", "3000");
        environment.insert("FAKE_TICK", "0.1");
        environment.insert("FAKE_CHILD", "1");
        environment.insert("FAKE_PIDS_DIR", pidsFolder);
        app.setProcessEnvironment(environment);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }

    // Waits for the restarted job's engine and notes its process group.
    void waitForEngine()
    {
        QStringList written;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            written = QDir(pidsFolder).entryList({"*.pids"}, QDir::Files);
            return !written.isEmpty();
        }, 30000)) << "the interrupted job did not restart: " << readLog().toStdString();
        QFile file(pidsFolder + "/" + written.first());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& part : file.readAll().split(' '))
            enginePids << pid_t(part.toInt());
        ASSERT_EQ(enginePids.size(), 2) << "the engine and its worker";
        const std::optional<pid_t> group = processGroupOf(enginePids.first());
        ASSERT_TRUE(group);
        engineGroup = *group;
        EXPECT_NE(engineGroup, processGroupOf(pid_t(app.processId())).value_or(0)) << "the engine runs in a group of its own";
        EXPECT_EQ(processGroupOf(enginePids.last()), group) << "its worker belongs to it";
    }

    bool engineRunning() const { return !livingMembersOf(engineGroup).isEmpty(); }

    void expectQuitWithoutEngine()
    {
        ASSERT_TRUE(app.waitForFinished(30000)) << readLog().toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        // The engine was stopped before the application ended, not merely orphaned.
        EXPECT_TRUE(livingMembersOf(engineGroup).isEmpty()) << "left behind: " << livingMembersOf(engineGroup).size();
    }

    QByteArray readLog()
    {
        log += app.readAllStandardError();
        return log;
    }

    sculptory::testing::TempDir temp;
    const sculptory::testing::PrivateHome home{temp};
    QString program;
    QString pidsFolder;
    QProcess app;
    QByteArray log;
    QList<pid_t> enginePids;
    pid_t engineGroup = 0;
};

// The session ends the program (logout, shutdown, `kill`): nothing to answer, and the engine
// goes with it.
TEST_F(QuittingWhileGenerating, SigtermQuitsWithoutAskingAndStopsTheEngine)
{
    ASSERT_NO_FATAL_FAILURE(startApplication("offscreen"));
    ASSERT_NO_FATAL_FAILURE(waitForEngine());
    ASSERT_TRUE(engineRunning());

    ::kill(pid_t(app.processId()), SIGTERM);
    expectQuitWithoutEngine();
    EXPECT_TRUE(readLog().contains("SIGTERM, quitting"));
}

// The window's close button asks the question; "Keep Generating" keeps both the application
// and the engine, "Quit" ends both.
TEST_F(QuittingWhileGenerating, ClosingTheWindowAsksAndQuitStopsTheEngine)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the test's X server";
    sculptory::testing::X11Desktop desktop;
    ASSERT_TRUE(desktop.isConnected());
    ASSERT_NO_FATAL_FAILURE(startApplication("xcb"));
    const auto window = desktop.waitForWindow(app.processId(), "Sculptory", 20000);
    ASSERT_TRUE(window) << readLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(waitForEngine());

    // Closing asks; closing the question is its escape answer, "Keep Generating".
    desktop.requestClose(*window);
    auto question = desktop.waitForWindow(app.processId(), "Quit and stop 1 job?", 10000);
    ASSERT_TRUE(question) << "no quit question; the program is "
                          << (app.state() == QProcess::Running ? "running" : "gone") << "; engine "
                          << (engineRunning() ? "running" : "gone") << "\n" << readLog().toStdString();
    desktop.requestClose(*question);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.findWindow(app.processId(), "Quit and stop 1 job?"); }, 10000));
    QTest::qWait(500);
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(desktop.isShown(*window)) << "the window stays";
    for (const pid_t pid : enginePids)
        EXPECT_TRUE(livingMembersOf(engineGroup).contains(pid)) << "the generation goes on";

    // Asked again, the answer is "Quit": the focus moves from the default button to it.
    desktop.requestClose(*window);
    question = desktop.waitForWindow(app.processId(), "Quit and stop 1 job?", 10000);
    ASSERT_TRUE(question);
    desktop.focus(*question);
    QTest::qWait(200);
    ASSERT_TRUE(desktop.pressKey(*question, kTabKey));
    ASSERT_TRUE(desktop.pressKey(*question, kSpaceKey));
    expectQuitWithoutEngine();
}

} // namespace
