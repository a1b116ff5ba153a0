/*
 * Follows a crash from the dying process to the user's answer: a report is written, found at the
 * next start, then sent, mailed or dismissed. The crashes happen in child processes, because the
 * signal ends the process that raises it; for the signal handler the child is this same test
 * program, steered by two environment variables. Recorders stand in for the feedback service and
 * the file manager and answer at once, while scans and mail helpers finish through the event loop
 * and are awaited with signal spies. The cutoff kept in the settings ties the stages together:
 * only reports modified after it count as new.
 */
#include "app/system/CrashMail.h"
#include "app/system/CrashReportOffer.h"
#include "app/system/CrashReportScanner.h"
#include "app/system/CrashReportSubmission.h"
#include "app/system/EngineCrashRecorder.h"
#include "app/system/FatalSignalHandler.h"
#include "app/system/FileReveal.h"

#include "PrivateBus.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>

using namespace sculptory::app;
using sculptory::core::AppSettings;
using sculptory::core::UserDefaults;
using sculptory::testing::TempDir;
using sculptory::testing::waitUntil;

namespace {

// These two variables are the only instructions the child gets. An unset or empty folder is how
// the child test knows it was started as part of a normal run and must skip.
const char* const kCrashFolderVariable = "SCULPTORY_TEST_CRASH_FOLDER";
const char* const kCrashSignalVariable = "SCULPTORY_TEST_CRASH_SIGNAL";

// Runs this test program again as a child that installs the handler and then dies of
// `signalName`; returns how it ended.
QProcess::ExitStatus runCrashingChild(const QString& folder, const QString& signalName)
{
    QProcess child;
    // Starts from the parent's own environment, so the child keeps the settings it needs to load
    // and run, and only the two variables are added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCrashFolderVariable), folder);
    environment.insert(QString::fromLatin1(kCrashSignalVariable), signalName);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter limits the child to the crashing test. Without it the child would run the whole
    // suite, including the tests that start children.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashingChild.*")});
    // The result is not checked here. A child still running after 30 seconds has no exit to
    // report, so exitStatus() gives NormalExit and the callers' comparison with CrashExit fails;
    // the QProcess destructor then kills it.
    child.waitForFinished(30000);
    return child.exitStatus();
}

// Back-dates a file so that a scan sees it as older or newer than the cutoff without the test
// having to wait.
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    // setFileTime works only on an open file, and ReadWrite opens it without emptying it, as
    // WriteOnly would.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Keeps what it is given and calls `done` before submitCrashReport returns, with the answer set in
// `accept`. Tests can therefore check the outcome right after the call, with no event loop.
struct RecordingSubmitter : CrashReportSubmitting {
    QList<FeedbackConfiguration> configurations;
    QList<QList<CrashAttachment>> sent;
    QStringList messages;
    bool accept = true;
    void configure(const FeedbackConfiguration& configuration) override { configurations.append(configuration); }
    void submitCrashReport(const QString& message, const std::optional<QString>&, const QList<CrashAttachment>& files,
                           const std::optional<QString>&, std::function<void(bool)> done) override
    {
        messages.append(message);
        sent.append(files);
        done(accept);
    }
};

// Notes each request to highlight files, one list of paths per call, so a test can check both the
// paths and that nothing was shown at all.
struct RecordingReveal : FileRevealing {
    QList<QStringList> revealed;
    void reveal(const QStringList& paths) override { revealed.append(paths); }
    void openFolder(const QString&) override {}
};

} // namespace

