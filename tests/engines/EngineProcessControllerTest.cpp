/*
 * Exercises the tracking, signalling, reaping and stopping of engine processes against real Python
 * process trees. A process is known by its id together with its start time, so tests take an
 * identity or a table snapshot first and compare against it later. Most tests wait until a tree's
 * root has two descendants before they list its ids, since an earlier list would miss late
 * starters. Orphans come from orphan_launcher.py, which prints the id of what it leaves behind and
 * runs under a NotASubreaper. Stopping goes on after the call that asked for it, so exits are
 * checked only once polling shows the stop is over.
 */
#include "engines/EngineProcessController.h"
#include "engines/EngineTestSupport.h"
#include "core/ChildProcessSetup.h"
#include "core/ProcessSignals.h"
#include "core/ProcessTreeShutdown.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace sculptory::engines;
using namespace sculptory::testing;
namespace core = sculptory::core;

namespace {

// Orphans of this test's own children come back to it while it is a subreaper (as it is while
// a controller tracks an engine or stops a tree). A test that plays an earlier instance of
// the application, whose runners went to process 1, makes sure it is none while it leaves
// its orphans.
class NotASubreaper {
public:
    // The old setting is read before it is cleared, because the destructor puts it back. The
    // kernel picks an orphan's new parent when the old one exits, so this object has to exist
    // before a launcher ends.
    NotASubreaper()
    {
        ::prctl(PR_GET_CHILD_SUBREAPER, &m_was, 0, 0, 0);
        core::adoptOrphanedDescendants(false);
    }
    // Locals are destroyed in reverse order, so a guard declared before the controller restores
    // the setting after the controller is gone.
    ~NotASubreaper() { core::adoptOrphanedDescendants(m_was != 0); }

private:
    // Stays 0 if the setting cannot be read, in which case the destructor leaves adoption off.
    int m_was = 0;
};

// Call it only once waitForStarted() has succeeded, as QProcess reports id 0 for a process that is
// not running. An unreadable process is no error here: it gets the start time of an empty
// ProcessInfo.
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

    // These ids and start times are invented, so only the bookkeeping is exercised; the test sends
    // no signal while they are tracked.
    controller.track({100, 5});
    controller.track({200, 6});
    controller.untrack(100); // a run that ends late leaves the newer one alone
    EXPECT_EQ(controller.trackedProcess(), (ProcessIdentity{200, 6}));
    // Orphans come back to the application only while an engine is around.
    const auto isSubreaper = [] {
        // Asks the kernel for the flag, so the check covers the real effect of track() and
        // untrack() and not just the controller's own state.
        int subreaper = 0;
        ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0, 0, 0);
        return subreaper != 0;
    };
    EXPECT_TRUE(isSubreaper());
    // This id is the tracked one, so unlike untrack(100) it clears the entry and turns adoption
    // off.
    controller.untrack(200);
    EXPECT_FALSE(controller.trackedProcess().has_value());
    EXPECT_FALSE(isSubreaper());
}

