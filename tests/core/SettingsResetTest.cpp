/*
 * Checks the reset of stored preferences, the start of a fresh application after it, and the lock
 * that admits one instance at a time. The preference tests compare which keys survive with which
 * fall back to their defaults. The lock tests need a real second process, so they start this same
 * test program again, filtered to one test that takes the lock named in its environment. The
 * parent follows that child through its printed lines and ends it either by closing its standard
 * input or by killing it.
 */
#include "core/AppSettings.h"
#include "core/SettingsReset.h"
#include "core/SingleInstanceLock.h"
#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace sculptory::core;
using namespace std::chrono_literals;
using sculptory::testing::TempDir;

namespace {

TEST(SettingsReset, KeepsWhatTheUserWouldLose)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    // Stored in an order other than the result's.
    for (const char* key : {"memoryMode", "onboardingComplete", "workspaceIsExternal", "workspaceBookmark",
                            "SULastCheck", "keyboardShortcutOverrides"})
        defaults.setValue(key, true);
    // Four of the six keys are kept, and the two to be removed come back sorted by name.
    EXPECT_EQ(SettingsReset::keysToRemove(defaults), (QStringList{"keyboardShortcutOverrides", "memoryMode"}));

    UserDefaults empty(dir.filePath("empty.json"));
    EXPECT_TRUE(SettingsReset::keysToRemove(empty).isEmpty());
}

TEST(SettingsReset, PreferencesReadTheirDefaultsAfterwards)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    {
        // The block ends this settings object before any key is removed, so the checks below rely
        // on a newly built one.
        AppSettings settings(defaults, "apple-object-capture");
        settings.setOnboardingComplete(true);
        settings.setLastSeenVersion("2.1");
        settings.setCrashScanCutoff(1700000000);
        settings.setModelFolderPath("/models");
        settings.setAgreedModelLicenses({"vast-triposg"});
        settings.setTerritoriesConfirmedOutside({"community"});
        settings.setDebugMode(true);
        settings.setAppearance(AppAppearance::dark);
        settings.setSelectedGeneratorID("vast-triposg");
        settings.setOption("vast-triposg", "quality", "50");
        settings.setCustomExportsPath(QStringLiteral("/exports"));
    }
    // Set directly rather than through the settings object: the first key must survive the reset
    // and the second must go.
    defaults.setValue("workspaceIsExternal", true);
    defaults.setValue("export.destination", "folder");

    ASSERT_TRUE(SettingsReset::removeResettableKeys(defaults));

    // A second reader on the same path shows what reached the file, not just what the first object
    // holds in memory.
    UserDefaults reread(defaults.filePath());
    const AppSettings settings(reread, "apple-object-capture");
    EXPECT_TRUE(settings.onboardingComplete());
    EXPECT_EQ(settings.lastSeenVersion(), "2.1");
    EXPECT_EQ(settings.crashScanCutoff(), 1700000000);
    EXPECT_EQ(settings.modelFolderPath(), "/models");
    EXPECT_EQ(settings.agreedModelLicenses(), AppSettings::StringSet{"vast-triposg"});
    EXPECT_EQ(settings.territoriesConfirmedOutside(), AppSettings::StringSet{"community"});
    EXPECT_EQ(reread.boolValue("workspaceIsExternal"), true);

    // From here on come the values that must be back at their defaults. For the generator, that is
    // the id passed to the constructor.
    EXPECT_FALSE(settings.debugMode());
    EXPECT_EQ(settings.appearance(), AppAppearance::automatic);
    EXPECT_EQ(settings.selectedGeneratorID(), "apple-object-capture");
    EXPECT_TRUE(settings.modelOptionSelections().isEmpty());
    EXPECT_EQ(settings.customExportsPath(), std::nullopt);
    EXPECT_FALSE(reread.contains("export.destination"));
}

