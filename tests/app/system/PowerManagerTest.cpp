/*
 * Tests how the power manager turns the settings, the battery state and the generation phase into
 * two effects: holding the queue and keeping the computer awake. The first tests use fakes that
 * store the callbacks they are given and fire them on demand, so each test decides the order of
 * events. A battery change takes effect at once, but a changed setting does so only after the
 * event loop has run, which is why settle() follows it. The last group puts the real UPower and
 * logind classes on a private bus, with mocked services where a test needs them.
 */
#include "app/system/LogindSleepPreventer.h"
#include "app/system/PowerManager.h"
#include "app/system/UPowerSource.h"

#include "PrivateBus.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

using sculptory::app::GenerationPowerClient;
using sculptory::app::LogindSleepPreventer;
using sculptory::app::PowerManager;
using sculptory::app::PowerSourceProviding;
using sculptory::app::SleepPreventing;
using sculptory::app::UPowerSource;
using sculptory::core::AppSettings;
using sculptory::core::UserDefaults;
using sculptory::testing::PrivateBus;
using sculptory::testing::TempDir;
using sculptory::testing::waitUntil;

namespace {

struct FakeSource : PowerSourceProviding {
    bool onBattery = false;
    std::function<void()> onChange;
    bool isOnBattery() const override { return onBattery; }
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }
    // The value is set before the callback runs, because whoever is notified asks isOnBattery()
    // for the new state. The callback may be empty when no manager has registered one.
    void change(bool value)
    {
        onBattery = value;
        if (onChange)
            onChange();
    }
};

// Counts holds and not calls: a begin while holding and an end without a hold change nothing. So
// begun and ended differ by at most one, and they are equal when nothing is held.
struct FakePreventer : SleepPreventing {
    int begun = 0;
    int ended = 0;
    QString reason;
    bool holding = false;
    void begin(const QString& why) override
    {
        if (holding)
            return;
        holding = true;
        ++begun;
        reason = why;
    }
    void end() override
    {
        if (!holding)
            return;
        holding = false;
        ++ended;
    }
};

// The coordinator as the power manager sees it: a phase and a queue that starts the next
// request when the battery hold is released.
struct FakeCoordinator : GenerationPowerClient {
    bool generating = false;
    bool batteryHold = false;
    int startedFromQueue = 0;
    // Answers false until a manager installs its own query, so the query can be called at any
    // time.
    std::function<bool()> batteryQuery = [] { return false; };
    std::function<void()> phaseObserver;

    bool isGenerating() const override { return generating; }
    void setBatteryHold(bool on) override
    {
        // Setting the same value again does nothing, so startedFromQueue counts only true
        // releases, each of which would start one waiting request.
        if (batteryHold == on)
            return;
        batteryHold = on;
        if (!on)
            ++startedFromQueue;
    }
    void setBatteryQuery(std::function<bool()> query) override { batteryQuery = std::move(query); }
    void observePhase(std::function<void()> changed) override { phaseObserver = std::move(changed); }
    void setGenerating(bool value)
    {
        // The phase changes first, since the observer reads it back through isGenerating().
        generating = value;
        if (phaseObserver)
            phaseObserver();
    }
};

// Runs the events that are pending, which is when the manager reacts to a changed setting.
void settle() { QCoreApplication::processEvents(); }

// The manager isn't a member: each test builds it after preparing the battery and the settings. As
// a local it is also destroyed before the settings and fakes it refers to.
class Power : public ::testing::Test {
protected:
    TempDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    AppSettings settings{defaults, QStringLiteral("trellis")};
    FakeSource source;
    FakePreventer preventer;
    FakeCoordinator coordinator;
};

} // namespace

TEST_F(Power, OnBatteryWithTheSettingOnHoldsTheQueueUntilPluggedIn)
{
    settings.setPauseQueueOnBattery(true);
    source.onBattery = true;
    // The hold is expected with no settle() in between, so the constructor itself has to apply the
    // state it finds.
    PowerManager manager(settings, coordinator, source, preventer);
    EXPECT_TRUE(manager.isOnBattery());
    EXPECT_TRUE(coordinator.batteryHold);
    EXPECT_TRUE(coordinator.batteryQuery());

    source.change(false);
    EXPECT_FALSE(manager.isOnBattery());
    EXPECT_FALSE(coordinator.batteryHold);
    EXPECT_EQ(coordinator.startedFromQueue, 1);
}

TEST_F(Power, TurningTheSettingOffOnBatteryReleasesTheHold)
{
    settings.setPauseQueueOnBattery(true);
    source.onBattery = true;
    PowerManager manager(settings, coordinator, source, preventer);
    settings.setPauseQueueOnBattery(false);
    EXPECT_TRUE(coordinator.batteryHold); // the reaction comes from the event loop
    settle();
    EXPECT_FALSE(coordinator.batteryHold);
    EXPECT_EQ(coordinator.startedFromQueue, 1);
}

