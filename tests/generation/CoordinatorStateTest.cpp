// Smaller rules of the coordinator: notifications only on change, holds, the pack lease that
// keeps an engine update away from a running engine, and what a finished job leaves shown.

#include "generation/GenerationTestSupport.h"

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
    coordinator.setEngineMoveHold(false); // the last hold goes: the head starts
    EXPECT_TRUE(coordinator.queue().isEmpty());
    EXPECT_TRUE(coordinator.phase().isGenerating());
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
