// The desktop's wish for less motion: GNOME's enable-animations read through the desktop
// portal on a private bus, and followed when the portal says it changed.

#include "ui/theme/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using sculptory::ui::MotionPreference;

namespace {

TEST(MotionPreference, ReduceMotionFollowsEnableAnimations)
{
    struct Case {
        std::optional<QVariant> value;
        bool reduce;
    };
    // Only a real boolean false asks for less motion. The unsigned 0 and the string "false" would
    // both become false through `QVariant::toBool`, so these rows hold the function to checking
    // the type first.
    for (const Case& c : {Case{std::nullopt, false}, Case{QVariant(true), false}, Case{QVariant(false), true},
                          Case{QVariant(0u), false}, Case{QVariant(QStringLiteral("false")), false}})
        EXPECT_EQ(sculptory::ui::reduceMotionFromEnableAnimations(c.value), c.reduce)
            << (c.value ? c.value->toString().toStdString() : "none");
}

// The portal's settings interface: knows GNOME's enable-animations only.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // While this is empty, the portal answers that it does not know the key.
    std::optional<bool> enableAnimations;

public slots:
    QDBusVariant ReadOne(const QString& settingNamespace, const QString& key)
    {
        if (settingNamespace == "org.gnome.desktop.interface" && key == "enable-animations" && enableAnimations)
            return QDBusVariant(QVariant(*enableAnimations));
        // `sendErrorReply` takes the place of the normal reply, so the empty value returned below
        // is not sent to the caller.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
};

// A session bus of the test's own.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `--nofork` keeps the daemon as the direct child that `terminate()` can end, and
        // `--print-address=1` writes the bus address to its standard output, where it is read
        // below.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is needed";
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        // The line read ends in a newline, which is not part of the address.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override
    {
        // Qt keeps connections by name for the whole process, and `connectToBus` hands back an
        // existing one of the same name. Both tests use the same two names, so without this the
        // second would get a connection to the first one's dead bus.
        for (const QString& name : std::as_const(connections))
            QDBusConnection::disconnectFromBus(name);
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString& name)
    {
        connections.append(name);
        return QDBusConnection::connectToBus(address, name);
    }
    // Registers `settings` as the portal.
    bool servePortal(QDBusConnection& service, FakePortalSettings& settings)
    {
        return service.registerService("org.freedesktop.portal.Desktop")
            && service.registerObject("/org/freedesktop/portal/desktop", &settings, QDBusConnection::ExportAllSlots);
    }
    static void announce(QDBusConnection& service, const QString& settingNamespace, const QString& key, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        // The value is wrapped in a `QDBusVariant` so that it travels as a D-Bus variant; a bare
        // bool would give the signal the signature `ssb` instead of `ssv`.
        signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(QVariant(value)));
        service.send(signal);
    }

    QProcess daemon;
    QString address;
    QStringList connections;
};

using MotionPortal = PrivateBus;

TEST_F(MotionPortal, ReadsTheWishAndKeepsAnimationsWithoutAPortal)
{
    QDBusConnection client = connect("motion-client");
    // The answer comes through the event loop, which also runs the fake portal's slot in this same
    // thread. The check on the wait tells a real false from no answer, since a timeout returns
    // false as well.
    const auto ask = [&](const QDBusConnection& connection) {
        std::optional<bool> answer;
        QObject context;
        sculptory::ui::readReduceMotion(connection, &context, [&](bool reduce) { answer = reduce; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(false);
    };
    EXPECT_FALSE(ask(client)) << "no portal on the bus";
    // No connection was registered under this name, so Qt gives a disconnected one; the callback
    // must still be called.
    EXPECT_FALSE(ask(QDBusConnection(QStringLiteral("not-connected")))) << "no bus";

    QDBusConnection service = connect("motion-portal");
    FakePortalSettings settings;
    ASSERT_TRUE(servePortal(service, settings));
    EXPECT_FALSE(ask(client)) << "a portal that does not know the key";
    // The setting changes in place on the registered object, so the next two answers show that
    // each call reads it again.
    settings.enableAnimations = false;
    EXPECT_TRUE(ask(client));
    settings.enableAnimations = true;
    EXPECT_FALSE(ask(client));
}

// The shared preference asks once, then follows the portal's change signal for its key only.
TEST_F(MotionPortal, ThePreferenceFollowsTheDesktop)
{
    QDBusConnection service = connect("motion-portal");
    FakePortalSettings settings;
    settings.enableAnimations = false;
    ASSERT_TRUE(servePortal(service, settings));

    MotionPreference& preference = MotionPreference::instance();
    // The instance is shared by the process, so it is brought to a known state before the spy
    // exists. Starting from false, the portal's answer is a real change and emits the signal.
    preference.setReduceMotion(false);
    QSignalSpy spy(&preference, &MotionPreference::reduceMotionChanged);
    preference.start(connect("motion-client"));
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(preference.reduceMotion());

    // Animations on means reduced motion off, so the announced true turns the preference to false.
    announce(service, "org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_FALSE(preference.reduceMotion());

    // The first of these shares only the namespace with the real setting and the second only the
    // key. Both carry false, which would switch reduced motion on if either were accepted.
    announce(service, "org.gnome.desktop.interface", "cursor-blink", false);
    announce(service, "org.freedesktop.appearance", "enable-animations", false);
    EXPECT_FALSE(spy.wait(300)) << "other settings do not count";
    EXPECT_FALSE(preference.reduceMotion());
}

} // namespace

#include "MotionPreferenceTest.moc"
