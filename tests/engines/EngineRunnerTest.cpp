/*
 * Runs fixture scripts as engines through TrellisGenerationBackend and checks the events, error
 * texts and process control that result. A script is installed under the file name the backend
 * looks for, generate() starts it, and a StreamRecorder collects what its stream delivers. FAKE_
 * variables in the host's environment choose a script's behaviour, so they are set before the run
 * is requested. Tests that follow a process tree read its ids from a log line and note them in the
 * fixture, whose destructor insists that they have exited. All runs share one process-wide
 * EngineProcessController, so each test has to bring its own engine to an end.
 */
#include "engines/EngineProcessController.h"
#include "engines/EngineTestSupport.h"
#include "core/ProcessSignals.h"
#include "engines/TrellisGenerationBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <csignal>

using namespace sculptory;
using namespace sculptory::engines;
using namespace sculptory::testing;
using core::EngineKind;
using core::GenerationStage;
using Event = core::GenerationProgressEvent;

namespace {

// The three processes of tree_engine.py, from its "tree <engine> <child> <grandchild>" line.
QList<pid_t> treeOf(const StreamRecorder& recorder)
{
    // The first matching message wins. For "tree 10 11 12", mid(5) leaves "10 11 12" and the
    // result is the ids 10, 11 and 12. Without such a line the result is empty, so callers wait
    // until the list has the size they expect. A field that is no number becomes 0 and still
    // counts.
    for (const QString& message : recorder.logMessages()) {
        if (!message.startsWith(QLatin1String("tree ")))
            continue;
        QList<pid_t> pids;
        for (const QString& field : message.mid(5).split(u' '))
            pids << field.toInt();
        return pids;
    }
    return {};
}

// Counts what has arrived so far, so callers compare it with an earlier count or a minimum and not
// with an exact number.
int progressCount(const StreamRecorder& recorder)
{
    return static_cast<int>(std::count_if(recorder.events().begin(), recorder.events().end(),
                                          [](const Event& event) { return event.as<Event::Progress>() != nullptr; }));
}

// A process that is gone counts as not being in the state and makes this false. An empty list
// makes it true, so callers check the list's size first.
bool allInState(const QList<pid_t>& pids, char state)
{
    return std::all_of(pids.begin(), pids.end(), [state](pid_t pid) {
        const std::optional<ProcessInfo> info = readProcessInfo(pid);
        return info && info->state == state;
    });
}

// A process that is gone passes here, so after a resume this alone does not show that the tree is
// still running.
bool noneInState(const QList<pid_t>& pids, char state)
{
    return std::none_of(pids.begin(), pids.end(), [state](pid_t pid) {
        const std::optional<ProcessInfo> info = readProcessInfo(pid);
        return info && info->state == state;
    });
}

// True for an empty list as well, so it says something only about a tree whose ids were really
// read.
bool allExited(const QList<pid_t>& pids) { return std::all_of(pids.begin(), pids.end(), hasExited); }

// Gives each test its own folder, scripts and host settings. The process controller is not part of
// it: that one is shared by all tests in the process.
class EngineRunnerTest : public ::testing::Test {
protected:
    EngineRunnerTest() : scripts(root), host(testHost(scripts.folder()))
    {
        context.workspace = workspaceIn(root);
    }

    ~EngineRunnerTest() override
    {
        // Nothing a test started may outlive it.
        EXPECT_TRUE(waitUntil([] { return !EngineProcessController::shared().isStoppingTrees(); }));
        // Runs after the wait above because stopping is asynchronous. Only ids noted in `started`
        // are checked, so a test that learns of a process has to add it. A survivor fails the test
        // and is then killed, so that it cannot disturb the next one.
        for (pid_t pid : std::as_const(started)) {
            EXPECT_TRUE(hasExited(pid)) << "process " << pid << " outlived its test";
            if (!hasExited(pid))
                ::kill(pid, SIGKILL);
        }
    }

    // Makes a new backend from the host as it is at this call, so host changes belong before it.
    // Pausing through such a fresh value still reaches the running engine.
    TrellisGenerationBackend backend() const { return TrellisGenerationBackend(TrellisEngine::mlx, host); }

