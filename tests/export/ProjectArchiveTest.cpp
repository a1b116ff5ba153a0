// Project archives: what goes in, what `unzip -t` and our own import read back, and the
// hostile archives (made here with Python's zipfile) that import refuses without leaving
// anything behind.

#include "export/ProjectArchive.h"

#include "ExternalTools.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

namespace sculptory::exporting {
namespace {

using testing::TempDir;

core::GenerationJob makeJob(const TempDir& dir, const QString& name = QStringLiteral("Vase"))
{
    const QString folder = dir.makeDir(QStringLiteral("jobs/job-1"));
    core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.name = name;
    job.createdAt = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::UTC);
    job.preset = core::GenerationPreset::quality;
    job.seed = 42;
    job.status = core::JobStatus::failed;
    job.errorMessage = QStringLiteral("old failure");
    job.backendID = QStringLiteral("trellis");
    job.jobFolderPath = folder;
    job.glbPath = dir.writeFile(QStringLiteral("jobs/job-1/output.glb"), QByteArray(300000, 'g'));
    job.usdzPath = dir.writeFile(QStringLiteral("jobs/job-1/output.usdz"), "usdz bytes");
    job.inputImagePath = dir.writeFile(QStringLiteral("jobs/job-1/input.png"), "png");
    job.previewImagePath = dir.writeFile(QStringLiteral("jobs/job-1/preview.png"), "preview");
    job.meshStats = core::MeshStats{1234, 2048, 300000};
    for (const char* skipped : {"events.jsonl", "logs.txt", ".DS_Store", "._output.glb", "preview_orbit4_00.png", "preview_turn_1.png"})
        dir.writeFile(QStringLiteral("jobs/job-1/") + QString::fromLatin1(skipped), "skip me");
    dir.writeFile(QStringLiteral("jobs/job-1/optimized/v1/model.usdz"), "version");
    return job;
}

QStringList zipNames(const QString& path)
{
    const auto run = testing::runPython(QStringLiteral("import sys, zipfile\nprint('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))"), {path});
    return run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs a Python snippet that makes `archive.zip` in `folder` with zipfile as `z`.
QString makeZip(const TempDir& dir, const QString& body)
{
    const QString path = dir.filePath(QStringLiteral("hostile.sculptory"));
    const QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n") + body + QStringLiteral("\nz.close()\n");
    const auto run = testing::runPython(script, {path});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return path;
}

const char* kManifest = R"(z.writestr('project.json', '{"appVersion":"1","formatVersion":1,"job":{"id":"x","name":"Vase","createdAt":"2025-03-07T14:05:09Z","preset":"fast","seed":1,"status":"completed","backendID":"b","jobFolderPath":"","glbPath":"output.glb"}}')
z.writestr('output.glb', 'glb'))";

class ProjectArchiveImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTemp); }

    // Nothing left in the temporary folder or the jobs folder.
    void expectNothingLeft(const QString& jobsRoot)
    {
        EXPECT_TRUE(unpackFolders().isEmpty());
        EXPECT_TRUE(QDir(jobsRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    QStringList unpackFolders() const
    {
        return QDir(m_temp.path()).entryList({QStringLiteral("sculptory-import-*")}, QDir::AllEntries | QDir::Hidden);
    }

    TempDir m_temp;
    QByteArray m_oldTemp;
};

TEST_F(ProjectArchiveImport, RoundTripGivesIdenticalFilesAndANewCompletedJob)
{
    TempDir dir;
    const core::GenerationJob job = makeJob(dir);
    const QString archive = dir.filePath(QStringLiteral("Vase.sculptory"));
    const auto exported = ProjectArchive::exportProject(job, archive);
    ASSERT_TRUE(exported.ok()) << exported.error().explanation().toStdString();

    const auto test = testing::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_EQ(zipNames(archive), (QStringList{QStringLiteral("input.png"), QStringLiteral("output.glb"), QStringLiteral("output.usdz"),
                                              QStringLiteral("preview.png"), QStringLiteral("project.json")}));

    // The manifest: sorted keys, bare file names, no folder.
    const auto listing = testing::runPython(QStringLiteral("import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('project.json').decode())"), {archive});
    const auto manifest = nlohmann::json::parse(listing.output.toStdString());
    EXPECT_EQ(manifest["formatVersion"], 1);
    EXPECT_EQ(manifest["job"]["glbPath"], "output.glb");
    EXPECT_EQ(manifest["job"]["jobFolderPath"], "");
    EXPECT_EQ(manifest.begin().key(), "appVersion");

    const QString jobsRoot = dir.makeDir(QStringLiteral("workspace/jobs"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto first = ProjectArchive::importProject(archive, jobsRoot, now);
    ASSERT_TRUE(first.ok()) << first.error().explanation().toStdString();
    const auto second = ProjectArchive::importProject(archive, jobsRoot, now);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first->id, second->id);
    EXPECT_TRUE(first->id.startsWith(QStringLiteral("imported-")));
    EXPECT_EQ(first->name, QStringLiteral("Vase"));
    EXPECT_EQ(first->status, core::JobStatus::completed);
    EXPECT_FALSE(first->errorMessage);
    EXPECT_EQ(first->createdAt, now);
    EXPECT_EQ(first->meshStats, job.meshStats);
    for (const auto& [original, imported] : {std::pair{job.glbPath, first->glbPath}, {job.usdzPath, first->usdzPath},
                                             {job.inputImagePath, first->inputImagePath}, {job.previewImagePath, first->previewImagePath}}) {
        ASSERT_TRUE(imported);
        EXPECT_EQ(QFileInfo(*imported).path(), first->jobFolderPath);
        EXPECT_EQ(testing::readFile(*imported), testing::readFile(*original));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(first->jobFolderPath).filePath(QStringLiteral("project.json"))));
    EXPECT_TRUE(unpackFolders().isEmpty());

    // Exporting again replaces the archive; no temporary file stays beside it.
    ASSERT_TRUE(ProjectArchive::exportProject(job, archive).ok());
    EXPECT_EQ(zipNames(archive).size(), 5);
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).contains(QStringLiteral(".part")));
}

