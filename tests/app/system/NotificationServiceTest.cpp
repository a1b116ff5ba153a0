/*
 * Tests what the user sees and hears when a generation or a download ends. The first group gives
 * the notification service a sink and a sound player that only record, and checks which messages
 * and sounds come out under various settings. The next tests check how stored sound names become
 * sound theme events and when the sound library gets loaded. The last group sends real D-Bus
 * messages to a mocked notification daemon on a private bus. Replies arrive asynchronously there,
 * so those tests wait for the delivered signal, or for a fixed time, before they judge the result.
 */
#include "app/system/FreedesktopNotifications.h"
#include "app/system/NotificationService.h"
#include "app/system/ThemeSoundPlayer.h"

#include "PrivateBus.h"
#include "core/GenerationJob.h"
#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using sculptory::app::CompletionSoundPlaying;
using sculptory::app::DesktopNotification;
using sculptory::app::FreedesktopNotifications;
using sculptory::app::NotificationService;
using sculptory::app::NotificationSink;
using sculptory::app::ThemeSoundPlayer;
using sculptory::core::GenerationJob;
using sculptory::core::JobStatus;
using sculptory::core::UserDefaults;
using sculptory::testing::PrivateBus;
using sculptory::testing::TempDir;
using sculptory::testing::waitUntil;

namespace {

// Keeps messages in the order of the calls. Nothing is queued, so a test can read the list right
// after it calls the service.
struct RecordingSink : NotificationSink {
    QList<DesktopNotification> posted;
    void post(const DesktopNotification& notification) override { posted.append(notification); }
};

// Notes the names it is asked to play, so sounds can be counted on a machine without audio.
struct RecordingSounds : CompletionSoundPlaying {
    QStringList played;
    void play(const QString& name) override { played.append(name); }
};

// The id is the same for each job built here and ends up as the notification's identifier, so two
// of these jobs count as one when messages replace each other. Leaving out the run time or the
// error selects the shorter texts.
GenerationJob job(JobStatus status, std::optional<double> runtime = std::nullopt,
                  std::optional<QString> error = std::nullopt, QString name = QStringLiteral("Chair"))
{
    GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.name = std::move(name);
    job.status = status;
    job.runtimeSeconds = runtime;
    job.errorMessage = std::move(error);
    return job;
}

class Notifications : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in the order they are declared: the defaults need the folder's path, and
    // the service below takes the defaults, sink and sounds, so it has to come last.
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    RecordingSink sink;
    RecordingSounds sounds;
    bool active = false;
    NotificationService service{defaults, sink, sounds, [this] { return active; }, false};
};

} // namespace

