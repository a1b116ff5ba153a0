// Smaller rules of the coordinator: notifications only on change, holds, the pack lease that
// keeps an engine update away from a running engine, and what a finished job leaves shown.

#include "generation/GenerationTestSupport.h"

#include "engines/GenerationBackend.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace sculptory::generation {
namespace {

using gentest::GenerationRig;
using gentest::waitUntil;
using testing::TempDir;

TEST(CoordinatorStateTest, PropertiesNotifyOnlyOnRealChange)
{
    TempDir root;
    GenerationRig rig(root);
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    QSignalSpy battery(&coordinator, &GenerationCoordinator::batteryHoldChanged);
    QSignalSpy phase(&coordinator, &GenerationCoordinator::phaseChanged);
    QSignalSpy logs(&coordinator, &GenerationCoordinator::logLinesChanged);
    QSignalSpy queue(&coordinator, &GenerationCoordinator::queueChanged);
    coordinator.setBatteryHold(false);
    coordinator.reset();
    coordinator.reset();
    coordinator.removeQueued(QUuid::createUuid());
    coordinator.moveQueued({}, 0);
    EXPECT_EQ(battery.size(), 0);
    EXPECT_EQ(phase.size(), 0);
    EXPECT_EQ(logs.size(), 0);
    EXPECT_EQ(queue.size(), 0);
    coordinator.setBatteryHold(true);
    coordinator.setBatteryHold(true);
    EXPECT_EQ(battery.size(), 1);

    core::GenerationJob failed;
    failed.id = "job-x";
    failed.status = core::JobStatus::failed;
    coordinator.showCompletedJob(failed);
    EXPECT_EQ(coordinator.phase(), GenerationPhase::finished());
    EXPECT_EQ(coordinator.percent(), 100);
    EXPECT_EQ(coordinator.currentStage(), core::GenerationStage::finished);
    EXPECT_EQ(coordinator.viewedJob(), failed);
    EXPECT_EQ(coordinator.elapsedSeconds(), 0);
}

TEST(CoordinatorStateTest, EnqueueWhileIdleStartsEvenWhenHeldAndReleasingAHoldStartsTheHead)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "2"}});
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    coordinator.toggleQueueHold();
    coordinator.setBatteryHold(true);
    ASSERT_TRUE(coordinator.enqueue(rig.request("held-but-idle")).ok());
    EXPECT_TRUE(coordinator.phase().isGenerating());
    ASSERT_TRUE(coordinator.enqueue(rig.request("waits")).ok());
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase() == GenerationPhase::finished(); }));
    QTest::qWait(200);
    EXPECT_EQ(coordinator.queue().size(), 1);
    // Finished while another request waits and the composer is closed: shown.
    ASSERT_TRUE(coordinator.viewedJob().has_value());
    EXPECT_EQ(coordinator.viewedJob()->name, "held-but-idle");
    coordinator.toggleQueueHold();
    EXPECT_EQ(coordinator.queue().size(), 1); // the battery still holds it
    coordinator.setEngineMoveHold(true);
    coordinator.setBatteryHold(false);
    EXPECT_EQ(coordinator.queue().size(), 1);
    // The last hold goes: the head starts, at once or, when the finished engine's process is
    // still closing on a busy machine, as soon as it has.
    coordinator.setEngineMoveHold(false);
    ASSERT_TRUE(waitUntil([&] { return coordinator.queue().isEmpty(); }));
    EXPECT_TRUE(coordinator.phase().isGenerating() || coordinator.sessionFinished().size() == 2);
    // A job that completes while nothing else waits does not replace what is shown.
    ASSERT_TRUE(waitUntil([&] { return coordinator.sessionFinished().size() == 2; }));
    EXPECT_EQ(coordinator.viewedJob()->name, "held-but-idle");
}

