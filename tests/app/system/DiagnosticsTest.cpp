/*
 * Checks the diagnostics a user sends to support, from the single facts up to the finished
 * archive. Facts about the machine and the application become a short summary, the summary heads
 * diagnostics.txt, and that text is packed with files from recent jobs and the workspace's logs.
 * Most of the archive tests are about what must stay out: they plant a known text behind links,
 * odd paths and missing folders, then look at the entries. The rest cover the limit on jobs and
 * the replacement of an earlier report, which must survive a failed write.
 */
#include "app/system/Diagnostics.h"
#include "app/system/ContainedFiles.h"
#include "app/system/DiagnosticsReport.h"
#include "app/system/SystemInfo.h"

#include "SupportFixtures.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace sculptory::app;
using sculptory::testing::TempDir;

// The text is built from the content of an os-release file and a kernel version, both passed in,
// so the result does not depend on the machine running the test.
TEST(SystemInfo, OperatingSystemTextNamesTheDistributionAndTheKernel)
{
    struct Case {
        const char* name;
        QByteArray osRelease;
        QString expected;
    };
    // The cases go down the order of preference: PRETTY_NAME wins even when NAME is present, then
    // NAME with VERSION, then plain "Linux". Values may be in double quotes, single quotes or bare
    // with backslash escapes.
    const Case cases[] = {
        {"pretty name", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"},
        {"unquoted with an escape", "PRETTY_NAME=Arch\\ Linux\n", "Arch Linux, kernel 6.1.0-18-amd64"},
        {"name and version", "NAME='Fedora Linux'\nVERSION=\"39\"\n", "Fedora Linux 39, kernel 6.1.0-18-amd64"},
        {"nothing readable", "", "Linux, kernel 6.1.0-18-amd64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemInfo::osVersionText(c.osRelease, QStringLiteral("6.1.0-18-amd64")), c.expected);
    }
    // Without arguments the text describes the running machine, so only the part that is the same
    // everywhere can be checked.
    EXPECT_TRUE(SystemInfo::osVersionText().contains(QStringLiteral(", kernel ")));
}

TEST(SystemInfo, ChipNameIsTheProcessorsModelName)
{
    // There is one block per processor, and the first model name is taken. The different second
    // one would show up if a later line replaced it.
    EXPECT_EQ(SystemInfo::chipName("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
                                   "i7-8565U CPU @ 1.80GHz\nmodel name\t: other\n"),
              QStringLiteral("Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz"));
    // Some processor lists carry no model name. The Hardware line is used then, and a fixed text
    // when that is missing too, so the summary line is never left blank.
    EXPECT_EQ(SystemInfo::chipName("processor\t: 0\nBogoMIPS\t: 108.00\nHardware\t: BCM2835\n"), QStringLiteral("BCM2835"));
    EXPECT_EQ(SystemInfo::chipName("processor\t: 0\n"), QStringLiteral("Unknown processor"));
    EXPECT_FALSE(SystemInfo::chipName().isEmpty());
}

TEST(Diagnostics, SummaryIsEightLinesWithFallbacks)
{
    const MachineFacts machine{QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0"),
                               QStringLiteral("AMD Ryzen 7 7840U"), 16};
    // Version, build, model and the rest keep their defaults here, so the first comparison shows
    // what each line says when nothing is known.
    ApplicationFacts application;
    application.backendName = QStringLiteral("TRELLIS");
    application.backendHealthMessage = QStringLiteral("Ready");
    EXPECT_EQ(Diagnostics::summary(application, machine),
              QStringLiteral("Sculptory dev (0)\n"
                             "Debian GNU/Linux 12 (bookworm), kernel 6.1.0\n"
                             "AMD Ryzen 7 7840U \u00B7 16 GB\n"
                             "Backend: TRELLIS \u00B7 Ready\n"
                             "Model in use: none\n"
                             "Installed: none\n"
                             "Workspace: not mounted\n"
                             "Photo Scan supported: no"));

    // Now the same object is filled in. The line count must stay at eight, since the checks below
    // pick lines by position.
    application.version = QStringLiteral("1.4.2");
    application.build = QStringLiteral("142");
    application.modelInUse = QStringLiteral("TripoSR");
    application.installed = {QStringLiteral("TripoSR"), QStringLiteral("SF3D")};
    application.workspaceMounted = true;
    application.photoScanSupported = true;
    const QStringList lines = Diagnostics::summary(application, machine).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Sculptory 1.4.2 (142)"));
    EXPECT_EQ(lines[4], QStringLiteral("Model in use: TripoSR"));
    EXPECT_EQ(lines[5], QStringLiteral("Installed: TripoSR, SF3D"));
    EXPECT_EQ(lines[6], QStringLiteral("Workspace: mounted"));
    EXPECT_EQ(lines[7], QStringLiteral("Photo Scan supported: yes"));
}

TEST(DiagnosticsReport, TextsAndNames)
{
    EXPECT_EQ(DiagnosticsReport::diagnosticsText(QStringLiteral("S"), {}),
              QStringLiteral("S\n\nEngines installed:\n  none\n"));
    EXPECT_EQ(DiagnosticsReport::diagnosticsText(QStringLiteral("S"), {QStringLiteral("TripoSR: pack triposr-1.2")}),
              QStringLiteral("S\n\nEngines installed:\n  TripoSR: pack triposr-1.2\n"));
    // The slash would start another folder level inside the archive, so it becomes a hyphen, and
    // the space at the end is trimmed. A title of nothing but white space becomes "untitled".
    EXPECT_EQ(DiagnosticsReport::jobFolderName(1, QStringLiteral("a/b ")), QStringLiteral("job 1 a-b"));
    EXPECT_EQ(DiagnosticsReport::jobFolderName(2, QStringLiteral(" \t ")), QStringLiteral("job 2 untitled"));
    // Hour, minute and second of one digit are padded, so 9:05:07 gives 09-05-07 and the names
    // sort by time.
    EXPECT_EQ(DiagnosticsReport::proposedFileName(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7))),
              QStringLiteral("Sculptory diagnostics 2026-03-04 09-05-07.zip"));
}