    std::unique_ptr<StreamRecorder> run(const QString& fixture, EngineKind kind = EngineKind::trellis2MLX)
    {
        // The fixture takes the script name from the engine's profile, so the backend launches it
        // in place of the real runner. Installing before generate() matters because the engine
        // starts inside that call.
        scripts.install(fixture, engineRunnerProfile(kind).script);
        return std::make_unique<StreamRecorder>(backend().generate(requestIn(root, kind), context));
    }

    // Runs tree_engine.py and waits for its three processes to be there.
    std::unique_ptr<StreamRecorder> runTree()
    {
        auto recorder = run(QStringLiteral("tree_engine.py"));
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // only recorded here and callers assert the size of the tree again.
        EXPECT_TRUE(recorder->waitFor([&] { return treeOf(*recorder).size() == 3; }));
        // Noted at once, so the destructor checks these processes even if the test stops at a
        // later assertion.
        started << treeOf(*recorder);
        return recorder;
    }

    // Members are built in this order: the scripts need the root folder and the host needs the
    // scripts' folder. The destructor body runs before they are destroyed, so the files outlast
    // the wait for stopping trees.
    TempDir root;
    FakeScripts scripts;
    RunnerHost host;
    BackendContext context;
    QList<pid_t> started;
};

TEST_F(EngineRunnerTest, TurnsLinesCutAcrossReadsIntoEventsInOrder)
{
    auto recorder = run(QStringLiteral("progress_engine.py"));
    ASSERT_TRUE(recorder->waitForEnd());

    const QString glb = root.filePath("Workspace/Jobs/job-1/output.glb");
    // The whole list is compared, so a lost, doubled or reordered event fails. The progress text
    // has characters of several UTF-8 bytes, two for ß and three for ✓, which would be garbled if
    // a cut line were decoded piece by piece.
    const QList<Event> expected{
        Event::JobStarted{"job-1"},
        Event::StageStarted{GenerationStage::loadingModel, "Loading weights"},
        Event::Log{"plain log text from the engine"},
        Event::Progress{GenerationStage::generatingMesh, 50, 10, QStringLiteral("Größe ✓")},
        Event::Artifact{core::ArtifactKind::glb, glb},
        Event::JobFinished{1.5},
    };
    EXPECT_EQ(recorder->events(), expected);
    EXPECT_FALSE(recorder->endError().has_value());

    // The engine wrote a real binary glTF file of the length its header states.
    const QByteArray bytes = readFile(glb);
    // A binary glTF header takes 12 bytes: the magic, then the version at offset 4 and the total
    // length at offset 8, both little-endian. The size is asserted first so that the reads below
    // stay inside the array.
    ASSERT_GE(bytes.size(), 12);
    EXPECT_EQ(bytes.left(4), "glTF");
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 2u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 8), static_cast<quint32>(bytes.size()));
    // A run that ended by itself must also have been untracked.
    EXPECT_FALSE(EngineProcessController::shared().trackedProcess().has_value());
}

TEST_F(EngineRunnerTest, PauseStopsTheWholeTreeAndResumeContinuesIt)
{
    auto recorder = runTree();
    const QList<pid_t> tree = treeOf(*recorder);
    ASSERT_EQ(tree.size(), 3);
    // Two progress events show that the engine is at work before it is paused.
    ASSERT_TRUE(recorder->waitFor([&] { return progressCount(*recorder) >= 2; }));

    TrellisGenerationBackend runner = backend();
    runner.pauseActiveRun();
    // Signals take effect after the call returns, so the state is polled.
    EXPECT_TRUE(waitUntil([&] { return allInState(tree, 'T'); }));

    // Any runner value reaches the engine started last.
    TrellisGenerationBackend(TrellisEngine::mps, host).resumeActiveRun();
    EXPECT_TRUE(waitUntil([&] { return noneInState(tree, 'T'); }));
    // Counted after the tree has left the stopped state. Further progress, for instance from 5 to
    // 8, proves that the engine works again, which the state check alone would not, as it also
    // passes for processes that are gone.
    const int ticks = progressCount(*recorder);
    EXPECT_TRUE(recorder->waitFor([&] { return progressCount(*recorder) >= ticks + 3; }));

    // The engine would go on ticking, so it is cancelled to let the stream end.
    recorder->stream().cancel();
    ASSERT_TRUE(recorder->waitForEnd());
}

