// Crash capture and the host's crash reports, on files the tests make: what a dying process
// leaves, how reports are found, cut and handed out, and how a pending crash is sent.

#include "CrashMonitor.h"
#include "CrashReportFlow.h"
#include "CrashReportHarvester.h"
#include "FakeFeedbackService.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace sculptory::testing {
namespace {

using namespace fernway;

// Sets access and modification time in whole seconds; any fraction in `when` is lost. A failed
// ASSERT leaves only this helper, and the calling test runs on.
void setModified(const QString& path, const QDateTime& when)
{
    struct utimbuf times{};
    times.actime = times.modtime = time_t(when.toSecsSinceEpoch());
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Points the SDK's data folder (pending crash, remembered values) and the reports folder at
// a temporary folder for one test.
class CrashCaptureTest : public ::testing::Test {
protected:
    // The variables are set in this process, so the code under test sees them here and the crash
    // helper inherits them as part of the system environment.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_data.path() + QStringLiteral("/state")));
    }
    // The folder belongs to the fixture object, which is destroyed after this call, so no later
    // test may inherit a path into it.
    void TearDown() override
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_STATE_HOME");
    }

    // Runs the crash helper, which switches capture on and dies by `how`.
    void crash(const char* how)
    {
        // A process of its own, because a fatal signal would take the whole test program down with
        // it.
        QProcess helper;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        helper.setProcessEnvironment(environment);
        // The build puts the helper beside this test program.
        helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fernway_crash_helper"),
                     {QString::fromLatin1(how)});
        // How the helper ended is not checked, as some cases die by a signal and others don't. The
        // caller judges by the record left behind. As in other void helpers, a failed ASSERT
        // returns from here without ending the test.
        ASSERT_TRUE(helper.waitForFinished(30'000));
    }

    QString reportsFolder() const { return CrashReportHarvester::reportsFolder(); }

    TempDir m_data;
};

// Each case runs the helper once and then reads the record through CrashMonitor::load(), the same
// way the host would on its next start. The cases without a name prove that a signal which is not
// a captured crash, and a normal exit, leave nothing.
TEST_F(CrashCaptureTest, AFatalSignalOrUncaughtExceptionLeavesOnePendingCrash)
{
    struct Case {
        const char* how;
        std::optional<QString> name; // nothing: no record may be left
    };
    const Case cases[] = {
        {"segv", QStringLiteral("SIGSEGV")},       {"overflow", QStringLiteral("SIGSEGV")},
        {"bus", QStringLiteral("SIGBUS")},         {"abort", QStringLiteral("SIGABRT")},
        {"exception", QStringLiteral("std::runtime_error")},
        {"usr1", std::nullopt},                    {"exit", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Without this, the record of the previous case would still be there and the cases that
        // expect none would fail.
        CrashMonitor::clear();
        crash(c.how);
        const std::optional<PendingCrash> pending = CrashMonitor::load();
        if (!c.name) {
            EXPECT_FALSE(pending);
            continue;
        }
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->exceptionName, c.name);
        EXPECT_EQ(pending->platform, QStringLiteral("linux"));
        EXPECT_EQ(pending->appVersion, QStringLiteral("2.1.0"));
        ASSERT_TRUE(pending->crashedAt);
        // The minute leaves room for a slow start of the helper, yet still catches a wrong epoch
        // or a time written in the local zone.
        EXPECT_LT(std::abs(pending->crashedAt->secsTo(QDateTime::currentDateTimeUtc())), 60);
        if (QString(c.how) == QLatin1String("exception")) {
            EXPECT_EQ(pending->exceptionReason, QStringLiteral("the model folder vanished"));
            // Only the exception case carries its own message and a stack trace; a signal gets a
            // fixed sentence with its name and no trace.
            EXPECT_TRUE(pending->stackTrace && !pending->stackTrace->isEmpty());
        } else {
            EXPECT_EQ(pending->exceptionReason, QStringLiteral("The app was terminated by signal %1.").arg(*c.name));
            EXPECT_FALSE(pending->stackTrace);
        }
    }
}

TEST_F(CrashCaptureTest, ReadsWhatThePendingCrashFileHolds)
{
    // Loading without a file returns nothing and must not create one as a side effect.
    EXPECT_FALSE(CrashMonitor::load());
    EXPECT_FALSE(QFile::exists(CrashMonitor::filePath()));
    CrashMonitor::clear(); // no file is no error

    // The temporary data folder is still empty, and QFile does not create missing parent folders.
    QDir().mkpath(QFileInfo(CrashMonitor::filePath()).path());
    // The file is closed when the lambda returns. That matters for setModified() below: a later
    // flush would replace the time it set.
    const auto write = [](const QByteArray& bytes) {
        QFile file(CrashMonitor::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // An empty object is a valid record. With no crash time in it, the file's own modification
    // time stands in, which is why a stamp far from the present is set.
    write("{}");
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    setModified(CrashMonitor::filePath(), stamp);
    const std::optional<PendingCrash> empty = CrashMonitor::load();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->exceptionName);
    EXPECT_EQ(empty->crashedAt, stamp);

    write(R"({"crashedAt": 0, "exceptionName": "SIGILL"})");
    // Stored times count seconds from the start of 2001 in UTC, not from 1970, so 0 is that very
    // moment.
    EXPECT_EQ(CrashMonitor::load()->crashedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // Fractions of a millisecond are cut off toward zero, never rounded; a time this record
    // wrote itself comes back to the millisecond.
    PendingCrash written;
    written.crashedAt = QDateTime::fromMSecsSinceEpoch(1'765'432'109'876, QTimeZone::utc());
    // 1.9999 s must give 1999 ms where rounding would give 2000, and −0.0005 s is −0.5 ms, which
    // becomes 0 where rounding down would give −1. The third value checks that a present-day time
    // keeps its last millisecond through the shift between the two epochs.
    const struct {
        double secondsSince1970;
        qint64 expectedMilliseconds;
    } times[] = {{1.9999, 1999}, {-0.0005, 0}, {1'765'432'109.876, 1'765'432'109'876}};
    for (const auto& time : times) {
        SCOPED_TRACE(time.secondsSince1970);
        write(QByteArray::fromStdString(
            nlohmann::json{{"crashedAt", time.secondsSince1970 - kReferenceDateOffset}}.dump()));
        EXPECT_EQ(CrashMonitor::load()->crashedAt->toMSecsSinceEpoch(), time.expectedMilliseconds);
    }
    EXPECT_EQ(PendingCrash::fromJson(written.toJson()), written);

    // Valid JSON that is not an object is no record: load() returns nothing and also removes the
    // file, so it isn't met again at the next start.
    write("[1, 2]");
    EXPECT_FALSE(CrashMonitor::load());
    EXPECT_FALSE(QFile::exists(CrashMonitor::filePath()));

    EXPECT_EQ(CrashMonitor::signalName(SIGBUS), QStringLiteral("SIGBUS"));
    // A signal without an entry of its own falls back to "SIG" and its number.
    EXPECT_EQ(CrashMonitor::signalName(SIGUSR1), QStringLiteral("SIG%1").arg(SIGUSR1));
}

// The folder fills up step by step and nothing is removed, so each new report has to win, or lose,
// against those written before it.
TEST_F(CrashCaptureTest, FindsTheNewestMatchingReportWithinAWeek)
{
    TempDir folder;
    // Whole seconds, as file times are set here: a report exactly a week old is at the cut-off.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::utc());
    const auto latestName = [&] {
        const auto found = CrashReportHarvester::latestReport(folder.path(), QStringLiteral("Demo"), now);
        return found ? found->name : QStringLiteral("<none>");
    };
    const auto report = [&](const QString& name, const QByteArray& bytes, qint64 ageSeconds) {
        const QString path = folder.writeFile(name, bytes);
        setModified(path, now.addSecs(-ageSeconds));
    };
    // One reason to be passed over in each name: no separator after the process name, wrong case,
    // another process, wrong extension, hidden file. At 10 seconds old, each would beat the later
    // reports if it were matched by mistake.
    for (const char* name : {"Demo.ips", "demo-1.ips", "DemoHelper-1.ips", "Demo-1.txt", ".Demo-9.ips"})
        report(QString::fromLatin1(name), "never", 10);
    EXPECT_FALSE(CrashReportHarvester::latestReport(folder.path(), QStringLiteral("Demo"), now));

    report(QStringLiteral("Demo-old.ips"), "eight days", 8 * 86400);
    EXPECT_FALSE(CrashReportHarvester::latestReport(folder.path(), QStringLiteral("Demo"), now));
    report(QStringLiteral("Demo-past.ips"), "a week and a second", 604801);
    EXPECT_FALSE(CrashReportHarvester::latestReport(folder.path(), QStringLiteral("Demo"), now)) << "one second too old";
    // The week's limit is inclusive: 7 × 86400 = 604800 seconds still counts, one more does not.
    // The name also shows that an underscore and the .crash extension are accepted.
    report(QStringLiteral("Demo_edge.crash"), "exactly a week", 604800);
    EXPECT_EQ(latestName(), QStringLiteral("Demo_edge.crash"));
    // The extension is matched without regard to case, unlike the process name.
    report(QStringLiteral("Demo-1.IPS"), "newer", 100);
    EXPECT_EQ(latestName(), QStringLiteral("Demo-1.IPS"));

    // A newest report that is not text must not hide an older one that is.
    report(QStringLiteral("Demo-2.ips"), QByteArray("\xff\xfe binary", 9), 50);
    // An empty report is passed over like a binary one, although it is the newest here.
    report(QStringLiteral("Demo-3.ips"), QByteArray(), 40);
    EXPECT_EQ(latestName(), QStringLiteral("Demo-1.IPS"));
    EXPECT_FALSE(CrashReportHarvester::latestReport(folder.path() + QStringLiteral("/none"), QStringLiteral("Demo"), now));
}

TEST_F(CrashCaptureTest, LongReportsAreCutOnAWholeCharacterWithANote)
{
    TempDir folder;
    struct Case {
        QByteArray bytes;
        bool truncated;
        int keptBytes;
        int totalKB;
    };
    // "—" is three bytes; placed so that the limit falls inside it.
    const QByteArray splitting = QByteArray(30719, 'a') + "\xe2\x80\x94" + QByteArray(100, 'b');
    // The limit is 30720 bytes, and exactly that many stay uncut. The total is in whole KB,
    // rounded down: 100000 / 1024 = 97.66 gives 97. In the splitting case the limit would keep one
    // byte of the three-byte dash, so the cut moves back to 30719; its total is 30822 bytes, or 30
    // KB.
    const Case cases[] = {
        {QByteArray(30720, 'a'), false, 30720, 0},
        {QByteArray(30721, 'a'), true, 30720, 30},
        {QByteArray(100000, 'a'), true, 30720, 97},
        {splitting, true, 30719, int(splitting.size() / 1024)},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const QString name = QStringLiteral("Demo-%1.crash").arg(index++);
        // index has already been raised, so each file is dated one second later than the one
        // before and becomes the newest. Earlier files stay in the folder and would otherwise be
        // found instead.
        setModified(folder.writeFile(name, c.bytes), QDateTime::currentDateTimeUtc().addSecs(index));
        const auto report = CrashReportHarvester::latestReport(folder.path(), QStringLiteral("Demo"));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->name, name);
        EXPECT_EQ(report->truncated, c.truncated);
        const QString note = QStringLiteral("\n\n[truncated by Fernway \u2014 %1 KB total; binary-image list omitted]").arg(c.totalKB);
        if (c.truncated) {
            EXPECT_TRUE(report->text.endsWith(note));
            // size() counts UTF-16 units, not bytes. The two agree here because the kept text is
            // plain ASCII, and the note is measured in the same units.
            EXPECT_EQ(report->text.size() - note.size(), c.keptBytes);
        } else {
            EXPECT_EQ(report->text.size(), c.keptBytes);
        }
    }
}

TEST_F(CrashCaptureTest, AttachmentsAreReadAsTextUpToTheirLimit)
{
    TempDir folder;
    const QString text = folder.writeFile(QStringLiteral("ten.log"), "0123456789");
    EXPECT_EQ(CrashAttachment::file(QStringLiteral("a"), text, 4)->text, QStringLiteral("0123"));
    EXPECT_EQ(CrashAttachment::file(QStringLiteral("a"), text, 10)->text, QStringLiteral("0123456789"));
    EXPECT_EQ(CrashAttachment::file(QStringLiteral("a"), text, 99)->text, QStringLiteral("0123456789"));
    // A limit of zero, an empty or missing file and bytes that aren't text each give no attachment
    // at all, not one with empty text.
    EXPECT_FALSE(CrashAttachment::file(QStringLiteral("a"), text, 0));
    EXPECT_FALSE(CrashAttachment::file(QStringLiteral("a"), folder.writeFile(QStringLiteral("empty.log"), {}), 10));
    EXPECT_FALSE(CrashAttachment::file(QStringLiteral("a"), folder.path() + QStringLiteral("/missing.log"), 10));
    EXPECT_FALSE(CrashAttachment::file(QStringLiteral("a"), folder.writeFile(QStringLiteral("bin"), "\xff\xfe\x00\x01"), 10));
    // A cut inside "·" keeps the text before it instead of dropping the whole log.
    const QString dotted = folder.writeFile(QStringLiteral("dots.log"), "ab\xc2\xb7" "cd");
    // Three bytes are "ab" and the first half of the two-byte dot; that half is dropped.
    EXPECT_EQ(CrashAttachment::file(QStringLiteral("a"), dotted, 3)->text, QStringLiteral("ab"));
}

// Follows one crash and one report through a refused and then an accepted submission. Both must
// survive the refusal, and both must be gone after the success.
TEST_F(CrashCaptureTest, APendingCrashIsClearedAndAReportMarkedOnlyOnceTheServiceTookThem)
{
    FakeFeedbackService service;
    Kinloop::configure(KinloopConfig{QStringLiteral("sculptory"), service.baseUrl(), QStringLiteral("sculptory"), {}, 5});
    // Reports are looked up by the name of the running program, so the file has to carry the test
    // program's own name.
    const QString process = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QDir().mkpath(reportsFolder());
    QFile report(reportsFolder() + QLatin1Char('/') + process + QStringLiteral("-1.crash"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("Thread 0 crashed");
    // Closed before any lookup, so that the text has left QFile's buffer and is on disk.
    report.close();

    EXPECT_FALSE(Kinloop::reportPendingCrash(QStringLiteral("m"), false)); // nothing pending, no report asked for
    EXPECT_TRUE(service.requests().isEmpty());

    crash("segv");
    ASSERT_TRUE(Kinloop::pendingCrash());
    service.answer(QStringLiteral("/v1/api/public/crash"), {500, "down"});
    EXPECT_FALSE(Kinloop::reportPendingCrash(QStringLiteral("m"), true));
    EXPECT_TRUE(Kinloop::pendingCrash()) << "a failed report must keep the crash";
    ASSERT_EQ(service.requests().size(), 1);
    // A crash with an exception name is sent as "sdk_auto", and the report's text travels as the
    // first attachment.
    EXPECT_EQ(service.requests().first().json().value("source", ""), "sdk_auto");
    EXPECT_EQ(service.requests().first().json()["attachments"][0].value("content", ""), "Thread 0 crashed");

    service.answer(QStringLiteral("/v1/api/public/crash"), {200, "{}"});
    EXPECT_TRUE(Kinloop::reportPendingCrash(QStringLiteral("m"), true));
    EXPECT_FALSE(Kinloop::pendingCrash());
    // The service was not cleared in between, so the count includes the failed attempt and index 1
    // is the retry.
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_TRUE(service.requests()[1].json().contains("attachments")) << "the report was offered again after the failure";
    // Sent once, never again.
    EXPECT_FALSE(Kinloop::latestSystemCrashReport());
    // With the crash cleared and the report marked, there is nothing left to send, even though a
    // report is asked for.
    EXPECT_FALSE(Kinloop::reportPendingCrash(QStringLiteral("m"), true));
}

// Here the lookup itself marks a report: the second call returns nothing although no submission
// took place. A newer report is offered again.
TEST_F(CrashCaptureTest, UnsentReportsAreHandedOutOnce)
{
    const QString process = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QDir().mkpath(reportsFolder());
    // Writes a report dated `age` seconds back. The file is closed before its time is set, since a
    // write flushed afterwards would make it look new.
    const auto write = [&](const QString& suffix, qint64 age) {
        const QString path = reportsFolder() + QLatin1Char('/') + process + suffix;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("report " + suffix.toUtf8());
        file.close();
        setModified(path, QDateTime::currentDateTimeUtc().addSecs(-age));
    };
    write(QStringLiteral("-a.ips"), 100);
    const auto first = Kinloop::latestSystemCrashReport();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, process + QStringLiteral("-a.ips"));
    EXPECT_FALSE(Kinloop::latestSystemCrashReport());
    write(QStringLiteral("-b.ips"), 10);
    EXPECT_EQ(Kinloop::latestSystemCrashReport()->name, process + QStringLiteral("-b.ips"));
}

} // namespace
} // namespace sculptory::testing