namespace {

// A workspace with jobs and a "Logs" folder, some of whose links lead elsewhere.
class DiagnosticsArchive : public ::testing::Test {
protected:
    // Builds the folders anew for each test. Next to files that belong in the report it places a
    // job file of an unwanted kind, an empty job, a hidden file, and links that lead out, stay
    // inside or run in a circle.
    void SetUp() override
    {
        outside.writeFile(QStringLiteral("secret.txt"), kSecret);
        outside.writeFile(QStringLiteral("secrets/key"), kSecret);

        workspace.writeFile(QStringLiteral("Jobs/a/config.json"), "{\"a\":1}");
        workspace.writeFile(QStringLiteral("Jobs/a/logs.txt"), "log a");
        workspace.writeFile(QStringLiteral("Jobs/a/model.glb"), "not for support");
        workspace.writeFile(QStringLiteral("Jobs/b/logs.txt"), "log b");
        // This link has the name of a wanted job file, so the name alone would let it in. Only
        // following it shows that its target is outside the workspace.
        QFile::link(outside.filePath(QStringLiteral("secret.txt")), workspace.filePath(QStringLiteral("Jobs/b/config.json")));
        workspace.makeDir(QStringLiteral("Jobs/c"));

        workspace.writeFile(QStringLiteral("Logs/app.log"), "app log");
        workspace.writeFile(QStringLiteral("Logs/.DS_Store"), "hidden");
        workspace.writeFile(QStringLiteral("Logs/old/engine.log"), "engine log");
        QFile::link(outside.filePath(QStringLiteral("secret.txt")), workspace.filePath(QStringLiteral("Logs/escape.log")));
        // A link to a whole folder needs its own case, since a walk that descends through it would
        // meet ordinary files that are not links themselves.
        QFile::link(outside.filePath(QStringLiteral("secrets")), workspace.filePath(QStringLiteral("Logs/escape-folder")));
        QFile::link(workspace.filePath(QStringLiteral("Logs/app.log")), workspace.filePath(QStringLiteral("Logs/latest.log")));
        // Points back to the folder that contains it, so a walk that followed it without keeping
        // track would never end or would list the same logs again.
        QFile::link(workspace.filePath(QStringLiteral("Logs")), workspace.filePath(QStringLiteral("Logs/old/loop")));
    }