TEST_F(EngineRunnerTest, CancellingEndsAPausedTreeBeforeTheNextRunStarts)
{
    auto first = runTree();
    const QList<pid_t> tree = treeOf(*first);
    ASSERT_EQ(tree.size(), 3);
    backend().pauseActiveRun();
    ASSERT_TRUE(waitUntil([&] { return allInState(tree, 'T'); }));

    // The consumer goes away; the grandchild ignores SIGTERM and needs SIGKILL.
    first->drop();
    // Checked straight after the drop: dropping a stream begins the stop but does not wait for it,
    // so the next run is requested while the old tree is still being ended.
    EXPECT_TRUE(EngineProcessController::shared().isStoppingTrees());

    scripts.install(QStringLiteral("progress_engine.py"), QStringLiteral("dididaveve_generate.py"));
    StreamRecorder second(backend().generate(requestIn(root, EngineKind::trellis2MLX), context));
    // Empty until the first event, then fixed. It is taken at that moment because by the end of
    // the second run the old tree could be gone even if the two had overlapped.
    std::optional<bool> oldTreeGoneAtFirstEvent;
    QObject::connect(&second.stream(), &GenerationEventStream::eventReceived, [&](const Event&) {
        if (!oldTreeGoneAtFirstEvent)
            oldTreeGoneAtFirstEvent = allExited(tree);
    });
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_TRUE(allExited(tree));
    // Fails both when the tree was still there and when no event came, since an empty optional
    // does not equal true.
    EXPECT_EQ(oldTreeGoneAtFirstEvent, true);
    EXPECT_EQ(second.events().back(), Event(Event::JobFinished{1.5}));
}

TEST_F(EngineRunnerTest, WorkersLeftBehindByAFinishedEngineAreStopped)
{
    // Makes the engine finish by itself after a few ticks, so its workers are left behind without
    // any cancel. It must be set before runTree() builds the backend.
    host.environment.insert(QStringLiteral("FAKE_TICKS"), QStringLiteral("2"));
    auto recorder = runTree();
    ASSERT_TRUE(recorder->waitForEnd());
    EXPECT_EQ(recorder->events().back(), Event(Event::JobFinished{0}));
    // Stopping the leftover workers must not turn a finished run into a failed one.
    EXPECT_TRUE(recorder->errorMessages().isEmpty());
    // The fixture's destructor checks that the child and the grandchild are gone too.
}

TEST_F(EngineRunnerTest, AWorkerThatLeftTheGroupAndLostItsParentIsPausedAndStopped)
{
    // A normal exit: the worker that escaped with setsid() is stopped with the engine.
    {
        host.environment.insert(QStringLiteral("FAKE_TICKS"), QStringLiteral("3"));
        auto recorder = run(QStringLiteral("escaping_engine.py"));
        // This script reports two processes, the engine and then the worker that left its group,
        // so tree[1] is the worker.
        ASSERT_TRUE(recorder->waitFor([&] { return treeOf(*recorder).size() == 2; }));
        const QList<pid_t> tree = treeOf(*recorder);
        started << tree;
        // While an engine is tracked the application is a subreaper, so the worker whose parent
        // died becomes a child of this process and not of process 1. That is how it can still be
        // found.
        EXPECT_EQ(readProcessInfo(tree[1])->parentPid, ::getpid()) << "the orphan came back to the application";
        ASSERT_TRUE(recorder->waitForEnd());
        EXPECT_EQ(recorder->events().back(), Event(Event::JobFinished{0}));
        EXPECT_TRUE(waitUntil([&] { return allExited(tree); }));
    }

    // Pause and cancel reach it too.
    host.environment.remove(QStringLiteral("FAKE_TICKS"));
    // Without the tick limit the engine keeps running, which leaves time to pause and cancel it.
    auto recorder = run(QStringLiteral("escaping_engine.py"));
    ASSERT_TRUE(recorder->waitFor([&] { return treeOf(*recorder).size() == 2; }));
    const QList<pid_t> tree = treeOf(*recorder);
    started << tree;
    backend().pauseActiveRun();
    EXPECT_TRUE(waitUntil([&] { return allInState(tree, 'T'); }));
    recorder->stream().cancel();
    ASSERT_TRUE(recorder->waitForEnd());
    EXPECT_TRUE(waitUntil([&] { return allExited(tree); }));
    // A process that has exited keeps its entry until its parent waits for it. The worker's parent
    // is now this process, so the entry disappears only when the application collects it.
    EXPECT_TRUE(waitUntil([&] { return !readProcessInfo(tree[1]).has_value(); }))
        << "the adopted worker was collected, not left a zombie";
}

