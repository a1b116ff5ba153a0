#include "engines/EngineProcessController.h"
#include "engines/EngineTestSupport.h"
#include "core/ProcessSignals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <csignal>
#include <unistd.h>

using namespace sculptory::engines;
using namespace sculptory::testing;

namespace {

ProcessIdentity identityOf(const QProcess& process)
{
    const pid_t pid = static_cast<pid_t>(process.processId());
    return {pid, readProcessInfo(pid).value_or(ProcessInfo{}).startTime};
}

TEST(EngineProcessController, TracksOnlyTheEngineStartedLast)
{
    EngineProcessController controller;
    EXPECT_FALSE(controller.trackedProcess().has_value());
    controller.signalTree(SIGSTOP); // nothing is tracked: nothing is sent

    controller.track({100, 5});
    controller.track({200, 6});
    controller.untrack(100); // a run that ends late leaves the newer one alone
    EXPECT_EQ(controller.trackedProcess(), (ProcessIdentity{200, 6}));
    controller.untrack(200);
    EXPECT_FALSE(controller.trackedProcess().has_value());
}

TEST(ProcessSignals, NeverReachAProcessThatOnlyHasTheSameId)
{
    QProcess sleeper;
    sleeper.start(pythonInterpreter(), {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(60)")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const ProcessIdentity real = identityOf(sleeper);
    const ProcessIdentity impostor{real.pid, real.startTime + 1};

    EXPECT_TRUE(isAlive(real));
    EXPECT_FALSE(isAlive(impostor));
    EXPECT_FALSE(sendSignal(impostor, SIGKILL));
    EXPECT_TRUE(isAlive(real));

    EXPECT_TRUE(sendSignal(real, SIGKILL));
    ASSERT_TRUE(sleeper.waitForFinished());
    // How the runner tells a kill from an exit status.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(sleeper.exitCode(), SIGKILL);
    EXPECT_FALSE(sendSignal(real, SIGKILL));

    // Never this process itself.
    const ProcessIdentity self = readProcessInfo(::getpid())->identity();
    EXPECT_FALSE(sendSignal(self, SIGCONT));
}

TEST(EngineProcessController, ReapsOnlyOrphanedRunnersOfInstalledPacks)
{
    TempDir root;
    const QString python = pythonInterpreter();
    // A script name no other process on this machine runs.
    const QString scriptName =
        QStringLiteral("sculptory_orphan_%1.py").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString script = root.filePath(scriptName);
    ASSERT_TRUE(QFile::copy(engineFixture(QStringLiteral("tree_engine.py")), script));

    // A runner whose parent, this test, lives (its grandchild heeds SIGTERM, to keep the
    // clean-up short).
    QProcess live;
    QProcessEnvironment gentle = QProcessEnvironment::systemEnvironment();
    gentle.insert(QStringLiteral("FAKE_GENTLE"), QStringLiteral("1"));
    live.setProcessEnvironment(gentle);
    live.setStandardOutputFile(QProcess::nullDevice());
    live.start(python, {script});
    ASSERT_TRUE(live.waitForStarted());
    const ProcessIdentity liveRunner = identityOf(live);

    // A runner whose parent is gone, with its child and its SIGTERM-proof grandchild.
    QProcess launcher;
    launcher.start(python, {engineFixture(QStringLiteral("orphan_launcher.py")), script});
    ASSERT_TRUE(launcher.waitForFinished());
    const pid_t orphan = launcher.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(waitUntil([orphan] { return ProcessTable::read().descendants(orphan).size() == 2; }));
    const QList<pid_t> orphanTree = QList<pid_t>{orphan} + ProcessTable::read().descendants(orphan);
    ASSERT_TRUE(waitUntil([&] { return ProcessTable::read().descendants(liveRunner.pid).size() == 2; }));
    const QList<pid_t> liveTree = QList<pid_t>{liveRunner.pid} + ProcessTable::read().descendants(liveRunner.pid);

    const OrphanCriteria criteria{{python}, scriptName};
    const ProcessTable table = ProcessTable::read();
    EXPECT_EQ(EngineProcessController::findOrphans(criteria, table), QList<ProcessIdentity>{table.find(orphan)->identity()});
    // Another interpreter, or another script, is never touched.
    EXPECT_TRUE(EngineProcessController::findOrphans({{QStringLiteral("/bin/sh")}, scriptName}, table).isEmpty());
    EXPECT_TRUE(EngineProcessController::findOrphans({{python}, QStringLiteral("other_generate.py")}, table).isEmpty());
    EXPECT_TRUE(EngineProcessController::findOrphans({{}, scriptName}, table).isEmpty());

    EngineProcessController controller;
    EXPECT_EQ(controller.reapOrphans(criteria), 1);
    EXPECT_TRUE(waitUntil([&] { return !controller.isStoppingTrees(); }));
    for (pid_t pid : orphanTree)
        EXPECT_TRUE(hasExited(pid)) << pid;
    for (pid_t pid : liveTree)
        EXPECT_FALSE(hasExited(pid)) << pid;

    controller.stopTree(liveRunner);
    EXPECT_TRUE(waitUntil([&] { return !controller.isStoppingTrees(); }));
    EXPECT_TRUE(waitUntil([&] { return live.state() == QProcess::NotRunning; }));
    for (pid_t pid : liveTree)
        EXPECT_TRUE(hasExited(pid)) << pid;
}

} // namespace