TEST_F(Notifications, FinishedRunsGiveTheirTitlesAndBodies)
{
    struct Case {
        const char* name;
        GenerationJob job;
        DesktopNotification expected;
    };
    // The run time is used for completed runs only: 75.0 becomes "75 s.", while the failed run's
    // 12.0 doesn't appear. A failure without a message gets a fixed sentence, so the body never
    // ends after the colon.
    const Case cases[] = {
        {"completed with a run time", job(JobStatus::completed, 75.0),
         {"job-1", "3D model ready", "Chair finished in 75 s."}},
        {"completed without a run time", job(JobStatus::completed), {"job-1", "3D model ready", "Chair finished."}},
        {"failed with a message", job(JobStatus::failed, 12.0, QStringLiteral("Out of memory.")),
         {"job-1", "Generation failed", "Chair: Out of memory."}},
        {"failed without a message", job(JobStatus::failed), {"job-1", "Generation failed", "Chair: no output was produced."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case with an empty list is what lets the next check demand exactly one
        // message.
        sink.posted.clear();
        service.notifyFinished(c.job);
        ASSERT_EQ(sink.posted.size(), 1);
        EXPECT_EQ(sink.posted.first(), c.expected);
    }
    // A cancelled run posts nothing at all. The last case left its message in the list, so it has
    // to go before that can be checked.
    sink.posted.clear();
    service.notifyFinished(job(JobStatus::cancelled));
    EXPECT_TRUE(sink.posted.isEmpty());
}

TEST_F(Notifications, TheSwitchSilencesGenerationsButNotDownloads)
{
    defaults.setValue(QStringLiteral("notifyWhenReady"), false);
    service.notifyFinished(job(JobStatus::completed));
    service.notifyDownloadFinished(QStringLiteral("TripoSR"));
    // Two calls, one message: the setting stops the generation and lets the download through. The
    // download's identifier is built from the model's name behind "download-".
    ASSERT_EQ(sink.posted.size(), 1);
    EXPECT_EQ(sink.posted.first(),
              (DesktopNotification{"download-TripoSR", "Download finished", "TripoSR is ready to use."}));
}

TEST_F(Notifications, NothingIsPostedWhileActiveButTheSoundStillPlays)
{
    defaults.setValue(QStringLiteral("completionSoundName"), QStringLiteral("Glass"));
    // The service asks through the fixture's lambda, so this change counts although the service
    // was built earlier.
    active = true;
    service.notifyFinished(job(JobStatus::completed));
    service.notifyDownloadFinished(QStringLiteral("TripoSR"));
    service.playCompletionSoundIfEnabled();
    EXPECT_TRUE(sink.posted.isEmpty());
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Glass")});
}

TEST_F(Notifications, ATestHostPostsAndPlaysNothing)
{
    // A sound is chosen and the lambda below reports an inactive program, so the silence can only
    // come from the last constructor argument.
    defaults.setValue(QStringLiteral("completionSoundName"), QStringLiteral("Glass"));
    NotificationService quiet(defaults, sink, sounds, [] { return false; }, true);
    quiet.notifyFinished(job(JobStatus::completed));
    quiet.notifyDownloadFinished(QStringLiteral("TripoSR"));
    quiet.playCompletionSoundIfEnabled();
    EXPECT_TRUE(sink.posted.isEmpty());
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST_F(Notifications, CompletionSoundNameFollowsTheNewKeyThenTheOldSwitch)
{
    struct Case {
        const char* name;
        QVariant soundName; // invalid: key absent
        QVariant oldSwitch;
        QString expected;
    };
    // Two keys are read in order. The old switch counts only when the new key is absent, and
    // turned on it means "Glass". A new key that is present but empty is still an answer, so the
    // last case stays silent although the old switch is on.
    const Case cases[] = {
        {"nothing stored", {}, {}, ""},
        {"old switch on", {}, true, "Glass"},
        {"old switch off", {}, false, ""},
        {"new key wins", QStringLiteral("Ping"), true, "Ping"},
        {"empty new key means no sound", QString(), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are written in each case, the absent ones with an invalid value, so nothing
        // stored by the case before can leak in.
        defaults.setValue(QStringLiteral("completionSoundName"), c.soundName);
        defaults.setValue(QStringLiteral("completionSound"), c.oldSwitch);
        sounds.played.clear();
        EXPECT_EQ(service.completionSoundName(), c.expected);
        service.playCompletionSoundIfEnabled();
        EXPECT_EQ(sounds.played.size(), c.expected.isEmpty() ? 0 : 1);
    }
}

TEST(ThemeSoundPlayer, StoredNamesMapToSoundThemeEvents)
{
    // "Glass" is a stored name that needs translating to a theme event, while "bell" already is an
    // event name and passes through unchanged.
    EXPECT_EQ(ThemeSoundPlayer::eventID(QStringLiteral("Glass")), QStringLiteral("complete"));
    EXPECT_EQ(ThemeSoundPlayer::eventID(QStringLiteral("bell")), QStringLiteral("bell"));
    // What the settings show: the sound each offered name plays, six different ones.
    QStringList titles;
    for (const char* name : {"Glass", "Hero", "Submarine", "Funk", "Ping", "Purr"})
        titles << ThemeSoundPlayer::title(QString::fromLatin1(name));
    EXPECT_EQ(titles, QStringList({"Complete", "Message", "Information", "Warning", "Instant message", "Bell"}));
    EXPECT_EQ(ThemeSoundPlayer::title(QStringLiteral("bell")), QStringLiteral("Bell"));
    // An event without a title of its own is shown under its raw name, so the settings never have
    // to show a blank.
    EXPECT_EQ(ThemeSoundPlayer::title(QStringLiteral("camera-shutter")), QStringLiteral("camera-shutter"));
    ThemeSoundPlayer player; // no sound server here: playing must simply do nothing
    player.play(QStringLiteral("Glass"));
    player.play(QString());
}

// The sound library comes with the first sound, not with the program. Each test runs in a
// process of its own (ctest), so what is mapped is this test's.
TEST(ThemeSoundPlayer, TheSoundLibraryLoadsWithTheFirstSound)
{
    // On Linux this file lists what is mapped into the process, shared libraries included. If it
    // can't be read the lambda gives false, and the second check below then fails, so the test
    // can't pass by accident.
    const auto canberraMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcanberra.so");
    };
    ThemeSoundPlayer player;
    // An empty name means no sound, so the player has to return before it loads the library.
    player.play(QString());
    EXPECT_FALSE(canberraMapped());
    player.play(QStringLiteral("Glass"));
    EXPECT_TRUE(canberraMapped());
    // The library is mapped by now, so this call takes the path of a second sound.
    player.play(QStringLiteral("Purr"));
}

// The desktop's notification server, as python-dbusmock's notification daemon.
class DesktopNotifications : public ::testing::Test {
protected:
    // The mock has to be on the bus before the client is built, because a test expects the server
    // to be present straight away. A skip or a failed assertion here keeps the test body from
    // running, so the tests never meet the null pointers.
    void SetUp() override
    {
        if (!sculptory::testing::dbusMockAvailable())
            GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup installs it)";
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(bus.startMock({QStringLiteral("--template"), QStringLiteral("notification_daemon")},
                                  QStringLiteral("org.freedesktop.Notifications")));
        notifications = std::make_unique<FreedesktopNotifications>(bus.connection());
        service = std::make_unique<NotificationService>(defaults, *notifications, sounds, [] { return false; }, false);
    }

    // Reads the mock's own record, so the tests see the arguments as they arrived at the server.
    QList<QVariantList> notifyCalls() const
    {
        return bus.methodCalls(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("Notify"));
    }

    // The order matters at the end too: members are destroyed from the last to the first, so the
    // service goes before the notifications and sounds it uses, and the bus goes last.
    PrivateBus bus;
    TempDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    RecordingSounds sounds;
    std::unique_ptr<FreedesktopNotifications> notifications;
    std::unique_ptr<NotificationService> service;
};

TEST_F(DesktopNotifications, ASecondMessageAboutAJobReplacesTheFirst)
{
    EXPECT_TRUE(notifications->isServerPresent());
    // The spy is connected before the first message is sent, since a signal given earlier would be
    // lost.
    QSignalSpy delivered(notifications.get(), &FreedesktopNotifications::delivered);
    service->notifyFinished(job(JobStatus::failed));
    ASSERT_TRUE(delivered.wait(5000));
    // The signal's second argument is the id the server gave the message. The next message about
    // the same job has to carry it.
    const uint firstID = delivered.first().at(1).toUInt();

    service->notifyFinished(job(JobStatus::completed, 75.0));
    service->notifyDownloadFinished(QStringLiteral("TripoSR"));
    ASSERT_TRUE(waitUntil([&] { return delivered.count() == 3; }));

    const QList<QVariantList> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 3);
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    EXPECT_EQ(calls[0][0].toString(), QStringLiteral("Sculptory"));
    // A replaces_id of 0 asks the server for a new notification. The second call carries the first
    // one's id and takes its place on screen; the download has another identifier and starts at 0
    // again.
    EXPECT_EQ(calls[0][1].toUInt(), 0u);
    EXPECT_EQ(calls[0][3].toString(), QStringLiteral("Generation failed"));
    EXPECT_EQ(calls[1][1].toUInt(), firstID);
    EXPECT_EQ(calls[1][3].toString(), QStringLiteral("3D model ready"));
    EXPECT_EQ(calls[1][4].toString(), QStringLiteral("Chair finished in 75 s."));
    EXPECT_EQ(calls[2][1].toUInt(), 0u); // another identifier
    EXPECT_EQ(calls[2][3].toString(), QStringLiteral("Download finished"));
}

TEST_F(DesktopNotifications, MessagesSentBeforeTheServerAnswersKeepOnlyTheNewest)
{
    QSignalSpy delivered(notifications.get(), &FreedesktopNotifications::delivered);
    // The three calls follow each other without a return to the event loop, so no reply can be
    // handled in between. "first" is sent, "second" waits for its reply, and "third" takes the
    // place of "second". That makes two calls to the server, and the last one replaces "first" by
    // its id.
    service->notifyFinished(job(JobStatus::failed, 1.0, QStringLiteral("first")));
    service->notifyFinished(job(JobStatus::failed, 1.0, QStringLiteral("second")));
    service->notifyFinished(job(JobStatus::failed, 1.0, QStringLiteral("third")));
    ASSERT_TRUE(waitUntil([&] { return delivered.count() == 2; }));
    // Leaves time for an unwanted third call to reach the server before the calls are counted.
    QTest::qWait(100);
    const QList<QVariantList> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0][4].toString(), QStringLiteral("Chair: first"));
    EXPECT_EQ(calls[1][4].toString(), QStringLiteral("Chair: third"));
    EXPECT_EQ(calls[1][1].toUInt(), delivered.first().at(1).toUInt());
}

