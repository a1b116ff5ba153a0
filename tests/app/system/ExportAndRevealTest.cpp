/*
 * Tests how a job's logs leave the program: the name and text of a log archive, the archive
 * written to a given path, the helper that runs work in the background, the choice of the file or
 * folder that stands for the logs, and the request to the desktop to show a saved file. One
 * builder makes the jobs, and real files sit in temporary folders that each test creates for
 * itself. The last test talks to a private D-Bus and depends on its order: first no file manager
 * is on the bus, then a mocked one is started.
 */
#include "app/system/FileReveal.h"
#include "app/system/JobLogExport.h"
#include "app/system/SupportArchive.h"

#include "PrivateBus.h"
#include "SupportFixtures.h"
#include "core/GenerationJob.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace sculptory::app;
using sculptory::core::GenerationJob;
using sculptory::core::GenerationPreset;
using sculptory::core::JobStatus;
using sculptory::core::WorkspaceConfig;
using sculptory::testing::TempDir;

namespace {

// Gives a failed job with a fixed id, so tests can expect exact names and text. The folder is
// stored unchecked, which lets a test hand in an empty, missing or foreign one.
GenerationJob jobIn(const QString& folder, QString name = QStringLiteral("Chair"))
{
    GenerationJob job;
    job.id = QStringLiteral("20260314-0926-ab12");
    job.name = std::move(name);
    job.status = JobStatus::failed;
    job.preset = GenerationPreset::quality;
    job.jobFolderPath = folder;
    return job;
}

} // namespace

TEST(JobLogExport, ProposedNamesAndTheDiagnosticsText)
{
    // A slash would split the proposed name into a folder and a file, so "Chair/Table" has to come
    // out as "Chair-Table".
    EXPECT_EQ(JobLogExport::proposedFileName(jobIn({}, QStringLiteral("Chair/Table"))),
              QStringLiteral("Sculptory logs Chair-Table.zip"));
    // A name of nothing but blanks can't label an archive, so the job's id takes its place.
    EXPECT_EQ(JobLogExport::proposedFileName(jobIn({}, QStringLiteral("   "))),
              QStringLiteral("Sculptory logs 20260314-0926-ab12.zip"));

    // Unset fields are treated in two ways: a missing generator still prints "Model: unknown",
    // while a missing error message prints no line at all.
    GenerationJob job = jobIn({});
    EXPECT_EQ(JobLogExport::diagnosticsText(QStringLiteral("Summary"), job),
              QStringLiteral("Summary\n\nJob: Chair\nStatus: failed\nPreset: High Quality\nModel: unknown\n"));
    job.status = JobStatus::completed;
    job.preset = GenerationPreset::fast;
    job.generatorID = QStringLiteral("triposr");
    // The error line depends on the message and not on the status, so this completed job still
    // prints one.
    job.errorMessage = QStringLiteral("Out of memory.");
    EXPECT_EQ(JobLogExport::diagnosticsText(QStringLiteral("Summary"), job),
              QStringLiteral("Summary\n\nJob: Chair\nStatus: completed\nPreset: Fast\nModel: triposr\n"
                             "Error: Out of memory.\n"));
}