TEST(CoordinatorStateTest, AnEngineUpdateWaitsForTheRunAndRunsWaitForTheUpdate)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "400"}, {"FAKE_TICK", "0.05"}});
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    ASSERT_TRUE(coordinator.enqueue(rig.request("running")).ok());
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentStage().has_value(); }));
    ASSERT_TRUE(coordinator.enqueue(rig.request("next")).ok());

    std::optional<engines::EnginePackHold::Lease> promotion;
    rig.packHold->requestPromotion("engine", [&](engines::EnginePackHold::Lease lease) { promotion = std::move(lease); });
    QTest::qWait(100);
    EXPECT_FALSE(promotion.has_value()); // the running engine's pack is not replaced under it

    coordinator.cancel();
    ASSERT_TRUE(waitUntil([&] { return promotion.has_value(); }));
    // The queued run waits for the update without pausing the queue.
    EXPECT_EQ(coordinator.queue().size(), 1);
    EXPECT_FALSE(coordinator.queueNote().has_value());
    EXPECT_FALSE(coordinator.phase().isGenerating());
    const core::Status direct = coordinator.enqueue(rig.request("direct"));
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().title(), "The engine is being updated");

    promotion.reset(); // the update is in place
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase().isGenerating(); }));
    ASSERT_TRUE(waitUntil([&] { return coordinator.currentJob() && coordinator.currentJob()->name == "next"; }));
    coordinator.shutdown();
}

} // namespace
} // namespace sculptory::generation

namespace sculptory::generation {
namespace {

// A photogrammetry stand-in: every run ends at once with a result.
class InstantScanBackend final : public engines::GenerationBackend {
public:
    QString id() const override { return QStringLiteral("object-capture"); }
    QString displayName() const override { return QStringLiteral("Photo Scan"); }
    QFuture<core::BackendHealth> healthCheck(const engines::BackendContext&) const override { return {}; }
    std::unique_ptr<engines::GenerationEventStream> generate(const core::GenerationRequest& request,
                                                             const engines::BackendContext&) override
    {
        lastRequest = request;
        auto [stream, continuation] = engines::GenerationEventStream::make();
        continuation.yield(core::GenerationProgressEvent::JobFinished{0.5});
        continuation.finish();
        return std::move(stream);
    }
    void pauseActiveRun() override {}
    void resumeActiveRun() override {}
    bool supportsPause() const override { return false; }

    core::GenerationRequest lastRequest;
};

TEST(CoordinatorPhotoScanTest, AJobRecordsTheBackendThatRanIt)
{
    TempDir root;
    GenerationRig rig(root);
    auto scan = std::make_shared<InstantScanBackend>();
    rig.extraBackends.push_back(scan);
    rig.makeCoordinator();
    GenerationCoordinator& coordinator = *rig.coordinator;
    QueuedRequest request = rig.request("mug scan");
    request.engine = EngineChoice{"apple-object-capture", core::EngineKind::objectCapture, {}};
    request.extraViews = {makeSharedImage(gentest::testPhoto(32, 5)), makeSharedImage(gentest::testPhoto(32, 6))};
    // The preferences name another engine: the request's own engine runs.
    rig.settings->setSelectedGeneratorID("microsoft-trellis2-4b");
    ASSERT_TRUE(coordinator.enqueue(request).ok());
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase() == GenerationPhase::finished(); }));
    const core::GenerationJob job = *coordinator.currentJob();
    EXPECT_EQ(job.backendID, "object-capture");
    EXPECT_EQ(job.generatorID, "apple-object-capture");
    EXPECT_EQ(scan->lastRequest.engineKind, core::EngineKind::objectCapture);
    EXPECT_EQ(scan->lastRequest.viewImages.size(), 2);
    coordinator.waitForFileWork();
    const auto config = nlohmann::json::parse(testing::readFile(job.jobFolderPath + "/config.json").toStdString());
    EXPECT_EQ(config["backend"], "object-capture");
}

TEST(CoordinatorPhotoScanTest, QuittingStopsTheRunningEngineTree)
{
    TempDir root;
    GenerationRig rig(root, {{"FAKE_TICKS", "400"}, {"FAKE_TICK", "0.05"}, {"FAKE_CHILD", "1"}});
    rig.makeCoordinator();
    ASSERT_TRUE(rig.coordinator->enqueue(rig.request("quit")).ok());
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator->currentStage().has_value(); }));
    const QString jobID = rig.coordinator->currentJob()->id;
    QList<pid_t> pids;
    ASSERT_TRUE(waitUntil([&] { return (pids = rig.enginePids(jobID)).size() == 2; }));
    rig.coordinator->shutdown();
    EXPECT_TRUE(gentest::processGone(pids[0]));
    EXPECT_TRUE(gentest::processGone(pids[1]));
    // The record stays running; the next launch settles it from what the folder holds.
    EXPECT_EQ(rig.history->job(jobID)->status, core::JobStatus::running);
}

} // namespace
} // namespace sculptory::generation
