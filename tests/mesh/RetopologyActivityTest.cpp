#include "mesh/RetopologyFixtures.h"

#include "core/ProcessTable.h"
#include "mesh/RetopoActivity.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace sculptory;
using namespace sculptory::mesh;
namespace st = sculptory::testing;
using Stage = Retopologizer::Stage;
using State = RetopoActivity::State;

namespace {

// Short, so that the remesher that ignores SIGTERM is killed without a long wait.
constexpr std::chrono::milliseconds kGrace{200};

// Follows one run through the activity: every state it showed and how it ended.
struct RunWatch {
    explicit RunWatch(RetopoActivity& activity) : activity(activity)
    {
        QObject::connect(&activity, &RetopoActivity::stateChanged, &activity,
                         [this] { states.append(this->activity.state()); });
        QObject::connect(&activity, &RetopoActivity::processChanged, &activity,
                         [this] { processes.append(this->activity.process()); });
    }

    bool start(const core::GenerationJob& job, RetopoDetail detail = RetopoDetail::low)
    {
        return activity.run(job, detail, QStringLiteral("Low"), [this](const RetopoActivity::Outcome& ended) {
            outcome = ended;
            // The record is idle by the time the caller hears of the end.
            idleAtEnd = !activity.state() && !activity.process() && !activity.isRunning();
        });
    }

    bool waitForEnd() { return st::waitFor([this] { return outcome.has_value(); }); }

    RetopoActivity& activity;
    QList<std::optional<State>> states;
    QList<std::optional<core::ProcessIdentity>> processes;
    std::optional<RetopoActivity::Outcome> outcome;
    bool idleAtEnd = false;
};

// A test that failed half way must not leave its fake programs running.
void killLeftovers(const std::optional<core::ProcessIdentity>& script, pid_t remesher)
{
    if (remesher > 0 && !st::hasExited(remesher))
        ::kill(remesher, SIGKILL);
    if (script && !st::hasExited(script->pid))
        ::kill(script->pid, SIGKILL);
}

// Nothing of a stopped run is left: neither the script, nor the remesher, nor anything
// else in the script's process group. What is left is reported, then killed.
void expectTreeGone(const core::ProcessIdentity& script, pid_t remesher)
{
    EXPECT_TRUE(st::hasExited(script.pid));
    EXPECT_TRUE(st::hasExited(remesher));
    for (pid_t member : core::ProcessTable::read().groupMembers(script.pid)) {
        if (!st::hasExited(member)) {
            ADD_FAILURE() << "process " << member << " outlived the run";
            ::kill(member, SIGKILL);
        }
    }
    killLeftovers(script, remesher);
}

} // namespace

TEST(RetopoActivity, TellsObserversOnlyOfRealChanges)
{
    RetopoActivity activity(st::fakeTools());
    QSignalSpy state(&activity, &RetopoActivity::stateChanged);
    QSignalSpy process(&activity, &RetopoActivity::processChanged);
    QSignalSpy cancelled(&activity, &RetopoActivity::wasCancelledChanged);

    activity.setState(std::nullopt);
    activity.setProcess(std::nullopt);
    activity.setWasCancelled(false);
    EXPECT_EQ(state.count() + process.count() + cancelled.count(), 0);

    const State preparing{QStringLiteral("Chair"), QStringLiteral("Medium"), Stage::preparing};
    activity.setState(preparing);
    activity.setState(State{QStringLiteral("Chair"), QStringLiteral("Medium"), Stage::preparing});
    EXPECT_EQ(state.count(), 1);
    activity.setState(State{QStringLiteral("Chair"), QStringLiteral("Medium"), Stage::remeshing});
    EXPECT_EQ(state.count(), 2);

    activity.setProcess(core::ProcessIdentity{4242, 77});
    activity.setProcess(core::ProcessIdentity{4242, 77});
    EXPECT_EQ(process.count(), 1);
    activity.setProcess(core::ProcessIdentity{4242, 78}); // a later process under the same id
    EXPECT_EQ(process.count(), 2);
}

TEST(RetopoActivity, CancelWithoutARunOnlyMarksTheLastRunCancelled)
{
    RetopoActivity activity(st::fakeTools());
    QSignalSpy state(&activity, &RetopoActivity::stateChanged);
    QSignalSpy process(&activity, &RetopoActivity::processChanged);

    activity.cancel();
    EXPECT_TRUE(activity.wasCancelled());
    EXPECT_FALSE(activity.state());
    EXPECT_FALSE(activity.process());
    EXPECT_EQ(state.count() + process.count(), 0);
}