// Not a test of its own: the body of the child the crash tests start.
TEST(CrashingChild, InstallsTheHandlerAndDies)
{
    const QString folder = qEnvironmentVariable(kCrashFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash tests' child";
    // The version is an unlikely one on purpose: the parent looks for it in the report header,
    // which shows that the value passed to install reached the file.
    ASSERT_TRUE(FatalSignalHandler::install(folder, QStringLiteral("9.9.9")));
    if (qEnvironmentVariable(kCrashSignalVariable) == QLatin1String("SIGABRT"))
        std::abort();
    // Reached for any signal name other than SIGABRT. The write through a null pointer raises
    // SIGSEGV, and volatile keeps the compiler from dropping a store whose result nobody reads.
    volatile int* nowhere = nullptr;
    *nowhere = 42;
}

// Plays two starts after one crash. The first offer finds the report and is dismissed; a second
// offer object, sharing only the settings and the folder with the first, must stay silent.
TEST(FatalSignalHandler, ACrashedRunLeavesAReportTheNextStartOffersOnce)
{
    TempDir dir;
    const QString folder = CrashReportScanner::folderIn(dir.path());
    EXPECT_EQ(folder, dir.filePath(QStringLiteral("Crash Reports")));
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults, QStringLiteral("trellis")); // the cutoff starts now

    // The settings above must exist before the child crashes, since their cutoff is taken at
    // construction and a report that is not newer than it would not be offered.
    ASSERT_EQ(runCrashingChild(folder, QStringLiteral("SIGSEGV")), QProcess::CrashExit);
    // Hidden files are listed too, so an unfinished report left beside the final one would raise
    // the count and fail the next check.
    const QStringList reports = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(reports.size(), 1) << reports.join(u' ').toStdString();
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("Sculptory-")));
    EXPECT_TRUE(reports.first().endsWith(QStringLiteral(".ips")));
    const QString report = QString::fromUtf8(sculptory::testing::readFile(QDir(folder).filePath(reports.first())));
    EXPECT_TRUE(report.startsWith(QStringLiteral("Process: Sculptory\nIdentifier: app.sculptory.mac\nVersion: 9.9.9\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("Signal: SIGSEGV\n\nBacktrace:\n")));
    // Takes the text after the heading and counts its line ends, so at least three frames must
    // have been written. Their content depends on the build and is not compared.
    EXPECT_GE(report.section(QStringLiteral("Backtrace:\n"), 1).count(QLatin1Char('\n')), 3); // frames, one a line

    // The next start: the offer finds it once.
    RecordingSubmitter submitter;
    RecordingReveal reveal;
    CrashMail mail(reveal);
    const CrashReportOffer::Links links{QUrl(QStringLiteral("https://api.example/")),
                                        QUrl(QStringLiteral("https://example/crash/sculptory")),
                                        QStringLiteral("help@example")};
    {
        // The inner scope ends this offer before the next one is made, so whatever stops the
        // second offer must have been stored in the settings or the folder.
        CrashReportOffer offer(settings, folder, submitter, mail, links, QStringLiteral("1.0"), QStringLiteral("Linux"));
        QSignalSpy scanned(&offer, &CrashReportOffer::scanFinished);
        offer.scanForCrashReports();
        // wait() counts only signals that arrive while it is waiting. The scan must therefore
        // report through the event loop; a signal sent inside scanForCrashReports itself would be
        // missed and this would time out.
        ASSERT_TRUE(scanned.wait(5000));
        ASSERT_EQ(offer.findings().size(), 1);
        EXPECT_EQ(offer.findings().first().processName, QStringLiteral("Sculptory"));
        EXPECT_TRUE(offer.message().startsWith(
            QStringLiteral("A crash report from a previous session was found (Sculptory). Report It sends")));
        offer.dismiss();
        EXPECT_FALSE(offer.isOffering());
    }
    CrashReportOffer later(settings, folder, submitter, mail, links, QStringLiteral("1.0"), QStringLiteral("Linux"));
    QSignalSpy scanned(&later, &CrashReportOffer::scanFinished);
    later.scanForCrashReports();
    ASSERT_TRUE(scanned.wait(5000));
    EXPECT_FALSE(later.isOffering());
}

// Covers the other way to crash, then the care of the hidden pending file: install creates one for
// the running process and removes those of processes that are gone, and uninstall takes its own
// away.
TEST(FatalSignalHandler, AnAbortIsReportedAndAQuietExitLeavesNothing)
{
    TempDir dir;
    ASSERT_EQ(runCrashingChild(dir.path(), QStringLiteral("SIGABRT")), QProcess::CrashExit);
    const QStringList reports = QDir(dir.path()).entryList({QStringLiteral("*.ips")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(sculptory::testing::readFile(dir.filePath(reports.first())).contains("Signal: SIGABRT"));

    // A run that was killed outright left its unfinished file; the next install clears it.
    QProcess gone;
    // A short-lived program supplies a process number that did exist and has ended, which is what
    // the name of an abandoned pending file has to carry.
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted());
    // Read while the process is still known to QProcess, because processId() returns 0 once it has
    // finished.
    const qint64 gonePid = gone.processId();
    gone.waitForFinished();
    const QString abandoned = dir.writeFile(QStringLiteral(".Sculptory-%1.pending").arg(gonePid), "header");
    TempDir quiet;
    // Only the file name is carried over. The copy in this separate folder is the one the install
    // below has to clear, away from the report of the aborted child.
    quiet.writeFile(QFileInfo(abandoned).fileName(), "header");
    // This install happens in the test process itself, not in a child, so the uninstall below is
    // needed to keep the handler from staying active during later tests.
    ASSERT_TRUE(FatalSignalHandler::install(quiet.path(), QStringLiteral("1.0")));
    EXPECT_TRUE(QFileInfo::exists(FatalSignalHandler::pendingPath()));
    // One file means two things at once: the abandoned file is gone, and the pending file of the
    // live process, checked just above, is still there.
    EXPECT_EQ(QDir(quiet.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // only this run's
    FatalSignalHandler::uninstall();
    EXPECT_TRUE(QDir(quiet.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Uses a real Python crash instead of a prepared text, so the recognition of the dump is tested
// against what the interpreter prints.
TEST(EngineCrashRecorder, APythonEngineThatSegfaultsLeavesAnEngineReport)
{
    QProcess engine;
    // The faulthandler option makes Python print a traceback when it receives a fatal signal, and
    // string_at(0) reads from address zero to cause one. The first line is flushed at once because
    // buffered output would be lost in the crash.
    engine.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-X"), QStringLiteral("faulthandler"), QStringLiteral("-c"),
                  QStringLiteral("print('stage 1', flush=True)\nimport ctypes\nctypes.string_at(0)\n")});
    ASSERT_TRUE(engine.waitForFinished(20000));
    EXPECT_EQ(engine.exitStatus(), QProcess::CrashExit);
    // The ordinary output comes on one channel and the fault dump on the other. They are joined so
    // that the dump has to be found behind unrelated lines.
    const QString output =
        QString::fromUtf8(engine.readAllStandardOutput()) + QString::fromUtf8(engine.readAllStandardError());
    ASSERT_TRUE(EngineCrashRecorder::faultDump(output));

    TempDir folder;
    // Five seconds of slack keep a report written right away clearly later than this time, as a
    // file with exactly the cutoff's time is not offered.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    const auto path = EngineCrashRecorder::record(folder.path(), QStringLiteral("20260314-0926-ab12"), output);
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("Python-20260314-0926-ab12.ips"));
    // Three refusals follow: a run that already has its report, an identifier that would lead out
    // of the folder once it became part of the file name, and output without a fault dump.
    EXPECT_FALSE(EngineCrashRecorder::record(folder.path(), QStringLiteral("20260314-0926-ab12"), output));
    EXPECT_FALSE(EngineCrashRecorder::record(folder.path(), QStringLiteral("../escape"), output));
    EXPECT_FALSE(EngineCrashRecorder::record(folder.path(), QStringLiteral("clean-run"), QStringLiteral("stage 1\ndone\n")));

    // Scanning the folder proves that the recorder and the scanner agree on name and marker. A
    // single finding also shows that the refused calls added nothing that looks like a report.
    const QList<CrashFinding> findings = CrashReportScanner::findReports(before, folder.path());
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.first().processName, QStringLiteral("Engine (Python)"));
    EXPECT_TRUE(sculptory::testing::readFile(*path).contains("Fatal Python error: Segmentation fault"));

    // The same from a failed job's log, as the application hands it over.
    TempDir job;
    // The job's folder is passed, not the log's path, so the recorder itself has to look for
    // logs.txt inside it. Text in front of the dump must not hide it.
    job.writeFile(QStringLiteral("logs.txt"), "[stage] loading model\n" + output.toUtf8());
    const auto fromLog = EngineCrashRecorder::recordFromJobLog(folder.path(), QStringLiteral("job-2"), job.path());
    ASSERT_TRUE(fromLog);
    EXPECT_EQ(CrashReportScanner::findReports(before, folder.path()).size(), 2);
    // A job folder that does not exist gives no report instead of an error.
    EXPECT_FALSE(EngineCrashRecorder::recordFromJobLog(folder.path(), QStringLiteral("job-3"), job.filePath("gone")));
}

// Sets one file for each reason to be turned away beside two that must be found. A file named
// after the application counts by name alone, while a Python report must also contain the
// application's identifier.
TEST(CrashReportScanner, OffersOnlyNewReportsOfOurProcessesNewestFirst)
{
    TempDir dir;
    // An hour back, so that the times set below are all in the past and differ only by the seconds
    // given.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-3600);
    const auto write = [&](const QString& name, const QByteArray& bytes, int secondsAfterCutoff) {
        const QString path = dir.writeFile(name, bytes);
        setModified(path, cutoff.addSecs(secondsAfterCutoff));
        return path;
    };
    const QByteArray marked = "Identifier: app.sculptory.mac\n";
    write(QStringLiteral("Sculptory-old.ips"), "x", 0);                              // equals the cutoff
    write(QStringLiteral("Sculptory-a.crash"), "x", 10);                             // not a report
    write(QStringLiteral("Blender-a.ips"), marked, 10);                              // another program
    write(QStringLiteral("Python-unmarked.ips"), "Fatal Python error", 10);          // another program's Python
    // The marker starts after 8192 bytes of filler, so a search limited to the start of the file
    // does not reach it. Reading whole files would make this an extra finding.
    write(QStringLiteral("Python-late-mark.ips"), QByteArray(8192, 'x') + marked, 10); // mark beyond the window
    // The marker is present and near the start here, so only the two invalid bytes before it can
    // be the reason for refusal.
    write(QStringLiteral("Python-bad.ips"), "\xff\xfe" + marked, 10);                 // not UTF-8
    const QString app = write(QStringLiteral("Sculptory-b.ips"), "x", 20);
    const QString engine = write(QStringLiteral("Python-c.ips"), marked, 30);
    // Its name fits and its modification time is later than the cutoff, so it is left out only
    // because it is a folder.
    dir.makeDir(QStringLiteral("Sculptory-folder.ips"));

    const QList<CrashFinding> findings = CrashReportScanner::findReports(cutoff, dir.path());
    ASSERT_EQ(findings.size(), 2);
    // The engine report is 30 seconds past the cutoff and the application's 20, so the engine
    // comes first although it was also written last.
    EXPECT_EQ(findings[0].path, engine);
    EXPECT_EQ(findings[0].processName, QStringLiteral("Engine (Python)"));
    EXPECT_EQ(findings[1].path, app);
    EXPECT_EQ(findings[1].processName, QStringLiteral("Sculptory"));
    EXPECT_TRUE(CrashReportScanner::findReports(cutoff, dir.filePath(QStringLiteral("missing"))).isEmpty());
}

// Checks the limits on what is sent: at most three reports, each cut to 32768 bytes, and no
// contact with the service when nothing can be read.
TEST(CrashReportSubmission, SendsTheThreeNewestCutToTheirFirst32KB)
{
    TempDir dir;
    QList<CrashFinding> findings;
    // Listed newest first, as a scan returns them. The findings below carry no time, so submit has
    // to take the first three as they stand, and Sculptory-1.ips is left out.
    const QStringList names{"Sculptory-4.ips", "Python-3.ips", "Sculptory-2.ips", "Sculptory-1.ips"};
    for (const QString& name : names) {
        QByteArray bytes = name.toUtf8() + '\n';
        if (name == QLatin1String("Python-3.ips"))
            bytes += QByteArray(40000, 'y');
        findings.append({dir.writeFile(name, bytes), name.startsWith(u'P') ? "Engine (Python)" : "Sculptory", {}});
    }
    RecordingSubmitter submitter;
    // An optional tells a callback that never ran from one that ran with false.
    std::optional<bool> outcome;
    CrashReportSubmission::submit(findings, QStringLiteral("1.2.0"), QUrl(QStringLiteral("https://api.example/")),
                                  submitter, [&](bool accepted) { outcome = accepted; });
    EXPECT_EQ(outcome, true);
    ASSERT_EQ(submitter.sent.size(), 1);
    ASSERT_EQ(submitter.sent.first().size(), 3);
    EXPECT_EQ(submitter.sent.first()[1].name, QStringLiteral("Python-3.ips"));
    EXPECT_EQ(submitter.sent.first()[1].text.size(), 32768);
    // The message names the process of each report that was sent, repeats included, so Sculptory
    // appears twice and the fourth finding does not appear.
    EXPECT_EQ(submitter.messages.first(), QStringLiteral("Crash report from a previous session (Sculptory, Engine "
                                                         "(Python), Sculptory), sent from Sculptory 1.2.0."));
    // Configured at most once per process, with the product's slug and scheme.
    ASSERT_LE(submitter.configurations.size(), 1);
    for (const FeedbackConfiguration& configuration : submitter.configurations)
        EXPECT_EQ(configuration, (FeedbackConfiguration{"sculptory", QUrl("https://api.example/"), "sculptory", std::nullopt, 10.0}));

    // Nothing readable: the service is not contacted.
    const QList<CrashFinding> unreadable{{dir.filePath(QStringLiteral("gone.ips")), "Sculptory", {}},
                                         {dir.writeFile(QStringLiteral("empty.ips"), ""), "Sculptory", {}}};
    outcome.reset();
    CrashReportSubmission::submit(unreadable, QStringLiteral("1.2.0"), QUrl(), submitter,
                                  [&](bool accepted) { outcome = accepted; });
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(submitter.sent.size(), 1);

    // A character cut at the limit is dropped, not the whole attachment.
    const QString accented = dir.writeFile(QStringLiteral("accent.ips"), QByteArray(32767, 'a') + "\xc3\xa9");
    const auto attachment = CrashAttachment::file(QStringLiteral("accent.ips"), accented, 32768);
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->text.size(), 32767);
}

// Takes one offer through being turned off, declined by the service and replaced by mail, with one
// list collecting the addresses opened by both the offer and the mail object.
TEST(CrashReportOffer, ButtonsReportMailOrDismissAndTurnedOffOffersKeepTheCutoff)
{
    TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults, QStringLiteral("trellis"));
    const QString folder = dir.makeDir(QStringLiteral("reports"));
    // The cutoff lies 60 seconds back, so both files are new: one was modified just now and the
    // other is set to 30 seconds ago, which also fixes their order.
    settings.setCrashScanCutoff(double(QDateTime::currentDateTime().addSecs(-60).toSecsSinceEpoch()));
    // Holds the bare identifier without the label used in real reports, and still counts as an
    // engine report.
    const QString report = dir.writeFile(QStringLiteral("reports/Python-1.ips"), "app.sculptory.mac");
    const QString older = dir.writeFile(QStringLiteral("reports/Sculptory-1.ips"), "x");
    setModified(older, QDateTime::currentDateTime().addSecs(-30));

    RecordingSubmitter submitter;
    submitter.accept = false;
    RecordingReveal reveal;
    QList<QUrl> opened;
    const auto openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    // A mail helper that is not set up, as on a desktop without a mail program.
    const QString failing = dir.writeFile(QStringLiteral("bin/xdg-email"), "#!/bin/sh\nexit 3\n");
    // The script needs the execute permission. Without it the helper would fail to start, which is
    // a different case from one that runs and reports failure.
    QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    CrashMail mail(reveal, openUrl, failing);
    const CrashReportOffer::Links links{QUrl(QStringLiteral("https://api.example/")),
                                        QUrl(QStringLiteral("https://example/crash/sculptory")),
                                        QStringLiteral("help@example")};
    CrashReportOffer offer(settings, folder, submitter, mail, links, QStringLiteral("1.0"),
                           QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0"), openUrl);

    settings.setOfferCrashReports(false);
    // The cutoff must survive a scan while offers are off. Crashes from that time are then still
    // found after the user turns offers on again, as the next part shows.
    const double cutoff = settings.crashScanCutoff();
    offer.scanForCrashReports();
    // There may be no signal to wait for when offers are off, so the event loop runs for a moment
    // to let a wrongly started scan show itself.
    QTest::qWait(100);
    EXPECT_FALSE(offer.isOffering());
    EXPECT_EQ(settings.crashScanCutoff(), cutoff);

    settings.setOfferCrashReports(true);
    QSignalSpy scanned(&offer, &CrashReportOffer::scanFinished);
    offer.scanForCrashReports();
    ASSERT_TRUE(scanned.wait(5000));
    ASSERT_EQ(offer.findings().size(), 2);
    // The bracket closes directly after the engine's name, so the message names only the newest
    // report although two were found.
    EXPECT_TRUE(offer.message().contains(QStringLiteral("(Engine (Python))")));

    // Report It: the service declines, so the crash page opens.
    QSignalSpy reported(&offer, &CrashReportOffer::reportFinished);
    // Copied before the offer ends, because the mail part further down needs the same reports
    // again.
    const QList<CrashFinding> findings = offer.findings();
    offer.reportIt();
    EXPECT_FALSE(offer.isOffering());
    // No wait is needed, since the recorder answers during reportIt and the crash page is opened
    // before that call returns.
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(opened, QList<QUrl>{links.crashPage});

    // Email Instead, without a working mail program: the reports are shown and a mail link opens.
    opened.clear();
    // The list was emptied above so that only what the mail path opens is counted from here on.
    QSignalSpy composed(&mail, &CrashMail::composed);
    offer.scanForCrashReports(); // nothing new since the last scan
    ASSERT_TRUE(scanned.wait(5000));
    EXPECT_FALSE(offer.isOffering());
    // Called directly because the offer is over. The helper exits with 3, so compose has to fall
    // back: it highlights the files, opens a mail link and reports false.
    mail.compose(findings, QStringLiteral("1.0"), QStringLiteral("Debian 12"), links.supportEmail);
    ASSERT_TRUE(composed.wait(5000));
    EXPECT_FALSE(composed.first().first().toBool());
    ASSERT_EQ(reveal.revealed.size(), 1);
    EXPECT_EQ(reveal.revealed.first(), (QStringList{report, older}));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened.first().path(), QStringLiteral("help@example"));
    // Decoding the query first lets the text be compared as the user would read it, and shows that
    // spaces, brackets and the line breaks survived the encoding.
    const QUrlQuery query(opened.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Sculptory 1.0 crash report"));
    // A mail link cannot carry files, so the body gives their names without the folder and asks
    // the user to attach them.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("What were you doing when it crashed? (optional, but it helps a lot). Sculptory 1.0, "
                             "Debian 12\nAttached: Python-1.ips, Sculptory-1.ips\n(Please attach the files the file "
                             "manager just highlighted.)"));
}

// The opposite case to the failing helper: once the helper succeeds, neither the file manager nor
// the manual steps are needed.
TEST(CrashMail, AWorkingMailHelperGetsTheDraftWithEveryReportAttached)
{
    TempDir dir;
    const QString log = dir.filePath(QStringLiteral("arguments.txt"));
    // The script writes each argument on a line of its own for the test to read back. QString::arg
    // fills in only the numbered mark, so the %s meant for printf stays as it is.
    const QString helper = dir.writeFile(QStringLiteral("xdg-email"),
                                         QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                                             .arg(log)
                                             .toUtf8());
    QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    RecordingReveal reveal;
    CrashMail mail(reveal, [](const QUrl&) { return true; }, helper);
    // These files do not exist. The paths are only handed on to the helper, which would have to
    // open them itself.
    const QList<CrashFinding> findings{{QStringLiteral("/r/Sculptory-1.ips"), "Sculptory", {}},
                                       {QStringLiteral("/r/Python-2.ips"), "Engine (Python)", {}}};
    QSignalSpy composed(&mail, &CrashMail::composed);
    mail.compose(findings, QStringLiteral("1.0"), QStringLiteral("Debian 12"), QStringLiteral("help@example"));
    ASSERT_TRUE(composed.wait(5000));
    EXPECT_TRUE(composed.first().first().toBool());
    EXPECT_TRUE(reveal.revealed.isEmpty());
    const QStringList arguments = QString::fromUtf8(sculptory::testing::readFile(log)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(arguments.mid(0, 3), (QStringList{"--utf8", "--subject", "Sculptory 1.0 crash report"}));
    // An argument with line breaks takes up several entries in the list, so the fixed parts are
    // compared from both ends. The address comes last, after one --attach for each report.
    EXPECT_EQ(arguments.mid(arguments.size() - 5),
              (QStringList{"--attach", "/r/Sculptory-1.ips", "--attach", "/r/Python-2.ips", "help@example"}));
}