TEST_F(ProjectArchiveImport, HostileArchivesAreRefusedAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        const char* body;
        const char* reason; // each refusal says why
    };
    const Case cases[] = {
        {"zip slip", "z.writestr('../escaped.txt', 'x')",
         "a file would land outside the project (\u201C../escaped.txt\u201D)"},
        {"deep zip slip", "z.writestr('sub/../../escaped.txt', 'x')",
         "a file would land outside the project (\u201Csub/../../escaped.txt\u201D)"},
        {"absolute path", "z.writestr('/tmp/sculptory-absolute.txt', 'x')",
         "a file would land outside the project (\u201C/tmp/sculptory-absolute.txt\u201D)"},
        {"symlink to a file outside",
         "i = zipfile.ZipInfo('output.glb'); i.create_system = 3; i.external_attr = (0o120777 << 16); z.writestr(i, '/etc/passwd')",
         "\u201Coutput.glb\u201D is a link"},
        {"device", "i = zipfile.ZipInfo('dev'); i.create_system = 3; i.external_attr = (0o020644 << 16); z.writestr(i, '')",
         "\u201Cdev\u201D is a device, a pipe or a socket, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString archive = makeZip(dir, QString::fromLatin1(kManifest) + QLatin1Char('\n') + QString::fromLatin1(c.body));
        const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
        const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
        ASSERT_FALSE(imported.ok());
        EXPECT_EQ(imported.error().explanation(), ProjectArchive::unsafeText(QString::fromUtf8(c.reason)));
        expectNothingLeft(jobsRoot);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped.txt"))));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/sculptory-absolute.txt")));
    }
}

TEST_F(ProjectArchiveImport, AnEntryDeclaringFourGigabytesIsRefused)
{
    TempDir dir;
    // A stored entry whose local and central headers declare 0xFFFFFFFE bytes.
    const QString archive = makeZip(dir, QString::fromLatin1(kManifest) + QStringLiteral(R"(
z.writestr(zipfile.ZipInfo('huge.bin'), 'abc')
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
name = b'huge.bin'
local = data.find(b'PK\x03\x04' + bytes(22) [:0])
pos = 0
while True:
    pos = data.find(b'PK\x03\x04', pos)
    if pos < 0: break
    if data[pos + 30:pos + 30 + len(name)] == name:
        data[pos + 22:pos + 26] = (0xFFFFFFFE).to_bytes(4, 'little')
    pos += 4
pos = 0
while True:
    pos = data.find(b'PK\x01\x02', pos)
    if pos < 0: break
    if data[pos + 46:pos + 46 + len(name)] == name:
        data[pos + 24:pos + 28] = (0xFFFFFFFE).to_bytes(4, 'little')
    pos += 4
open(sys.argv[1], 'wb').write(data)
z = zipfile.ZipFile(sys.argv[1] + '.unused', 'w'))"));
    const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
    const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().explanation(),
              ProjectArchive::unsafeText(QStringLiteral("an entry claims 4.29 GB (\u201Chuge.bin\u201D), more than the 2.15 GB a project file may hold")));
    expectNothingLeft(jobsRoot);
}

