// Two real application processes: the second hands its file and link arguments to the first
// and exits; SIGTERM ends the first cleanly.

#include "AppProcessSupport.h"
#include "core/SingleInstanceLock.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

TEST(TwoInstances, SecondStartForwardsItsArgumentsAndExits)
{
    sculptory::testing::TempDir temp;
    const sculptory::testing::PrivateHome home(temp);
    ASSERT_TRUE(home.writeDefaults(R"({"onboardingComplete": true})"));
    const QString work = temp.makeDir("work");

    QProcess first;
    first.setProcessEnvironment(home.environment());
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(home.socket()); }, 15000))
        << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(home.environment());
    second.setWorkingDirectory(work);
    second.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), {"teapot.glb", "sculptory://library"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    QByteArray log;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        log += first.readAllStandardError();
        return log.contains("opening sculptory://library");
    }, 10000)) << log.toStdString();
    EXPECT_TRUE(log.contains("handed over 2 item(s)"));
    EXPECT_TRUE(log.contains("opening " + QUrl::fromLocalFile(work + "/teapot.glb").toString().toUtf8()));
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    log += first.readAllStandardError();
    EXPECT_TRUE(log.contains("SIGTERM, quitting"));
}

// After a settings reset the program starts itself again while it is still quitting: the new
// process waits for the old one to be gone, hands nothing over, takes the instance lock as
// soon as the old one has let go of it, and then runs as the instance.
TEST(TwoInstances, ARelaunchAfterASettingsResetWaitsForTheQuittingInstance)
{
    sculptory::testing::TempDir temp;
    const sculptory::testing::PrivateHome home(temp);
    ASSERT_TRUE(home.writeDefaults(R"({"onboardingComplete": true})"));

    QProcess first;
    first.setProcessEnvironment(home.environment());
    first.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(home.socket()); }, 15000));

    QProcess relaunched;
    relaunched.setProcessEnvironment(home.environment());
    relaunched.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), {"--after-settings-reset"});
    ASSERT_TRUE(relaunched.waitForStarted(5000));
    QTest::qWait(3000); // longer than a hand-over takes
    EXPECT_EQ(relaunched.state(), QProcess::Running) << "the relaunch handed over to the quitting instance";
    EXPECT_FALSE(first.readAllStandardError().contains("handed over"));

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0);

    // The waiting relaunch is the next instance: a start made now must find it there, not
    // a free lock (which it would take and run as a second window).
    const sculptory::core::SingleInstanceLock lock(home.lockFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.ownerProcessId() == relaunched.processId(); }, 15000))
        << relaunched.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(home.socket()); }, 15000));

    QProcess third;
    third.setProcessEnvironment(home.environment());
    third.start(sculptory::testing::buildPath(QStringLiteral("sculptory")), {"sculptory://library"});
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
    QByteArray log;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        log += relaunched.readAllStandardError();
        return log.contains("opening sculptory://library");
    }, 10000)) << log.toStdString();

    ::kill(pid_t(relaunched.processId()), SIGTERM);
    ASSERT_TRUE(relaunched.waitForFinished(15000));
    EXPECT_EQ(relaunched.exitCode(), 0);
}