TEST(JobLogExport, TheArchiveHoldsTheJobsLogsAndReplacesAnEarlierFile)
{
    TempDir workspace;
    TempDir outside;
    TempDir saved;
    const WorkspaceConfig layout(workspace.path());
    const QString folder = workspace.makeDir(QStringLiteral("Jobs/job"));
    workspace.writeFile(QStringLiteral("Jobs/job/logs.txt"), "engine said hello");
    workspace.writeFile(QStringLiteral("Jobs/job/events.jsonl"), "{\"type\":\"stage\"}\n");
    outside.writeFile(QStringLiteral("id_ed25519"), "PRIVATE KEY");
    // config.json is a link to a file outside the workspace. The entry list below doesn't contain
    // it: following the link would put a private file into the archive.
    QFile::link(outside.filePath(QStringLiteral("id_ed25519")), workspace.filePath(QStringLiteral("Jobs/job/config.json")));

    // The target already exists and isn't a zip. The new archive has to replace these bytes, and
    // since the later writes reuse the path, a leftover entry would show up in their lists too.
    const QString zip = saved.writeFile(QStringLiteral("Sculptory logs Chair.zip"), "earlier");
    ASSERT_TRUE(JobLogExport::write(QStringLiteral("Summary"), jobIn(folder), layout, zip));
    EXPECT_TRUE(sculptory::testing::unzipTestPasses(zip));
    // The comparison covers the order as well: the job's own logs come first and the generated
    // diagnostics last.
    EXPECT_EQ(sculptory::testing::zipEntryNames(zip), (QStringList{"logs.txt", "events.jsonl", "diagnostics.txt"}));
    EXPECT_EQ(sculptory::testing::zipEntry(zip, QStringLiteral("logs.txt")), "engine said hello");

    // A job whose folder is gone (a drive unplugged) still gives an archive.
    ASSERT_TRUE(JobLogExport::write(QStringLiteral("Summary"), jobIn(workspace.filePath(QStringLiteral("Jobs/gone"))),
                                    layout, zip));
    EXPECT_EQ(sculptory::testing::zipEntryNames(zip), QStringList{"diagnostics.txt"});

    // A record can name any folder: only one inside the jobs folder is read.
    outside.writeFile(QStringLiteral("logs.txt"), "PRIVATE NOTES");
    // The jobs folder itself is the edge case. It lies in the workspace but isn't a folder inside
    // Jobs, so the logs.txt placed directly in it must stay out.
    workspace.writeFile(QStringLiteral("Jobs/logs.txt"), "not a job's");
    for (const QString& elsewhere : {outside.path(), workspace.filePath(QStringLiteral("Jobs"))}) {
        ASSERT_TRUE(JobLogExport::write(QStringLiteral("Summary"), jobIn(elsewhere), layout, zip));
        EXPECT_EQ(sculptory::testing::zipEntryNames(zip), QStringList{"diagnostics.txt"}) << elsewhere.toStdString();
    }
    // Without a layout there is no jobs folder to compare with, so even the folder that gave two
    // logs above is left unread.
    ASSERT_TRUE(JobLogExport::write(QStringLiteral("Summary"), jobIn(folder), std::nullopt, zip));
    EXPECT_EQ(sculptory::testing::zipEntryNames(zip), QStringList{"diagnostics.txt"}) << "no workspace, no job folder";
}

TEST(JobLogExport, AFailedWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    TempDir workspace;
    TempDir saved;
    const QString folder = workspace.makeDir(QStringLiteral("Jobs/job"));
    // The data must not compress: 256 KiB of plain text could shrink below the 32 KiB limit, and
    // the write would then succeed.
    workspace.writeFile(QStringLiteral("Jobs/job/logs.txt"), sculptory::testing::incompressible(256 * 1024));
    const QString zip = saved.writeFile(QStringLiteral("logs.zip"), "earlier");
    {
        sculptory::testing::FileSizeLimit diskFillsUp(32 * 1024);
        const auto status =
            JobLogExport::write(QStringLiteral("Summary"), jobIn(folder), WorkspaceConfig(workspace.path()), zip);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().title(), QStringLiteral("Couldn't write the log file"));
        EXPECT_EQ(status.error().suggestedFix(), QStringLiteral("Pick another location with free space and try again."));
    }
    EXPECT_EQ(sculptory::testing::readFile(zip), "earlier");
    // Hidden files are listed as well, because a temporary file may have a name that starts with a
    // dot, and a plain listing would miss it.
    EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"logs.zip"});
}

TEST(SupportArchive, BackgroundWorkReportsOnTheGuiThreadUnlessTheReceiverIsGone)
{
    QObject receiver;
    // Optional, so that "not reported yet" differs from "reported a failure": the wait ends on
    // either, and the check after it tells them apart.
    std::optional<bool> outcome;
    SupportArchive::runInBackground(&receiver, [] { return sculptory::core::Status(sculptory::core::Done{}); },
                                    [&](sculptory::core::Status status) { outcome = status.ok(); });
    ASSERT_TRUE(sculptory::testing::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);

    bool called = false;
    auto* gone = new QObject;
    SupportArchive::runInBackground(
        gone,
        [] {
            // The sleep keeps the work running while the receiver is deleted. The test then runs
            // the event loop for 300 ms, about 200 ms longer than the work takes, so a late report
            // would have time to arrive.
            QThread::msleep(100);
            return sculptory::core::Status(sculptory::core::Done{});
        },
        [&](sculptory::core::Status) { called = true; });
    delete gone;
    QTest::qWait(300);
    EXPECT_FALSE(called);
}