TEST_F(Power, KeepsAwakeOnlyWhileGeneratingWithTheSettingOn)
{
    settings.setKeepAwakeWhileGenerating(false);
    PowerManager manager(settings, coordinator, source, preventer);
    coordinator.setGenerating(true);
    settle();
    EXPECT_EQ(preventer.begun, 0);

    // The run is already under way, so turning the setting on has to take effect in the middle of
    // it.
    settings.setKeepAwakeWhileGenerating(true);
    settle();
    EXPECT_EQ(preventer.begun, 1);
    EXPECT_EQ(preventer.reason, QStringLiteral("Generating a 3D model"));
    EXPECT_TRUE(manager.isKeepingAwake());

    // Applying again with nothing changed leaves the one hold in place.
    manager.apply();
    manager.apply();
    EXPECT_EQ(preventer.begun, 1);

    settings.setKeepAwakeWhileGenerating(false);
    settle();
    EXPECT_EQ(preventer.ended, 1);

    // This second hold ends for another reason: the setting stays on and the run stops. That
    // brings both counts to 2.
    settings.setKeepAwakeWhileGenerating(true);
    settle();
    coordinator.setGenerating(false); // the run ended, however it ended
    settle();
    EXPECT_EQ(preventer.begun, 2);
    EXPECT_EQ(preventer.ended, 2);
    EXPECT_FALSE(manager.isKeepingAwake());
}

TEST_F(Power, TheBatteryQueryAnswersFalseOnceTheManagerIsGone)
{
    source.onBattery = true;
    {
        PowerManager manager(settings, coordinator, source, preventer);
        // True can only come from the manager's query, as the coordinator's default says false.
        // The false after the block therefore shows that the installed query noticed the manager's
        // end.
        EXPECT_TRUE(coordinator.batteryQuery());
    }
    EXPECT_FALSE(coordinator.batteryQuery());
    source.change(false); // a late power change reaches no manager
    // With a manager alive and the same default settings this would take a hold, as the logind
    // test below shows.
    coordinator.setGenerating(true);
    settle();
    EXPECT_EQ(preventer.begun, 0);
}

// UPower and logind as python-dbusmock's templates on a private system bus.
class SystemPower : public Power {
protected:
    // Starts no service, since one of the tests needs a bus without UPower.
    void SetUp() override
    {
        if (!sculptory::testing::dbusMockAvailable())
            GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup installs it)";
        ASSERT_TRUE(bus.isRunning());
    }

    QList<QStringList> inhibitors() const
    {
        const QDBusMessage reply =
            bus.call(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        QList<QStringList> found;
        if (reply.arguments().isEmpty())
            return found;
        // The const is needed: QDBusArgument has reading and writing versions of the begin and end
        // calls, and only the const ones read.
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            // The fields must be read in the order they were sent. uid and pid are taken out to
            // complete the structure and then dropped, as they differ from run to run.
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            found.append({what, who, why, mode});
        }
        list.endArray();
        return found;
    }

    PrivateBus bus;
};

TEST_F(SystemPower, UPowerBatteryChangesReachTheManager)
{
    ASSERT_TRUE(bus.startMock({QStringLiteral("--template"), QStringLiteral("upower"), QStringLiteral("--parameters"),
                               QStringLiteral(R"({"OnBattery": true})")},
                              QStringLiteral("org.freedesktop.UPower")));
    UPowerSource upower(bus.connection());
    // The battery state comes over the bus, so it has to arrive before the manager is built; the
    // hold is checked right after that.
    ASSERT_TRUE(waitUntil([&] { return upower.isOnBattery(); }));

    settings.setPauseQueueOnBattery(true);
    PowerManager manager(settings, coordinator, upower, preventer);
    EXPECT_TRUE(coordinator.batteryHold);

    // Set takes its value as a D-Bus variant, so the bool has to be wrapped in a QDBusVariant; a
    // bare bool would have the wrong type.
    const QDBusMessage set = bus.call(QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                      {QStringLiteral("org.freedesktop.UPower"), QStringLiteral("OnBattery"),
                                       QVariant::fromValue(QDBusVariant(false))});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !manager.isOnBattery(); }));
    EXPECT_FALSE(coordinator.batteryHold);
    EXPECT_EQ(coordinator.startedFromQueue, 1);
}

TEST_F(SystemPower, WithoutUPowerTheComputerCountsAsOnMains)
{
    UPowerSource upower(bus.connection());
    // Gives an answer from the bus time to arrive, so the check covers more than the starting
    // value.
    QTest::qWait(200);
    EXPECT_FALSE(upower.isOnBattery());
}

TEST_F(SystemPower, LogindHoldsTheInhibitorForTheRunAndDropsItAfterAFailedOne)
{
    ASSERT_TRUE(bus.startMock({QStringLiteral("--template"), QStringLiteral("logind")},
                              QStringLiteral("org.freedesktop.login1")));
    LogindSleepPreventer logind(bus.connection());
    PowerManager manager(settings, coordinator, source, logind);
    EXPECT_TRUE(inhibitors().isEmpty());

    coordinator.setGenerating(true);
    // The request to logind is asynchronous, so the inhibitor is listed only once the preventer
    // says it holds one.
    ASSERT_TRUE(waitUntil([&] { return logind.isHolding(); }));
    const QList<QStringList> held = inhibitors();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first(), (QStringList{"sleep:idle", "Sculptory", "Generating a 3D model", "block"}));

    coordinator.setGenerating(false); // the run failed
    ASSERT_TRUE(waitUntil([&] { return !logind.isHolding(); }));
    // The list is kept by another process, which may learn of the release a little later, so it is
    // polled and not read once.
    EXPECT_TRUE(waitUntil([&] { return inhibitors().isEmpty(); }));

    // A second run holds again; ending before logind answers still leaves nothing held.
    logind.begin(PowerManager::kKeepAwakeReason);
    // No event loop runs between begin and end, so logind's answer can only be handled after the
    // end. The wait that follows lets it arrive, and the late lock must be given up again.
    logind.end();
    QTest::qWait(300);
    EXPECT_FALSE(logind.isHolding());
    EXPECT_TRUE(waitUntil([&] { return inhibitors().isEmpty(); }));
}