TEST(SettingsReset, RelaunchStartsTheApplicationAgainOnItsOwn)
{
    TempDir dir;
    const QString record = dir.filePath("arguments.txt");
    // The script writes its arguments to a ".part" file and renames it only when complete. The
    // loop below waits just for the record to exist, so without the rename it could read a
    // half-written or empty file.
    const QString script =
        dir.writeFile("sculptory", QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                                       .arg(record)
                                       .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(SettingsReset::relaunch(script));
    // The new process runs on its own, so its record may appear some time after relaunch() has
    // returned.
    QDeadlineTimer deadline(20s);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(sculptory::testing::readFile(record), "--after-settings-reset\n");

    // A program that cannot be started must be reported, not taken for a successful relaunch.
    EXPECT_FALSE(SettingsReset::relaunch(dir.filePath("missing")));
}

// The lock tests run a second instance of this test program that takes the lock the way a
// relaunched application does.
constexpr const char* kLockPathVariable = "SCULPTORY_TEST_LOCK_PATH";
constexpr const char* kLockWaitVariable = "SCULPTORY_TEST_LOCK_WAIT_MS";

// Only does something as the child of the tests below: takes the lock, waiting as long as
// asked, says whether it got it, and holds it until its standard input closes.
TEST(SingleInstanceLockChild, TakeAndHold)
{
    const QString path = qEnvironmentVariable(kLockPathVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child of the lock tests";
    SingleInstanceLock lock(path);
    const bool acquired = lock.acquire(std::chrono::milliseconds(qEnvironmentVariableIntValue(kLockWaitVariable)));
    std::printf(acquired ? "lock: acquired\n" : "lock: refused\n");
    // Output to a pipe is buffered in blocks. Without the flush the line would stay in the child
    // while it blocks on its input, and the parent would wait in vain.
    std::fflush(stdout);
    char byte = 0;
    // Blocks until the parent closes the pipe, when fread returns 0. The lock is held all that
    // time.
    while (std::fread(&byte, 1, 1, stdin) == 1) {
    }
}

// Runs the child test in a second process and collects what it prints. The wait given here is
// passed on as the time the child may spend trying to get the lock.
class SecondInstance {
public:
    SecondInstance(const QString& lockPath, std::chrono::milliseconds wait)
    {
        // The environment set on a QProcess replaces the inherited one, so it starts as a copy of
        // this process's and gains the two lock variables.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kLockPathVariable, lockPath);
        environment.insert(kLockWaitVariable, QString::number(wait.count()));
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=SingleInstanceLockChild.TakeAndHold")});
        m_process.waitForStarted();
    }

    ~SecondInstance()
    {
        // Keeps a child from outliving a test that stopped early; after finish() or crash() there
        // is nothing left to kill.
        m_process.kill();
        m_process.waitForFinished();
    }

    qint64 processId() const { return m_process.processId(); }

    // Waits for a line containing `text` (up to the deadline); true when it came.
    bool waitForLine(const QByteArray& text, std::chrono::milliseconds limit = 30s)
    {
        QDeadlineTimer deadline(limit);
        // Searches all output so far, so a text split over two reads is still found. The waits are
        // short so that the deadline and the end of the child are noticed soon.
        while (!m_output.contains(text)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }

    bool hasSaid(const QByteArray& text)
    {
        // Does not wait: it sees only what QProcess has already taken in, so let the event loop
        // run first, as QTest::qWait does.
        m_output += m_process.readAllStandardOutput();
        return m_output.contains(text);
    }

    // Lets go of the lock by ending normally.
    bool finish()
    {
        // Closing the pipe ends the child's read loop. Exit code 0 then also means that its test
        // run passed.
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000) && m_process.exitCode() == 0;
    }

    void crash()
    {
        // Killed outright, the child runs no cleanup code, which is what a crash looks like to the
        // lock. Waiting makes sure it is gone before the caller tries the lock.
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    // Never cleared, so a line seen once is found again by later calls.
    QByteArray m_output;
};

TEST(SingleInstanceLock, ASecondInstanceIsRefusedUntilTheFirstIsGone)
{
    TempDir dir;
    const QString path = dir.filePath("runtime/Sculptory.lock");
    SecondInstance first(path, 0ms);
    ASSERT_TRUE(first.waitForLine("lock: acquired"));

    SingleInstanceLock lock(path);
    EXPECT_FALSE(lock.acquire());
    // Even a refused lock can tell which process holds it.
    EXPECT_EQ(lock.ownerProcessId(), first.processId());

    // A crashed instance leaves its lock file behind, but not its claim.
    first.crash();
    EXPECT_TRUE(lock.acquire());
    EXPECT_TRUE(lock.isHeld());

    // The roles are now reversed: this process holds the lock and the new child, with no time to
    // wait, is refused.
    SecondInstance second(path, 0ms);
    EXPECT_TRUE(second.waitForLine("lock: refused"));
}

TEST(SingleInstanceLock, ARelaunchedInstanceBeginsOnlyAfterThePreviousOneExits)
{
    TempDir dir;
    const QString path = dir.filePath("Sculptory.lock");
    SingleInstanceLock previous(path);
    ASSERT_TRUE(previous.acquire());

    // The child may wait 60 s, longer than the 30 s that waitForLine() allows, so it does not give
    // up before the parent does.
    SecondInstance relaunched(path, 60s);
    // GoogleTest prints this as a test begins, so the 300 ms below are not used up by the child's
    // start.
    ASSERT_TRUE(relaunched.waitForLine("[ RUN"));
    // Give it time to get the lock if it wrongly could; it must keep waiting.
    QTest::qWait(300);
    EXPECT_FALSE(relaunched.hasSaid("lock: acquired"));

    previous.release();
    EXPECT_TRUE(relaunched.waitForLine("lock: acquired"));
    EXPECT_TRUE(relaunched.finish());
}

} // namespace