TEST(LogsLocation, FirstRuleThatHolds)
{
    TempDir dir;
    const QString workspace = dir.makeDir(QStringLiteral("ws"));
    const QString job = dir.makeDir(QStringLiteral("ws/Jobs/a"));
    // Only a path, never created. It is still the expected answer when no other rule holds, so the
    // last rule can't depend on the folder's existence.
    const QString appData = dir.filePath(QStringLiteral("share/Sculptory"));
    using Kind = LogsLocation::Kind;

    // The job's folder fills up step by step: with no files it is opened, with config.json that
    // file is revealed, and logs.txt then wins over both config.json and events.jsonl.
    EXPECT_EQ(logsLocation(true, job, workspace, appData), (LogsLocation{Kind::openFolder, job}));
    dir.writeFile(QStringLiteral("ws/Jobs/a/config.json"), "{}");
    EXPECT_EQ(logsLocation(true, job, workspace, appData), (LogsLocation{Kind::revealFile, job + "/config.json"}));
    dir.writeFile(QStringLiteral("ws/Jobs/a/events.jsonl"), "");
    dir.writeFile(QStringLiteral("ws/Jobs/a/logs.txt"), "");
    EXPECT_EQ(logsLocation(true, job, workspace, appData), (LogsLocation{Kind::revealFile, job + "/logs.txt"}));

    const QString missingJob = dir.filePath(QStringLiteral("ws/Jobs/gone"));
    // The workspace has no Logs folder yet, so a missing job folder leads to appData. Once ws/Logs
    // is made, the same call gives that folder instead.
    EXPECT_EQ(logsLocation(true, missingJob, workspace, appData), (LogsLocation{Kind::openFolder, appData}));
    const QString logs = dir.makeDir(QStringLiteral("ws/Logs"));
    EXPECT_EQ(logsLocation(true, missingJob, workspace, appData), (LogsLocation{Kind::openFolder, logs}));
    // With false as the first argument, appData wins although the job's folder and ws/Logs both
    // exist.
    EXPECT_EQ(logsLocation(false, job, workspace, appData), (LogsLocation{Kind::openFolder, appData}));
    EXPECT_EQ(logsLocation(true, std::nullopt, std::nullopt, appData), (LogsLocation{Kind::openFolder, appData}));

    // Empty paths from a record or a setting never stand for the working folder, even one
    // that holds a logs.txt and a Logs folder.
    const QString home = dir.makeDir(QStringLiteral("home/Logs"));
    dir.writeFile(QStringLiteral("home/logs.txt"), "the user's");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(home).path()));
    EXPECT_EQ(logsLocation(true, QString(), QString(), appData), (LogsLocation{Kind::openFolder, appData}));
    // The working folder belongs to the whole process, so it is put back before dir is destroyed.
    QDir::setCurrent(previous);
}

TEST(DesktopFileReveal, AsksTheFileManagerToShowTheFileAndFallsBackToItsFolder)
{
    if (!sculptory::testing::dbusMockAvailable())
        GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup installs it)";
    sculptory::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    TempDir dir;
    // The blanks and the "#" are deliberate test input: in a URL an unescaped "#" starts the
    // fragment and would cut the path short. The request must carry them as %20 and %23.
    const QString file = dir.writeFile(QStringLiteral("saved logs/Sculptory logs Chair #1.zip"), "zip");

    QList<QUrl> opened;
    // The lambda stands in for the desktop's URL opener, so the fallback is recorded and no window
    // opens.
    DesktopFileReveal reveal(bus.connection(), [&](const QUrl& url) {
        opened.append(url);
        return true;
    });

    // No file manager on the bus: the folder opens instead.
    reveal.reveal({file});
    ASSERT_TRUE(sculptory::testing::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("saved logs"))));

    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    ASSERT_TRUE(bus.startMock({QStringLiteral("--session"), service, path, service}, service));
    // The mock has no ShowItems until it is added here. The signature "ass" means a list of
    // strings, the file URIs, followed by one string.
    const QDBusMessage added = bus.call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
                                        {service, QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();

    opened.clear();
    reveal.reveal({file});
    QList<QVariantList> calls;
    // The condition also stores what it polled, so calls holds the successful result once the wait
    // ends.
    ASSERT_TRUE(sculptory::testing::waitUntil([&] { return !(calls = bus.methodCalls(service, path, QStringLiteral("ShowItems"))).isEmpty(); }));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().at(0).toStringList(),
              QStringList{QStringLiteral("file://") + QString(dir.path()).replace(QLatin1Char(' '), QStringLiteral("%20"))
                          + QStringLiteral("/saved%20logs/Sculptory%20logs%20Chair%20%231.zip")});
    // An unwanted fallback could come later than the call to the mock, so it gets time to show
    // before the list is expected to be empty.
    QTest::qWait(100);
    EXPECT_TRUE(opened.isEmpty());

    // The list is checked with no wait, so openFolder has to reach the opener before it returns,
    // even with a file manager on the bus.
    reveal.openFolder(dir.path());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}