// A small file of zeros packed a thousand to one stands for the 6 MB archive that claimed
// three entries of 1.9 GB: refused from its headers before a byte is unpacked. An entry that
// unpacks to more than it declares is cut off when it passes its declared size, and says so.
TEST_F(ProjectArchiveImport, CompressionBombsAreRefusedBeforeUnpacking)
{
    TempDir dir;
    const QString bomb = makeZip(dir, QString::fromLatin1(kManifest) + QStringLiteral(R"(
z.writestr(zipfile.ZipInfo('zeros.bin'), bytes(8 << 20), compress_type=zipfile.ZIP_DEFLATED))"));
    const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
    const auto imported = ProjectArchive::importProject(bomb, jobsRoot, QDateTime::currentDateTime());
    ASSERT_FALSE(imported.ok());
    const QString why = imported.error().explanation();
    EXPECT_TRUE(why.startsWith(ProjectArchive::unsafeText(QStringLiteral("an entry claims 8.4 MB (\u201Czeros.bin\u201D) in a file of ")).chopped(1)))
        << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral(", packed more than 100 to one."))) << why.toStdString();
    expectNothingLeft(jobsRoot);

    // The same zeros declaring 1000 bytes: the headers pass, the unpacking stops at byte 1000.
    const QString lying = makeZip(dir, QString::fromLatin1(kManifest) + QStringLiteral(R"(
z.writestr(zipfile.ZipInfo('zeros.bin'), bytes(8 << 20), compress_type=zipfile.ZIP_DEFLATED)
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
for signature, offset, name_at in ((b'PK', 22, 30), (b'PK', 24, 46)):
    pos = data.find(signature)
    while pos >= 0:
        if data[pos + name_at:pos + name_at + 9] == b'zeros.bin':
            data[pos + offset:pos + offset + 4] = (1000).to_bytes(4, 'little')
        pos = data.find(signature, pos + 4)
open(sys.argv[1], 'wb').write(data)
z = zipfile.ZipFile(sys.argv[1] + '.unused', 'w'))"));
    const auto cut = ProjectArchive::importProject(lying, jobsRoot, QDateTime::currentDateTime());
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().explanation(),
              ProjectArchive::unsafeText(QStringLiteral("\u201Czeros.bin\u201D holds more than the 1 KB it declares")));
    expectNothingLeft(jobsRoot);
}

TEST_F(ProjectArchiveImport, ManifestProblemsSayWhatIsWrong)
{
    struct Case {
        const char* name;
        const char* body;
        QString expected;
    };
    const Case cases[] = {
        {"no project data", "z.writestr('output.glb', 'glb')", ProjectArchive::noProjectDataText()},
        {"not json", "z.writestr('project.json', '{not json'); z.writestr('output.glb', 'glb')", ProjectArchive::damagedManifestText()},
        {"no job", "z.writestr('project.json', '{\"appVersion\":\"1\",\"formatVersion\":1}')", ProjectArchive::damagedManifestText()},
        {"newer version", "z.writestr('project.json', '{\"appVersion\":\"9\",\"formatVersion\":2,\"job\":{}}')", ProjectArchive::newerVersionText()},
        {"no model",
         "z.writestr('project.json', '{\"appVersion\":\"1\",\"formatVersion\":1,\"job\":{\"id\":\"x\",\"name\":\"V\",\"createdAt\":\"2025-03-07T14:05:09Z\",\"preset\":\"fast\",\"seed\":1,\"status\":\"completed\",\"backendID\":\"b\",\"jobFolderPath\":\"\",\"glbPath\":\"gone.glb\"}}')",
         ProjectArchive::noModelText()},
        {"path in the manifest",
         "z.writestr('project.json', '{\"appVersion\":\"1\",\"formatVersion\":1,\"job\":{\"id\":\"x\",\"name\":\"V\",\"createdAt\":\"2025-03-07T14:05:09Z\",\"preset\":\"fast\",\"seed\":1,\"status\":\"completed\",\"backendID\":\"b\",\"jobFolderPath\":\"\",\"glbPath\":\"../job-other/output.glb\"}}'); z.writestr('output.glb', 'glb')",
         ProjectArchive::noModelText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString archive = makeZip(dir, QString::fromLatin1(c.body));
        const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
        // Another job's model beside the new folder, where a path in the manifest could reach.
        dir.writeFile(QStringLiteral("jobs/job-other/output.glb"), "other job");
        const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
        ASSERT_FALSE(imported.ok());
        EXPECT_EQ(imported.error().explanation(), c.expected);
        ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("jobs/job-other"))).removeRecursively());
        expectNothingLeft(jobsRoot);
    }
    // Not a ZIP at all.
    TempDir dir;
    const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
    const auto garbage = ProjectArchive::importProject(dir.writeFile(QStringLiteral("x.sculptory"), "garbage"), jobsRoot, QDateTime::currentDateTime());
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().explanation(), ProjectArchive::readFailedText());
}