    // Describes the report as the application would, with the newest job first. The position in
    // this list becomes the job's number in the archive, and the last two jobs have no files to
    // give.
    DiagnosticsReport::Contents contents() const
    {
        return {QStringLiteral("Summary"),
                {QStringLiteral("TripoSR: pack triposr-1.2")},
                {{QStringLiteral("Newest/one"), workspace.filePath(QStringLiteral("Jobs/a"))},
                 {QStringLiteral("second"), workspace.filePath(QStringLiteral("Jobs/b"))},
                 {QStringLiteral("empty"), workspace.filePath(QStringLiteral("Jobs/c"))},
                 {QStringLiteral("gone"), workspace.filePath(QStringLiteral("Jobs/missing"))}},
                workspace.filePath(QStringLiteral("Logs")),
                sculptory::core::WorkspaceConfig(workspace.path())};
    }

    // Planted wherever the report must not read, so finding it in an entry proves that a boundary
    // was crossed.
    static inline const QByteArray kSecret = "TOP SECRET 7f3a";
    TempDir workspace;
    TempDir outside;
    // Kept apart from the workspace, so that a test can list this folder and see exactly what
    // writing a report leaves behind.
    TempDir destination;
};

} // namespace

TEST_F(DiagnosticsArchive, TheArchivePassesUnzipAndHoldsOnlyWhatBelongs)
{
    const QString zip = destination.filePath(QStringLiteral("Sculptory diagnostics.zip"));
    ASSERT_TRUE(DiagnosticsReport::write(contents(), zip));
    EXPECT_TRUE(sculptory::testing::unzipTestPasses(zip));

    // Sorted because the test is about which entries exist, not about their order in the archive.
    QStringList names = sculptory::testing::zipEntryNames(zip);
    names.sort();
    // The complete list is compared, so anything extra fails as well. Missing from it are the
    // model file, the hidden file, both links that lead out, the loop, and the two jobs without
    // files.
    EXPECT_EQ(names, (QStringList{
                         "Sculptory diagnostics/diagnostics.txt",
                         "Sculptory diagnostics/job 1 Newest-one/config.json",
                         "Sculptory diagnostics/job 1 Newest-one/logs.txt",
                         "Sculptory diagnostics/job 2 second/logs.txt", // its config.json leads out
                         "Sculptory diagnostics/workspace logs/app.log",
                         "Sculptory diagnostics/workspace logs/latest.log", // a link that stays inside
                         "Sculptory diagnostics/workspace logs/old/engine.log",
                     }));
    EXPECT_EQ(sculptory::testing::zipEntry(zip, QStringLiteral("Sculptory diagnostics/diagnostics.txt")),
              "Summary\n\nEngines installed:\n  TripoSR: pack triposr-1.2\n");
    // The archive holds the content of the linked file and not the link, which would point nowhere
    // on another computer.
    EXPECT_EQ(sculptory::testing::zipEntry(zip, QStringLiteral("Sculptory diagnostics/workspace logs/latest.log")),
              "app log");
}

