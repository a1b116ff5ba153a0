// The application killed without warning: a child copy of this test program runs the
// coordinator and is killed with SIGKILL while an engine runs, or while the spool is being
// written. A new coordinator over the same folders must then find the spool whole, the
// interrupted job failed (its logs kept) and queued again, and no engine process left.

#include "generation/GenerationTestSupport.h"

#include "generation/QueueSpool.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <csignal>

namespace sculptory::generation {
namespace {

using gentest::GenerationRig;
using gentest::processGone;
using gentest::waitUntil;
using testing::TempDir;
using testing::readFile;

constexpr const char* kRoleVariable = "SCULPTORY_CRASH_CHILD_ROLE";
constexpr const char* kRootVariable = "SCULPTORY_CRASH_CHILD_ROOT";

// The child's side. Skipped in an ordinary run of the suite.
TEST(CoordinatorCrashChild, Role)
{
    const QString role = qEnvironmentVariable(kRoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as the crash tests' child";
    const QString rootPath = qEnvironmentVariable(kRootVariable);
    // The rig works in a temporary folder of its own; the shared folders are linked to the
    // parent's, so both processes see one workspace and one history.
    TempDir scratch;
    for (const char* folder : {"Workspace", "data", "pids", "scripts"})
        QFile::link(QDir(rootPath).filePath(folder), scratch.filePath(folder));
    GenerationRig rig(scratch, {{"FAKE_TICKS", "100000"}, {"FAKE_TICK", "0.05"}, {"FAKE_CHILD", "1"}});
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    QSignalSpy restored(&coordinator, &GenerationCoordinator::restoreFinished);
    coordinator.restoreOnLaunch();
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));

    ASSERT_TRUE(coordinator.enqueue(rig.request("interrupted", 1)).ok());
    ASSERT_TRUE(coordinator.enqueue(rig.request("waiting-one", 2)).ok());
    ASSERT_TRUE(coordinator.enqueue(rig.request("waiting-two", 3)).ok());
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob() && coordinator.currentStage().has_value(); }));
    const QString jobID = coordinator.currentJob()->id;
    ASSERT_TRUE(waitUntil([&] { return rig.enginePids(jobID).size() == 2; }));
    coordinator.waitForFileWork();
    QFile ready(QDir(rootPath).filePath("ready.tmp"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.write(jobID.toUtf8());
    ready.close();
    ASSERT_TRUE(ready.rename(QDir(rootPath).filePath("ready")));

    if (role == QLatin1String("spool")) {
        // Keep rewriting the spool with large pictures until the parent kills this process.
        for (int i = 0;; ++i) {
            QueuedRequest big = rig.request(QStringLiteral("big-%1").arg(i), i);
            big.sourceImage = makeSharedImage(gentest::testPhoto(2048, i));
            ASSERT_TRUE(coordinator.enqueue(big).ok());
            QCoreApplication::processEvents();
            if (coordinator.queue().size() > 6)
                coordinator.removeQueued(coordinator.queue()[2].id);
        }
    }
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

class CoordinatorCrashTest : public ::testing::Test {
protected:
    // Starts the child in `role`, waits until it is ready (plus `extra` milliseconds), kills it.
    QString runAndKillChild(const QString& role, int extra = 0)
    {
        root.makeDir("Workspace/Jobs");
        root.makeDir("data");
        root.makeDir("pids");
        root.makeDir("scripts");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRoleVariable, role);
        environment.insert(kRootVariable, root.path());
        // The killed child cannot remove its own temporary folder: it makes it in ours.
        environment.insert(QStringLiteral("TMPDIR"), root.makeDir("child-temp"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CoordinatorCrashChild.Role"});
        EXPECT_TRUE(child.waitForStarted());
        const QString ready = root.filePath("ready");
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(ready) || child.state() == QProcess::NotRunning; }, 30));
        if (extra > 0)
            QThread::msleep(extra);
        const qint64 pid = child.processId();
        if (child.state() == QProcess::Running && pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        child.waitForFinished(5000);
        return QString::fromUtf8(readFile(ready));
    }

    // Engine workers the killed child left and no restore has stopped.
    void TearDown() override
    {
        for (const QString& name : QDir(root.filePath("pids")).entryList({"*.pids"})) {
            for (const QByteArray& pid : readFile(root.filePath("pids/" + name)).split(' ')) {
                const QByteArray commandLine = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid.toInt()));
                if (pid.toInt() > 0 && commandLine.contains("dididaveve_generate.py"))
                    ::kill(pid_t(pid.toInt()), SIGKILL);
            }
        }
    }

    TempDir root;
};