TEST_F(ProjectArchiveImport, NestedProjectFolderAndMissingFilesStillImport)
{
    TempDir dir;
    const QString archive = makeZip(dir, QStringLiteral(R"(z.writestr('Vase/project.json', '{"appVersion":"1","formatVersion":1,"job":{"id":"x","name":"Vase","createdAt":"2025-03-07T14:05:09Z","preset":"fast","seed":1,"status":"running","backendID":"b","jobFolderPath":"","glbPath":"gone.glb","usdzPath":"output.usdz"}}')
z.writestr('Vase/output.usdz', 'usdz')
z.writestr('Vase/extra/notes.txt', 'n')
z.writestr('__MACOSX/Vase/._output.usdz', 'junk'))"));
    const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
    const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
    ASSERT_TRUE(imported.ok()) << imported.error().explanation().toStdString();
    EXPECT_FALSE(imported->glbPath);
    ASSERT_TRUE(imported->usdzPath);
    EXPECT_EQ(testing::readFile(*imported->usdzPath), QByteArray("usdz"));
    EXPECT_TRUE(QFileInfo::exists(QDir(imported->jobFolderPath).filePath(QStringLiteral("extra/notes.txt"))));
    EXPECT_EQ(imported->status, core::JobStatus::completed);
}

// An entry whose bytes do not match its headers (its CRC, or a size it does not reach) is
// damaged: the import fails rather than take the damaged model in.
TEST_F(ProjectArchiveImport, DamagedEntriesFailTheImportAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        const char* body; // after the manifest; `data` holds the archive's bytes to change
    };
    const Case cases[] = {
        {"a changed byte in a stored entry", R"(z.writestr('output.glb', b'A' * 1000)
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
data[data.find(b'A' * 1000) + 500] = ord('B'))"},
        {"a changed byte in a deflated entry", R"(z.writestr('output.glb', bytes(range(256)) * 64, compress_type=zipfile.ZIP_DEFLATED)
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b"output.glb") + len("output.glb") + 100
data[at] ^= 0x01)"},
        {"a stored entry shorter than it declares", R"(z.writestr('output.glb', b'A' * 1000)
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
for offset, name_at in ((22, 30), (24, 46)):
    pos = data.find(b'PK')
    while pos >= 0:
        if data[pos + name_at:pos + name_at + 10] == b'output.glb':
            data[pos + offset:pos + offset + 4] = (2000).to_bytes(4, 'little')
        pos = data.find(b'PK', pos + 4))"},
    };
    const QString manifest = QString::fromLatin1(kManifest).section(QLatin1Char('\n'), 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString archive = makeZip(dir, manifest + QLatin1Char('\n') + QString::fromLatin1(c.body)
                                                 + QStringLiteral("\nopen(sys.argv[1], 'wb').write(data)\nz = zipfile.ZipFile(sys.argv[1] + '.unused', 'w')"));
        const QString jobsRoot = dir.makeDir(QStringLiteral("jobs"));
        const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
        ASSERT_FALSE(imported.ok()) << "a damaged model was taken in";
        EXPECT_EQ(imported.error().explanation(), ProjectArchive::readFailedText());
        expectNothingLeft(jobsRoot);
    }
}