// Job folders come from records, which can name any folder: only those strictly inside the
// jobs folder are read, as only those are deleted.
TEST_F(DiagnosticsArchive, OnlyFoldersInsideTheJobsFolderAreReadAsJobs)
{
    // These files have the names that are looked for in a job folder, so each wrong folder below
    // would deliver something if it were read.
    outside.writeFile(QStringLiteral("config.json"), kSecret);
    outside.writeFile(QStringLiteral("logs.txt"), kSecret);
    workspace.writeFile(QStringLiteral("Jobs/config.json"), kSecret);
    workspace.writeFile(QStringLiteral("Models/logs.txt"), kSecret);
    QFile::link(outside.path(), workspace.filePath(QStringLiteral("Jobs/linked")));
    DiagnosticsReport::Contents contents = this->contents();
    // With the logs left out, everything besides diagnostics.txt must come from a job.
    contents.workspaceLogs.reset();
    // The fourth path begins with the jobs folder but leaves it through "..", so comparing the
    // start of the text is not enough. The jobs folder itself is refused too, as a job must lie
    // strictly inside it.
    contents.jobs = {{QStringLiteral("outside"), outside.path()},
                     {QStringLiteral("the jobs folder"), workspace.filePath(QStringLiteral("Jobs"))},
                     {QStringLiteral("beside it"), workspace.filePath(QStringLiteral("Models"))},
                     {QStringLiteral("through it"), workspace.filePath(QStringLiteral("Jobs/../Models"))},
                     {QStringLiteral("a job"), workspace.filePath(QStringLiteral("Jobs/a"))}};
    QStringList names;
    for (const auto& entry : DiagnosticsReport::entries(contents)) {
        names << entry.path;
        EXPECT_NE(entry.data, kSecret) << entry.path.toStdString();
    }
    // The remaining job keeps the number 5. Refused jobs still use up their place, so the numbers
    // match the positions in the list.
    EXPECT_EQ(names, (QStringList{"Sculptory diagnostics/diagnostics.txt", "Sculptory diagnostics/job 5 a job/config.json",
                                  "Sculptory diagnostics/job 5 a job/logs.txt"}));

    // Without a workspace there is no jobs folder to compare with, so even the valid job is
    // refused and only the text is left.
    contents.workspace.reset();
    EXPECT_EQ(DiagnosticsReport::entries(contents).size(), 1) << "no workspace, no job folder";
}

TEST_F(DiagnosticsArchive, NoWorkspaceGivesNoJobsAndNoLogsFolder)
{
    DiagnosticsReport::Contents bare = contents();
    bare.jobs.clear();
    bare.workspaceLogs.reset();
    const QString zip = destination.filePath(QStringLiteral("r.zip"));
    ASSERT_TRUE(DiagnosticsReport::write(bare, zip));
    EXPECT_EQ(sculptory::testing::zipEntryNames(zip), QStringList{"Sculptory diagnostics/diagnostics.txt"});

    TempDir emptyLogs;
    // A logs folder that exists but holds only a hidden file must give the same archive as no logs
    // folder. Writing to the same path again also replaces the first archive.
    bare.workspaceLogs = emptyLogs.path();
    emptyLogs.writeFile(QStringLiteral(".hidden"), "x");
    ASSERT_TRUE(DiagnosticsReport::write(bare, zip));
    EXPECT_EQ(sculptory::testing::zipEntryNames(zip), QStringList{"Sculptory diagnostics/diagnostics.txt"});
}