TEST(RetopoActivity, ShowsTheStagesOfARunAndHandsOverTheNewVersion)
{
    st::TempDir dir;
    const core::GenerationJob job = st::cubeJob(dir);
    RetopoActivity activity(st::fakeTools());
    activity.setWasCancelled(true); // the last run was stopped
    RunWatch watch(activity);

    ASSERT_TRUE(watch.start(job));
    EXPECT_FALSE(activity.wasCancelled());
    EXPECT_TRUE(activity.isRunning());
    EXPECT_FALSE(watch.start(job)) << "one retopology at a time";
    ASSERT_TRUE(watch.waitForEnd());

    ASSERT_TRUE(watch.outcome->result);
    EXPECT_FALSE(watch.outcome->error);
    EXPECT_EQ(watch.outcome->result->quadCount, 6);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("job/optimized/retopo_low/model.usdz"))));
    EXPECT_TRUE(watch.idleAtEnd);
    // "preparing" is shown from the start; the script's own "preparing" changes nothing.
    EXPECT_EQ(watch.states, (QList<std::optional<State>>{State{job.name, QStringLiteral("Low"), Stage::preparing},
                                                         State{job.name, QStringLiteral("Low"), Stage::remeshing},
                                                         std::nullopt}));
    ASSERT_EQ(watch.processes.size(), 2);
    EXPECT_TRUE(watch.processes.front());
    EXPECT_FALSE(watch.processes.back());
}

TEST(RetopoActivity, AFailedRunEndsWithTheErrorToShow)
{
    st::TempDir dir;
    RetopoActivity activity(st::fakeTools({{QStringLiteral("FAKE_RETOPO_EXIT"), QStringLiteral("1")},
                                           {QStringLiteral("FAKE_RETOPO_LINES"), QStringLiteral("1")}}));
    RunWatch watch(activity);
    ASSERT_TRUE(watch.start(st::cubeJob(dir)));
    ASSERT_TRUE(watch.waitForEnd());

    EXPECT_FALSE(watch.outcome->result);
    ASSERT_TRUE(watch.outcome->error);
    EXPECT_EQ(watch.outcome->error->explanation(), QStringLiteral("Retopology failed. line 1"));
    EXPECT_TRUE(watch.idleAtEnd);
}

// A run whose remesher hangs, ignoring SIGTERM, until something stops it. Whatever of it
// a failing test leaves behind is killed at the end.
class HangingRun : public ::testing::Test {
protected:
    HangingRun()
    {
        activity->setStopGracePeriod(kGrace);
        EXPECT_TRUE(watch.start(st::cubeJob(dir)));
    }
    void TearDown() override { killLeftovers(script, remesher); }

    // Waits until the script runs its remesher; false when it never does.
    bool waitForRemesher()
    {
        const bool running = st::waitFor([this] { return activity->process() && QFileInfo::exists(pidFile); });
        noteTree();
        return running;
    }
    // Remembers the processes of the run, as far as they started.
    void noteTree()
    {
        if (!watch.processes.isEmpty())
            script = watch.processes.front();
        if (QFileInfo::exists(pidFile))
            remesher = pid_t(st::readFile(pidFile).trimmed().toInt());
    }

    st::TempDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("remesher.pid"));
    std::unique_ptr<RetopoActivity> activity = std::make_unique<RetopoActivity>(
        st::fakeTools({{QStringLiteral("FAKE_QUADRIFLOW_HANG"), QStringLiteral("1")},
                       {QStringLiteral("FAKE_QUADRIFLOW_PIDFILE"), pidFile}}));
    RunWatch watch{*activity};
    std::optional<core::ProcessIdentity> script;
    pid_t remesher = 0;
};

TEST_F(HangingRun, CancelStopsTheWholeProcessTreeAndEndsSilently)
{
    ASSERT_TRUE(waitForRemesher());

    activity->cancel();
    EXPECT_TRUE(activity->wasCancelled());
    ASSERT_TRUE(watch.waitForEnd());

    EXPECT_FALSE(watch.outcome->result);
    EXPECT_FALSE(watch.outcome->error) << "a stopped run is not reported as a failure";
    EXPECT_TRUE(watch.idleAtEnd);
    EXPECT_TRUE(activity->wasCancelled());
    expectTreeGone(*script, remesher);
}

TEST_F(HangingRun, ACancelBeforeTheScriptHasStartedStillStopsIt)
{
    activity->cancel(); // the worker has not reported the script yet
    EXPECT_FALSE(activity->process());
    const bool ended = watch.waitForEnd();
    noteTree();
    ASSERT_TRUE(ended);

    EXPECT_FALSE(watch.outcome->result);
    EXPECT_FALSE(watch.outcome->error);
    ASSERT_TRUE(script);
    expectTreeGone(*script, remesher);
}

TEST_F(HangingRun, GoingAwayMidRunKillsTheScriptsTree)
{
    ASSERT_TRUE(waitForRemesher());

    activity.reset();
    EXPECT_TRUE(st::waitFor([this] { return st::hasExited(script->pid) && st::hasExited(remesher); }));
    expectTreeGone(*script, remesher);
    EXPECT_FALSE(watch.outcome) << "nobody is left to hear of the end";
}