TEST_F(CoordinatorCrashTest, KilledMidRunTheJobFailsIsRerunAndNoEngineIsLeft)
{
    const QString jobID = runAndKillChild("run");
    ASSERT_FALSE(jobID.isEmpty());
    GenerationRig rig(root, {{"FAKE_TICKS", "400"}, {"FAKE_TICK", "0.05"}});
    const QList<pid_t> pids = rig.enginePids(jobID);
    ASSERT_EQ(pids.size(), 2);

    // The spool of the killed instance holds its two waiting requests.
    const QList<QueuedRequest> spooled = QueueSpool::read(QueueSpool::folder(rig.workspacePath()));
    ASSERT_EQ(spooled.size(), 2);
    EXPECT_EQ(spooled[0].name, "waiting-one");

    // A GLB without the engine's final event does not make the job finished.
    const QString folder = QDir(rig.jobsPath()).filePath(jobID);
    QFile::copy(QDir(rig.jobsPath()).filePath(jobID + "/input.png"), QDir(folder).filePath("ignored.png"));
    QFile glb(QDir(folder).filePath("output.glb"));
    ASSERT_TRUE(glb.open(QIODevice::WriteOnly));
    glb.write(gentest::makeGlb(2));
    glb.close();

    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    QSignalSpy restored(&coordinator, &GenerationCoordinator::restoreFinished);
    coordinator.restoreOnLaunch();
    ASSERT_TRUE(waitUntil([&] { return restored.size() == 1; }));

    // No process of the killed instance's engine tree is left.
    EXPECT_TRUE(waitUntil([&] { return processGone(pids[0]) && processGone(pids[1]); }, 10));

    const auto record = rig.history->job(jobID);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, core::JobStatus::failed);
    EXPECT_EQ(record->errorMessage, "Interrupted (the app closed mid-run). Restarted automatically.");
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("logs.txt")));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("events.jsonl")));

    // The interrupted job runs again first, with its seed; the spooled requests wait behind it.
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob() && coordinator.currentJob()->id != jobID; }));
    EXPECT_EQ(coordinator.currentJob()->name, "interrupted");
    EXPECT_EQ(coordinator.currentJob()->seed, record->seed);
    ASSERT_EQ(coordinator.queue().size(), 2);
    EXPECT_EQ(coordinator.queue()[0].name, "waiting-one");
    EXPECT_EQ(coordinator.queue()[1].name, "waiting-two");
    coordinator.shutdown();
}

TEST_F(CoordinatorCrashTest, KilledMidSpoolWriteTheSpoolStillReads)
{
    ASSERT_FALSE(runAndKillChild("spool", 1500).isEmpty());
    const QString spool = QueueSpool::folder(root.filePath("Workspace"));
    const QByteArray text = readFile(QDir(spool).filePath("queue.json"));
    const auto entries = nlohmann::json::parse(text.toStdString(), nullptr, false);
    ASSERT_TRUE(entries.is_array());
    const QList<QueuedRequest> requests = QueueSpool::read(spool);
    // Every listed request comes back with its picture: images are written before the list.
    EXPECT_EQ(requests.size(), qsizetype(entries.size()));
    EXPECT_GE(requests.size(), 2);
    for (const QueuedRequest& request : requests)
        EXPECT_FALSE(request.sourceImage->isNull());
}

} // namespace
} // namespace sculptory::generation