// The workspace drive is not connected, its path is empty, or Logs is a dangling link: the
// report takes no logs, and never the working folder (the home, when a launcher starts us).
TEST_F(DiagnosticsArchive, ALogsFolderThatIsNotThereTakesInNothingOfTheWorkingFolder)
{
    TempDir home;
    home.writeFile(QStringLiteral("Documents/private-notes.txt"), kSecret);
    home.writeFile(QStringLiteral("app.log"), kSecret);
    TempDir unplugged;
    // The link's target was never created, so the link itself is there while the folder behind it
    // is not.
    ASSERT_TRUE(QFile::link(unplugged.filePath(QStringLiteral("gone")), unplugged.filePath(QStringLiteral("dangling"))));

    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder is deleted. Qt reads an empty path as this folder, which is the mistake
    // this test would catch.
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    DiagnosticsReport::Contents contents = this->contents();
    // A job without a path is the same trap on the side of the jobs.
    contents.jobs = {{QStringLiteral("unnamed"), QString()}};
    const QString zip = destination.filePath(QStringLiteral("r.zip"));
    // The last path does exist when it is resolved against the working folder, where it leads to
    // the private notes. It must be refused because it is relative.
    for (const QString& logs : {QString(), unplugged.filePath(QStringLiteral("Logs")),
                                unplugged.filePath(QStringLiteral("dangling")), QStringLiteral("Documents")}) {
        contents.workspaceLogs = logs;
        ASSERT_TRUE(DiagnosticsReport::write(contents, zip));
        EXPECT_EQ(sculptory::testing::zipEntryNames(zip), QStringList{"Sculptory diagnostics/diagnostics.txt"})
            << logs.toStdString();
        // Asks the lower layer directly as well, so the protection does not rest on checks in the
        // report alone. The file app.log exists in the working folder and would be found there.
        EXPECT_TRUE(ContainedFiles::collect(logs, logs, false).isEmpty()) << logs.toStdString();
        EXPECT_EQ(ContainedFiles::readInside(logs, QStringLiteral("app.log")), std::nullopt) << logs.toStdString();
    }
    QDir::setCurrent(previous);
}

TEST_F(DiagnosticsArchive, OnlyFiveNewestJobsGoIn)
{
    DiagnosticsReport::Contents many = contents();
    many.jobs.clear();
    // All seven entries use the same folder, which is allowed, since the number and title keep
    // their names apart.
    for (int index = 1; index <= 7; ++index)
        many.jobs.append({QStringLiteral("j%1").arg(index), workspace.filePath(QStringLiteral("Jobs/a"))});
    const auto entries = DiagnosticsReport::entries(many);
    // Each job gives two files in one folder, so a set is used to count folders and not entries.
    QSet<QString> folders;
    for (const auto& entry : entries) {
        const QStringList parts = entry.path.split(QLatin1Char('/'));
        // A job's file has three parts: the top folder, the job folder and the file name. The
        // diagnostics text has only two, and log entries have another second part.
        if (parts.size() == 3 && parts[1].startsWith(QStringLiteral("job ")))
            folders.insert(parts[1]);
    }
    EXPECT_EQ(folders, (QSet<QString>{"job 1 j1", "job 2 j2", "job 3 j3", "job 4 j4", "job 5 j5"}));
}

TEST_F(DiagnosticsArchive, ReplacingAnEarlierReportHappensOnlyOnceTheNewOneIsComplete)
{
    const QString zip = destination.filePath(QStringLiteral("report.zip"));
    destination.writeFile(QStringLiteral("report.zip"), "earlier report");
    // Random-like data cannot be packed below the limit set next, so 256 KiB are sure to exceed 64
    // KiB. This also depends on events.jsonl being one of the files taken from a job.
    workspace.writeFile(QStringLiteral("Jobs/a/events.jsonl"), sculptory::testing::incompressible(256 * 1024));

    {
        // The limit holds only inside this block, so the write after it can succeed.
        sculptory::testing::FileSizeLimit diskFillsUp(64 * 1024);
        const auto status = DiagnosticsReport::write(contents(), zip);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().title(), QStringLiteral("Couldn't write the report"));
        EXPECT_EQ(status.error().explanation(), QStringLiteral("The archive could not be created."));
    }
    EXPECT_EQ(sculptory::testing::readFile(zip), "earlier report");
    // Hidden files are included in the list, so a partly written archive left beside the old
    // report would be noticed.
    EXPECT_EQ(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.zip"});

    // The same contents and the same path work once there is room, so the failed attempt left
    // nothing that blocks the next.
    ASSERT_TRUE(DiagnosticsReport::write(contents(), zip));
    EXPECT_TRUE(sculptory::testing::unzipTestPasses(zip));
}