TEST_F(DesktopNotifications, SwitchedOffGenerationsSendNothingAndNamesAreNotMarkup)
{
    defaults.setValue(QStringLiteral("notifyWhenReady"), false);
    service->notifyFinished(job(JobStatus::completed));
    // Sending is asynchronous, so an empty record means something only after a wait.
    QTest::qWait(200);
    EXPECT_TRUE(notifyCalls().isEmpty());

    QSignalSpy delivered(notifications.get(), &FreedesktopNotifications::delivered);
    // The setting is still off, but it doesn't apply to downloads, so this message goes out.
    service->notifyDownloadFinished(QStringLiteral("<b>Hi</b> & co"));
    ASSERT_TRUE(delivered.wait(5000));
    const QList<QVariantList> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    // The mock server takes body markup, so the name is escaped and shows as typed.
    EXPECT_EQ(calls[0][4].toString(), QStringLiteral("&lt;b&gt;Hi&lt;/b&gt; &amp; co is ready to use."));
}

TEST(DesktopNotificationsWithoutServer, PostingGoesNowhereAndDoesNotFail)
{
    if (!sculptory::testing::dbusMockAvailable())
        GTEST_SKIP() << "python3-dbusmock is not installed";
    PrivateBus bus;
    FreedesktopNotifications notifications(bus.connection());
    EXPECT_FALSE(notifications.isServerPresent());
    QSignalSpy delivered(&notifications, &FreedesktopNotifications::delivered);
    // Both posts share one identifier, so the second comes while the first has had no answer.
    // Without a server neither may report a delivery, and neither may block the caller.
    notifications.post({QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("b")});
    notifications.post({QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("c")});
    QTest::qWait(300);
    EXPECT_EQ(delivered.count(), 0);
}