// The unpacked files reach the job folder whole wherever the temporary folder lies: moved
// when it shares the workspace's drive (a drive with room for the project once, not twice,
// is enough), copied from another drive.
TEST_F(ProjectArchiveImport, UnpackedFilesAreMovedOnOneDriveAndCopiedAcrossDrives)
{
    TempDir dir;
    QString whyNot;
    const auto disk = testing::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("disk")), 1024 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    // A model of noise, which does not compress, larger than half the drive.
    QByteArray noise(600 * 1024, Qt::Uninitialized);
    std::uint32_t state = 2024;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    core::GenerationJob job = makeJob(dir);
    dir.writeFile(QStringLiteral("jobs/job-1/output.glb"), noise);
    const QString archive = dir.filePath(QStringLiteral("Vase.sculptory"));
    ASSERT_TRUE(ProjectArchive::exportProject(job, archive).ok());

    const QString jobsRoot = dir.makeDir(QStringLiteral("disk/jobs"));
    for (const bool oneDrive : {true, false}) {
        SCOPED_TRACE(oneDrive ? "temporary folder on the workspace's drive" : "temporary folder on another drive");
        const QString temporary = oneDrive ? dir.makeDir(QStringLiteral("disk/tmp")) : m_temp.path();
        qputenv("TMPDIR", temporary.toLocal8Bit());
        const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
        ASSERT_TRUE(imported.ok()) << imported.error().explanation().toStdString();
        ASSERT_TRUE(imported->glbPath);
        EXPECT_EQ(testing::readFile(*imported->glbPath), noise);
        ASSERT_TRUE(imported->previewImagePath);
        EXPECT_EQ(testing::readFile(*imported->previewImagePath), QByteArray("preview"));
        EXPECT_TRUE(QDir(temporary).entryList({QStringLiteral("sculptory-import-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        ASSERT_TRUE(QDir(imported->jobFolderPath).removeRecursively());
    }
}

TEST_F(ProjectArchiveImport, AWorkspaceThatRunsOutOfRoomNamesTheFullDiskAndKeepsNothing)
{
    TempDir dir;
    QString whyNot;
    const auto disk = testing::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("full")), 256 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    // The model is larger than the whole workspace drive: its copy stops part way.
    const QString manifest = QString::fromLatin1(kManifest).section(QLatin1Char('\n'), 0, 0);
    const QString archive = makeZip(dir, manifest + QStringLiteral("\nz.writestr('output.glb', 'g' * 400000)"));
    const QString jobsRoot = dir.makeDir(QStringLiteral("full/jobs"));

    const auto imported = ProjectArchive::importProject(archive, jobsRoot, QDateTime::currentDateTime());
    ASSERT_FALSE(imported.ok()) << "a cut-off model was taken in";
    const QString why = imported.error().explanation();
    EXPECT_EQ(imported.error().title(), QStringLiteral("Import failed"));
    // The declared sizes are weighed against the free space before anything is unpacked.
    EXPECT_TRUE(why.startsWith(QStringLiteral("This project needs 400 KB in the workspace, which has "))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("Input/output error"))) << why.toStdString();
    expectNothingLeft(jobsRoot);
}

TEST(ProjectArchive, ExportFailuresKeepTheEarlierArchive)
{
    TempDir dir;
    core::GenerationJob job = makeJob(dir);
    const QString archive = dir.writeFile(QStringLiteral("Vase.sculptory"), "earlier");
    const QString notAFolder = dir.writeFile(QStringLiteral("file"), "x");
    const auto unwritable = ProjectArchive::exportProject(job, notAFolder + QStringLiteral("/Vase.sculptory"));
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().explanation(), QStringLiteral("The project file could not be written: Not a directory."));

    const core::GenerationJob whole = job;
    job.jobFolderPath = dir.filePath(QStringLiteral("gone"));
    const auto missing = ProjectArchive::exportProject(job, archive);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().explanation(), ProjectArchive::missingFilesText());
    EXPECT_EQ(testing::readFile(archive), QByteArray("earlier"));

    // A disk that fills up while the archive is written says so, and keeps the earlier one.
    QString whyNot;
    const auto disk = testing::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("full")), 256 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    const QString onDisk = dir.writeFile(QStringLiteral("full/Vase.sculptory"), "earlier");
    // A model of noise, which does not compress, larger than the whole disk.
    QByteArray noise(400 * 1024, Qt::Uninitialized);
    std::uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    dir.writeFile(QStringLiteral("jobs/job-1/output.glb"), noise);
    const auto full = ProjectArchive::exportProject(whole, onDisk);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().explanation(), QStringLiteral("The project file could not be written: No space left on device."));
    EXPECT_EQ(testing::readFile(onDisk), QByteArray("earlier"));
    EXPECT_EQ(QDir(disk->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Vase.sculptory")});
}

TEST(ProjectArchive, SuggestedFileNames)
{
    core::GenerationJob job;
    for (const auto& [name, expected] : {std::pair{"Robot: blue/final", "Robot  blue final.sculptory"},
                                         {"   ", "Project.sculptory"},
                                         {"", "Project.sculptory"},
                                         {"\tVase\n", "Vase.sculptory"}}) {
        job.name = QString::fromLatin1(name);
        EXPECT_EQ(ProjectArchive::suggestedFileName(job), QString::fromLatin1(expected)) << name;
    }
}

} // namespace
} // namespace sculptory::exporting