TEST(ProcessSignals, NeverReachAProcessThatOnlyHasTheSameId)
{
    QProcess sleeper;
    sleeper.start(pythonInterpreter(), {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(60)")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const ProcessIdentity real = identityOf(sleeper);
    // Same id, start time one higher: what a stale identity looks like after the system has given
    // the id to another process.
    const ProcessIdentity impostor{real.pid, real.startTime + 1};

    EXPECT_TRUE(isAlive(real));
    EXPECT_FALSE(isAlive(impostor));
    EXPECT_FALSE(sendSignal(impostor, SIGKILL));
    // The refused SIGKILL must not have been delivered either; a false return alone would not show
    // that.
    EXPECT_TRUE(isAlive(real));

    EXPECT_TRUE(sendSignal(real, SIGKILL));
    ASSERT_TRUE(sleeper.waitForFinished());
    // How the runner tells a kill from an exit status.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal QProcess gives the signal's number as the exit code, here 9,
    // so the code means something only together with CrashExit.
    EXPECT_EQ(sleeper.exitCode(), SIGKILL);
    // waitForFinished() has collected the process, so its id is free again and the old identity
    // must match nothing.
    EXPECT_FALSE(sendSignal(real, SIGKILL));

    // Never this process itself.
    const ProcessIdentity self = readProcessInfo(::getpid())->identity();
    // SIGCONT does nothing to a running process, so the test would survive even if the signal were
    // sent.
    EXPECT_FALSE(sendSignal(self, SIGCONT));
}

// Two trees run the same script under the same interpreter and differ in whether the root's parent
// is alive. Only the parentless one may be found and stopped.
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
    // Nothing here reads the engine's output, so it is discarded and cannot fill a pipe.
    live.setStandardOutputFile(QProcess::nullDevice());
    live.start(python, {script});
    ASSERT_TRUE(live.waitForStarted());
    const ProcessIdentity liveRunner = identityOf(live);

    // A runner whose parent is gone, with its child and its SIGTERM-proof grandchild.
    const NotASubreaper earlierInstance;
    // The launcher gets the plain environment without FAKE_GENTLE, so this tree also has to be
    // ended by force. Once it has finished, the runner's parent is gone and its id is in the
    // output.
    QProcess launcher;
    launcher.start(python, {engineFixture(QStringLiteral("orphan_launcher.py")), script});
    ASSERT_TRUE(launcher.waitForFinished());
    // toInt() yields 0 for anything that is not a number, which the next assertion catches.
    const pid_t orphan = launcher.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(orphan, 0);
    // descendants() leaves out the root, so a full tree of three counts as 2 and the root is put
    // in front of the list below.
    ASSERT_TRUE(waitUntil([orphan] { return ProcessTable::read().descendants(orphan).size() == 2; }));
    const QList<pid_t> orphanTree = QList<pid_t>{orphan} + ProcessTable::read().descendants(orphan);
    ASSERT_TRUE(waitUntil([&] { return ProcessTable::read().descendants(liveRunner.pid).size() == 2; }));
    const QList<pid_t> liveTree = QList<pid_t>{liveRunner.pid} + ProcessTable::read().descendants(liveRunner.pid);

    const OrphanCriteria criteria{{python}, scriptName};
    // One snapshot serves both the search and the expected value, so the two compare the same
    // start times.
    const ProcessTable table = ProcessTable::read();
    // Only the root of the orphaned tree is reported, not its two descendants, and the live runner
    // is left out although its interpreter and script match.
    EXPECT_EQ(EngineProcessController::findOrphans(criteria, table), QList<ProcessIdentity>{table.find(orphan)->identity()});
    // Another interpreter, or another script, is never touched.
    EXPECT_TRUE(EngineProcessController::findOrphans({{QStringLiteral("/bin/sh")}, scriptName}, table).isEmpty());
    EXPECT_TRUE(EngineProcessController::findOrphans({{python}, QStringLiteral("other_generate.py")}, table).isEmpty());
    // An empty interpreter list matches nothing; it does not mean any interpreter.
    EXPECT_TRUE(EngineProcessController::findOrphans({{}, scriptName}, table).isEmpty());

    EngineProcessController controller;
    // The count is of trees, so three processes under one root give 1.
    EXPECT_EQ(controller.reapOrphans(criteria), 1);
    EXPECT_TRUE(waitUntil([&] { return !controller.isStoppingTrees(); }));
    for (pid_t pid : orphanTree)
        EXPECT_TRUE(hasExited(pid)) << pid;
    for (pid_t pid : liveTree)
        EXPECT_FALSE(hasExited(pid)) << pid;

    // The surviving tree is stopped through its root's identity, which needs no orphan criteria.
    controller.stopTree(liveRunner);
    EXPECT_TRUE(waitUntil([&] { return !controller.isStoppingTrees(); }));
    EXPECT_TRUE(waitUntil([&] { return live.state() == QProcess::NotRunning; }));
    for (pid_t pid : liveTree)
        EXPECT_TRUE(hasExited(pid)) << pid;
}

// Leaves `script` running under `python` with its parent gone (see orphan_launcher.py), with
// `environment`; returns its process id.
pid_t leaveOrphan(const QString& python, const QString& script, const QProcessEnvironment& environment)
{
    // The caller must hold a NotASubreaper. Otherwise this process could adopt the runner, which
    // would then have a living parent and be no orphan of an earlier instance.
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(python, {engineFixture(QStringLiteral("orphan_launcher.py")), script});
    // A launcher that does not finish and output that is no number both give 0, so callers check
    // for an id above 0.
    if (!launcher.waitForFinished())
        return 0;
    return launcher.readAllStandardOutput().trimmed().toInt();
}

// Covers the second way to recognise an orphan: the run variable in its environment. Both trees
// use the same interpreter and worker script, and only one carries the variable.
TEST(EngineProcessController, ReapsOrphanedWorkersOfAnEngineRunStartedByAFreshInterpreter)
{
    TempDir root;
    const QString python = pythonInterpreter();
    // A worker script that is not the runner: what a runner's fresh interpreter runs.
    const QString worker = root.filePath(QStringLiteral("worker_%1.py").arg(QUuid::createUuid().toString(QUuid::Id128)));
    ASSERT_TRUE(QFile::copy(engineFixture(QStringLiteral("tree_engine.py")), worker));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_GENTLE"), QStringLiteral("1"));
    const NotASubreaper earlierInstance;
    // Started before the variable is inserted, because the same environment object is extended for
    // the marked tree.
    const pid_t unmarked = leaveOrphan(python, worker, environment);
    environment.insert(QString::fromLatin1(kEngineRunVariable), QStringLiteral("4242-earlier-run"));
    const pid_t marked = leaveOrphan(python, worker, environment);
    ASSERT_GT(unmarked, 0);
    ASSERT_GT(marked, 0);
    ASSERT_TRUE(waitUntil([&] {
        return ProcessTable::read().descendants(marked).size() == 2 && ProcessTable::read().descendants(unmarked).size() == 2;
    }));
    const QList<pid_t> markedTree = QList<pid_t>{marked} + ProcessTable::read().descendants(marked);
    const QList<pid_t> unmarkedTree = QList<pid_t>{unmarked} + ProcessTable::read().descendants(unmarked);

    // This script name fits neither tree, so a match can come only from the run variable.
    const OrphanCriteria criteria{{python}, QStringLiteral("runner_that_is_not_running.py")};
    const ProcessTable table = ProcessTable::read();
    EXPECT_EQ(EngineProcessController::findOrphans(criteria, table), QList<ProcessIdentity>{table.find(marked)->identity()});
    // Only the interpreters of installed packs are ever stopped.
    EXPECT_TRUE(EngineProcessController::findOrphans({{QStringLiteral("/bin/sh")}, criteria.scriptName}, table).isEmpty());

    EngineProcessController controller;
    EXPECT_EQ(controller.reapOrphans(criteria), 1);
    EXPECT_TRUE(waitUntil([&] { return !controller.isStoppingTrees(); }));
    for (pid_t pid : markedTree)
        EXPECT_TRUE(hasExited(pid)) << pid;
    for (pid_t pid : unmarkedTree) {
        // The unmarked tree must still be there before the test removes it. Each process is killed
        // by id, since killing the root alone would leave its descendants running.
        EXPECT_FALSE(hasExited(pid)) << pid;
        ::kill(pid, SIGKILL);
    }
}

TEST(EngineProcessController, NeverReapsAMatchingOrphanOfAnotherUser)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Changing to another user takes root rights, so without them the test is skipped and does not
    // fail.
    if (::getuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to leave a runner behind as the user nobody";
    TempDir root;
    const QString python = pythonInterpreter();
    const QString scriptName = QStringLiteral("sculptory_foreign_%1.py").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString script = root.filePath(scriptName);
    ASSERT_TRUE(QFile::copy(engineFixture(QStringLiteral("tree_engine.py")), script));
    // The other user must be able to enter the directory and read the script, or the interpreter
    // could not open it and no orphan would appear.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::ExeOther);
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ReadOther);

    // The same interpreter and script, left behind by another user's instance.
    const NotASubreaper earlierInstance;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_GENTLE"), QStringLiteral("1"));
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    // The root directory can be entered by the other user, which the test's own working directory
    // may not allow.
    launcher.setWorkingDirectory(QStringLiteral("/"));
    // setpriv replaces itself with the interpreter after switching user, so waiting for this
    // process waits for the launcher script. Clearing the groups drops the supplementary ones
    // inherited from root.
    launcher.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                             python, engineFixture(QStringLiteral("orphan_launcher.py")), script});
    ASSERT_TRUE(launcher.waitForFinished());
    const pid_t foreign = launcher.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(foreign, 0) << launcher.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([foreign] { return ProcessTable::read().descendants(foreign).size() == 2; }));
    const QList<pid_t> foreignTree = QList<pid_t>{foreign} + ProcessTable::read().descendants(foreign);

    // Interpreter, script and missing parent all match; the owner is the one difference that keeps
    // this tree out.
    EXPECT_TRUE(EngineProcessController::findOrphans({{python}, scriptName}, ProcessTable::read()).isEmpty());
    EngineProcessController controller;
    EXPECT_EQ(controller.reapOrphans({{python}, scriptName}), 0);
    for (pid_t pid : foreignTree) {
        EXPECT_FALSE(hasExited(pid)) << pid;
        ::kill(pid, SIGKILL);
    }
}