TEST_F(EngineRunnerTest, ReportsHowAnEngineFailed)
{
    // Expected in four cases: a memory traceback, an unfinished last error line, exit status 137
    // and a real SIGKILL. By shell convention 137 is 128 + 9, a child ended by SIGKILL, so both
    // forms get the same text.
    const QString memory = QStringLiteral(
        "This computer ran low on memory during this run. Close other apps, or pick a lighter preset in the editor, "
        "and try again.");
    const QString runtime =
        QStringLiteral("This engine is missing part of its runtime. Reinstall it in Settings, then try again.");
    // Each row sets the variables for one failure and names the single error text it must give.
    // Near pairs mark the limits: a missing photo gets its own advice while a missing weights file
    // gets the general text with the exit code, and SIGKILL is reported while SIGTERM is not.
    const struct {
        const char* name;
        QMap<QString, QString> environment;
        std::optional<QString> expected; // none: the stream ends without an error event
    } cases[] = {
        {"a traceback of a missing module", {{"FAKE_FAILURE", "import"}}, runtime},
        {"a traceback about memory", {{"FAKE_FAILURE", "memory"}}, memory},
        {"a shared library that does not load", {{"FAKE_FAILURE", "library"}}, runtime},
        {"offline weights", {{"FAKE_FAILURE", "offline"}},
         QStringLiteral("Some of this model's files aren't fully installed yet. Open Settings, reinstall this model, "
                        "then try again.")},
        {"the photo is missing", {{"FAKE_FAILURE", "missing-image"}},
         QStringLiteral("The input image couldn't be read. Go back to the editor and re-add your photo.")},
        {"a weights file is missing", {{"FAKE_FAILURE", "missing-weights"}},
         QStringLiteral("The engine stopped unexpectedly (code 1). The logs below have the details.")},
        {"a last error line without a line feed",
         {{"FAKE_FAILURE", "text"}, {"FAKE_STDERR", "working\nRuntimeError: out of memory"}, {"FAKE_EXIT", "1"}},
         memory},
        {"exit status 2 and no error line", {{"FAKE_FAILURE", "text"}, {"FAKE_EXIT", "2"}},
         QStringLiteral("The engine stopped unexpectedly (code 2). The logs below have the details.")},
        {"exit status 137", {{"FAKE_FAILURE", "text"}, {"FAKE_EXIT", "137"}}, memory},
        {"killed by SIGKILL", {{"FAKE_FAILURE", "signal"}, {"FAKE_SIGNAL", QString::number(SIGKILL)}}, memory},
        {"ended by SIGTERM", {{"FAKE_FAILURE", "signal"}, {"FAKE_SIGNAL", QString::number(SIGTERM)}}, std::nullopt},
        {"exit status 0 without a final event", {{"FAKE_FAILURE", "text"}, {"FAKE_EXIT", "0"}},
         QStringLiteral("The backend stopped without reporting a result.")},
        // The engine's own sentence is the report; its exit status adds no second one.
        {"an engine that reported its failure itself",
         {{"FAKE_FAILURE", "reported"}, {"FAKE_MESSAGE", "The engine's own sentence."}, {"FAKE_EXIT", "6"}},
         QStringLiteral("The engine's own sentence.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a copy of the host, so its variables do not leak into the next one.
        RunnerHost failing = host;
        for (auto it = c.environment.cbegin(); it != c.environment.cend(); ++it)
            failing.environment.insert(it.key(), it.value());
        // Installed under the name used for the engine kind requested below; with another name the
        // backend would not find it.
        scripts.install(QStringLiteral("failing_engine.py"), QStringLiteral("sf3d_generate.py"));
        StreamRecorder recorder(
            TrellisGenerationBackend(TrellisEngine::mlx, failing).generate(requestIn(root, EngineKind::sf3d), context));
        ASSERT_TRUE(recorder.waitForEnd());
        // An engine's failure arrives as an event, and the stream itself ends without an error.
        EXPECT_FALSE(recorder.endError().has_value());
        if (c.expected) {
            // Comparing the whole list also rules out a second message, such as one about the exit
            // status after the engine's own sentence.
            EXPECT_EQ(recorder.errorMessages(), QStringList{*c.expected});
            EXPECT_EQ(recorder.events().back(), Event(Event::Error{*c.expected, false}));
        } else {
            EXPECT_TRUE(recorder.errorMessages().isEmpty());
        }
    }
}

TEST_F(EngineRunnerTest, LogsStandardErrorLinesAsTheyCame)
{
    host.environment.insert(QStringLiteral("FAKE_FAILURE"), QStringLiteral("text"));
    // Four lines go in and three are logged: the blank one is dropped, leading spaces are kept,
    // and the last needs no line feed. The JSON line would be an event on standard output but is
    // plain text here.
    host.environment.insert(QStringLiteral("FAKE_STDERR"), QStringLiteral("  RuntimeError: CUDA out of memory\n\t\n"
                                                                         "{\"type\":\"job_finished\"}\nlast words"));
    host.environment.insert(QStringLiteral("FAKE_EXIT"), QStringLiteral("3"));
    auto recorder = run(QStringLiteral("failing_engine.py"), EngineKind::lato2);
    ASSERT_TRUE(recorder->waitForEnd());
    // The closing error comes from the indented RuntimeError line, although other lines follow it
    // and the exit status is 3.
    EXPECT_EQ(recorder->events(),
              (QList<Event>{Event::Log{"[stderr]   RuntimeError: CUDA out of memory"},
                            Event::Log{"[stderr] {\"type\":\"job_finished\"}"}, Event::Log{"[stderr] last words"},
                            Event::Error{QStringLiteral("This computer ran low on memory during this run. Close other "
                                                        "apps, or pick a lighter preset in the editor, and try again."),
                                         false}}));
}

TEST_F(EngineRunnerTest, ReportsAnEngineThatCannotBeStarted)
{
    // An executable file that is no program at all.
    const QString broken = root.writeFile(QStringLiteral("broken-python"), QByteArray("\x7f" "ELF broken", 10));
    // The file must be executable, so that the launch fails on its contents and not on a missing
    // permission.
    QFile::setPermissions(broken, QFile::permissions(broken) | QFile::ExeOwner);
    // Whatever pack is asked for, the host now answers with the broken interpreter. The path is
    // captured by value, so the function stored in the host does not depend on this local.
    host.packPython = [broken](const QString&) { return std::optional(broken); };
    auto recorder = run(QStringLiteral("progress_engine.py"), EngineKind::tripoSR);
    ASSERT_TRUE(recorder->waitForEnd());
    // No job start or log precedes the error. The size is asserted because front() below needs an
    // element.
    ASSERT_EQ(recorder->events().size(), 1);
    EXPECT_TRUE(recorder->errorMessages().front().startsWith(QStringLiteral("Couldn’t launch the backend: ")))
        << recorder->errorMessages().front().toStdString();
    // A launch that failed must not leave an entry that a later pause or stop would act on.
    EXPECT_FALSE(EngineProcessController::shared().trackedProcess().has_value());
}

TEST_F(EngineRunnerTest, AFailureBeforeLaunchIsOneErrorEvent)
{
    // No script was installed for this test, so the request fails before any process exists. The
    // caller still gets a stream and learns of it there, as a single event.
    StreamRecorder missing(backend().generate(requestIn(root, EngineKind::trellis2MLX), context));
    ASSERT_TRUE(missing.waitForEnd());
    EXPECT_EQ(missing.events(), QList<Event>{Event(Event::Error{"TRELLIS.2 wrapper script not bundled.", false})});
    EXPECT_FALSE(missing.endError().has_value());
}

TEST_F(EngineRunnerTest, AStreamNobodyReadsStillRunsItsEngine)
{
    // The engine starts inside generate(); dropping the stream at once stops it again.
    auto recorder = run(QStringLiteral("tree_engine.py"));
    // Read right after run(), without waiting for an event, so an engine found here must have been
    // started by generate() itself. The identity is a copy and stays usable once the recorder is
    // gone.
    const std::optional<ProcessIdentity> engine = EngineProcessController::shared().trackedProcess();
    ASSERT_TRUE(engine.has_value());
    EXPECT_TRUE(isAlive(*engine));
    started << engine->pid;
    // Destroying the recorder gives up the stream, which has to stop the engine just as a cancel
    // does.
    recorder.reset();
    EXPECT_TRUE(waitUntil([&] { return hasExited(engine->pid); }));
}

} // namespace