TEST(ProcessTreeShutdown, APausedTreeThatHeedsSigtermEndsWithoutBeingKilled)
{
    // A stopped process acts on SIGTERM only once continued: the shutdown continues the whole
    // tree first, so a paused tree of well-behaved workers ends long before the kill.
    const QString python = pythonInterpreter();
    QProcess engine;
    QProcessEnvironment gentle = QProcessEnvironment::systemEnvironment();
    gentle.insert(QStringLiteral("FAKE_GENTLE"), QStringLiteral("1"));
    engine.setProcessEnvironment(gentle);
    engine.setStandardOutputFile(QProcess::nullDevice());
    core::prepareChildProcess(engine);
    engine.start(python, {engineFixture(QStringLiteral("tree_engine.py"))});
    ASSERT_TRUE(engine.waitForStarted());
    const ProcessIdentity root = identityOf(engine);
    ASSERT_TRUE(waitUntil([&] { return ProcessTable::read().descendants(root.pid).size() == 2; }));
    const QList<pid_t> tree = QList<pid_t>{root.pid} + ProcessTable::read().descendants(root.pid);
    // Each member is stopped through its own identity, as a SIGSTOP sent to the root alone would
    // not reach the others.
    for (const ProcessIdentity& member : ProcessTable::read().treeTargets(root))
        ASSERT_TRUE(core::sendSignal(member, SIGSTOP));
    // SIGSTOP takes effect a little after it is sent. Every member must show state T, stopped,
    // before the shutdown starts, or the test would not prove that it continues them.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(tree.begin(), tree.end(), [](pid_t pid) { return readProcessInfo(pid)->state == 'T'; });
    }));

    // With ten minutes before the kill, the tree can end in the time the test waits only by
    // heeding SIGTERM.
    core::ProcessTreeShutdown shutdown(root, std::chrono::minutes(10));
    bool finished = false;
    // Connected before start(), so a finish signal cannot be missed.
    QObject::connect(&shutdown, &core::ProcessTreeShutdown::finished, [&] { finished = true; });
    shutdown.start();
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(waitUntil([&] { return engine.state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(engine.exitCode(), SIGTERM) << "ended by SIGTERM, not SIGKILL";
    for (pid_t pid : tree)
        EXPECT_TRUE(hasExited(pid)) << pid;
}

} // namespace
