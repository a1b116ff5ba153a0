/*
 * Tests the clean-up work an AppModel does on what earlier runs left on disk: correcting texture
 * sizes in the history, removing interrupted installs, exports and imports, and pruning old step
 * previews and temporary files. A test first lays out files, history and settings, then makes the
 * model, calls one housekeeping method and waits for housekeepingFinished before looking at the
 * disk or the history again. The work ends after the call has returned, so the signal spy is
 * connected before the call. Where nothing should happen, the test waits a short fixed time and
 * checks that the files are still there or that no signal came.
 */
#include "AppModelTestSupport.h"

#include "core/ExportDestination.h"
#include "core/GenerationJob.h"
#include "engines/EngineInstaller.h"
#include "export/ModelImporter.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "support/FolderListing.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtEndian>

#include <ctime>
#include <utime.h>

using namespace sculptory;
using app::AppModel;
using sculptory::testing::AppModelTest;

namespace {

// A GLB of only its header and JSON chunk, which is all the repair reads.
QByteArray glbWith(const nlohmann::json& document)
{
    // The chunk is padded with spaces to a multiple of four bytes, as the GLB format requires;
    // spaces are harmless after JSON. A text of 61 bytes becomes 64, so the chunk length says 64
    // and the total length 12 + 8 + 64 = 84. The padding has to come before the lengths are
    // written.
    QByteArray text = QByteArray::fromStdString(document.dump());
    while (text.size() % 4)
        text += ' ';
    QByteArray bytes = "glTF";
    // GLB stores its numbers in little-endian order whatever the machine, so each word is
    // converted before its four bytes are appended.
    auto appendWord = [&](quint32 value) {
        char word[4];
        qToLittleEndian(value, word);
        bytes.append(word, 4);
    };
    appendWord(2);
    appendWord(quint32(12 + 8 + text.size()));
    appendWord(quint32(text.size()));
    bytes += "JSON";
    return bytes + text;
}

// Two documents that differ in what the repair looks for: the first has a texture that refers to
// an image, the second has neither list. The image file itself is not written.
const nlohmann::json kTextured = {{"asset", {{"version", "2.0"}}}, {"images", {{{"uri", "a.png"}}}},
                                  {"textures", {{{"source", 0}}}}};
const nlohmann::json kShapeOnly = {{"asset", {{"version", "2.0"}}}, {"meshes", nlohmann::json::array()}};

// Moves a file's modification time back by whole days. The file must be open for its time to be
// set, and ReadWrite opens it without emptying it. A failed assertion here leaves only this
// helper; the calling test runs on.
void setAge(const QString& path, int days)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-days), QFileDevice::FileModificationTime));
}

class HousekeepingTest : public AppModelTest {
protected:
    // The texture size is what the history claims and the GLB is what the file holds, so a test
    // can make the two disagree. The job folder is only named here, not created.
    core::GenerationJob finishedJob(const QString& id, std::int64_t textureSize, const std::optional<QString>& glb)
    {
        core::GenerationJob job;
        job.id = id;
        job.name = id;
        job.createdAt = QDateTime::fromSecsSinceEpoch(1'767'268'800, Qt::UTC);
        job.status = core::JobStatus::completed;
        job.backendID = "trellis2-mlx";
        job.jobFolderPath = workspace + "/Jobs/" + id;
        job.glbPath = glb;
        job.meshStats = core::MeshStats{5000, textureSize, 1234};
        return job;
    }

    // Replaces the whole history file, so one call has to hold all the jobs of a test, and it
    // comes before makeModel so that the model finds them.
    void writeHistory(const QList<core::GenerationJob>& jobs)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const core::GenerationJob& job : jobs)
            list.push_back(job.toJson());
        QFile file(applicationSupport + "/history.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(list.dump()));
    }

    QString writeGlb(const QString& name, const nlohmann::json& document)
    {
        return temp.writeFile("models/" + name + ".glb", glbWith(document));
    }

    // Dereferences both the job and its statistics, so the id must be in the history and the job
    // must have mesh statistics.
    std::int64_t textureSizeOf(const QString& id) const { return model->history().job(id)->meshStats->textureSize; }
};

} // namespace

TEST_F(HousekeepingTest, RepairZeroesTexturesThatAreNotThere)
{
    // The imported and the failed job point at models without textures too. If the repair examined
    // them, their 2048 would turn into 0, so an unchanged value shows they were passed over.
    core::GenerationJob imported = finishedJob("imported", 2048, writeGlb("imported", kShapeOnly));
    imported.imported = true;
    core::GenerationJob failed = finishedJob("failed", 2048, writeGlb("failed", kShapeOnly));
    failed.status = core::JobStatus::failed;
    writeHistory({finishedJob("textured", 2048, writeGlb("textured", kTextured)),
                  finishedJob("shape-only", 1024, writeGlb("shape-only", kShapeOnly)), imported, failed});

    AppModel& app = makeModel();
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.repairTextureStatsOnce();
    ASSERT_TRUE(done.wait(10000));

    EXPECT_EQ(textureSizeOf("textured"), 2048);
    EXPECT_EQ(textureSizeOf("shape-only"), 0);
    EXPECT_EQ(app.history().job("shape-only")->meshStats->triangles, 5000) << "the other statistics stay";
    EXPECT_EQ(textureSizeOf("imported"), 2048) << "imported models are never examined";
    EXPECT_EQ(textureSizeOf("failed"), 2048);
    // Under the key earlier versions wrote, so that an updated app does not repair again.
    EXPECT_EQ(defaults.boolValue("history.textureStatsRepaired.v1"), std::optional<bool>(true));

    // Done once: a later launch does not look again.
    app.history().waitForFileWork();
    // The first model's history writes are finished and the model destroyed before the second one
    // reads the same files.
    model.reset();
    AppModel& again = makeModel();
    QSignalSpy doneAgain(&again, &AppModel::housekeepingFinished);
    again.repairTextureStatsOnce();
    EXPECT_FALSE(doneAgain.wait(300));
}

TEST_F(HousekeepingTest, AMissingModelLeavesTheRepairForTheNextLaunch)
{
    // The first job's path names a file that was not written. The repair still corrects the job it
    // can read, but leaves its done flag unset, so that the missing model gets another chance.
    writeHistory({finishedJob("missing", 1024, workspace + "/Jobs/missing/model.glb"),
                  finishedJob("shape-only", 1024, writeGlb("shape-only", kShapeOnly))});
    AppModel& app = makeModel();
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.repairTextureStatsOnce();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(textureSizeOf("shape-only"), 0);
    EXPECT_EQ(textureSizeOf("missing"), 1024);
    EXPECT_FALSE(defaults.contains("history.textureStatsRepaired.v1"));
}

TEST_F(HousekeepingTest, UnpackedLeftoversOfKilledPackInstallsAreRemoved)
{
    configureWorkspace();
    AppModel& app = makeModel();
    // Without an installer the loops below would check nothing and the test would pass.
    ASSERT_FALSE(app.engineInstallers().isEmpty());
    QStringList leftovers;
    for (const engines::EngineInstaller* installer : app.engineInstallers()) {
        const QString folder = installer->enginesDirectory() + "/.staging/extract-0A1B2C3D";
        QDir().mkpath(folder + "/lib");
        QFile file(folder + "/lib/torch.so");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100000, 't'));
        leftovers << folder;
    }
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.removeInterruptedPackExtractions();
    ASSERT_TRUE(done.wait(10000));
    for (const QString& folder : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

// The old files are 8 days old, which lies between the limits: past sevenDays but within
// thirtyDays. The model file is aged as well, so it survives by its name and not by its age.
TEST_F(HousekeepingTest, PruningFollowsTheRetention)
{
    configureWorkspace();
    const QString oldStep = temp.writeFile("workspace/Jobs/job-a/step_010.png", "old");
    const QString newStep = temp.writeFile("workspace/Jobs/job-a/step_020.png", "new");
    const QString model = temp.writeFile("workspace/Jobs/job-a/model.glb", "keep");
    const QString oldTemp = temp.writeFile("workspace/Temp/old-upload.bin", "old");
    const QString newTemp = temp.writeFile("workspace/Temp/fresh.bin", "new");
    for (const QString& path : {oldStep, model, oldTemp})
        setAge(path, 8);

    struct Case {
        // The row that deletes comes last, since the rows before it need the old files still in
        // place. An unknown retention must keep files, just as forever does.
        const char* retention;
        bool pruned;
    } cases[] = {{"forever", false}, {"thirtyDays", false}, {"no such retention", false}, {"sevenDays", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retention);
        defaults.setValue("inBetweenRetention", QString::fromLatin1(c.retention));
        // The local path named model hides the fixture's member, hence this->. The setting is
        // stored before the new model is made.
        this->model.reset();
        AppModel& app = makeModel();
        QSignalSpy done(&app, &AppModel::housekeepingFinished);
        app.pruneInBetweenFiles();
        if (c.pruned)
            ASSERT_TRUE(done.wait(10000));
        else
            QTest::qWait(100);
        EXPECT_EQ(QFileInfo::exists(oldStep), !c.pruned);
        EXPECT_EQ(QFileInfo::exists(oldTemp), !c.pruned);
        EXPECT_TRUE(QFileInfo::exists(newStep));
        EXPECT_TRUE(QFileInfo::exists(newTemp));
        EXPECT_TRUE(QFileInfo::exists(model)) << "only step previews go from job folders";
    }
}

// At 40 days the file is far past a retention of one day, so only the unmounted volume can be what
// keeps it.
TEST_F(HousekeepingTest, NothingIsPrunedWithoutTheWorkspaceDrive)
{
    configureWorkspace();
    const QString oldStep = temp.writeFile("workspace/Jobs/job-a/step_010.png", "old");
    setAge(oldStep, 40);
    defaults.setValue("inBetweenRetention", QStringLiteral("oneDay"));
    AppModel& app = makeModel();
    app.workspace().setVolumeMounted(false);
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.pruneInBetweenFiles();
    EXPECT_FALSE(done.wait(200));
    EXPECT_TRUE(QFileInfo::exists(oldStep));
}

// A render or an export cut short by a crash or a forced end left its pieces behind: the next
// start removes them, in the export folder, the temporary folder and the jobs.
TEST_F(HousekeepingTest, TheNextStartRemovesWhatExportsCutShortLeftBehind)
{
    configureWorkspace();
    const QString exports = temp.makeDir("exports");
    defaults.setValue("customExportsPath", exports);
    const QString partial = temp.writeFile("exports/.Vase turntable 2026-03-14 at 10.04.mp4.1a2b3c4d.part", "half");
    const QString written = temp.writeFile("exports/Vase 2026-03-14 at 10.01.glb", "whole");
    const QString work = temp.writeFile("workspace/Jobs/job-a/optimized/.export-simplify-0A1B2C3D/model.usdz", "usdz");
    // This file lies in the system's temporary folder and not in the test's own, so the process id
    // keeps test runs going on at the same time apart.
    const QString preview = QDir(QDir::tempPath()).filePath(
        QStringLiteral("printpreview-housekeeping-%1.ply").arg(QCoreApplication::applicationPid()));
    {
        QFile file(preview);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ply");
        file.flush(); // the time is set after the last write
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    // Nothing here calls the sweep: with hostingTests off, the model's own start has to run it.
    // The test therefore polls for the files to go.
    makeModel(/*hostingTests=*/false);
    const bool swept = QTest::qWaitFor(
        [&] { return !QFileInfo::exists(partial) && !QFileInfo::exists(work) && !QFileInfo::exists(preview); }, 10000);
    // Noted before the file is deleted, so that the failure message tells what the sweep left. The
    // deletion keeps the shared temporary folder tidy even when the sweep failed.
    const bool previewLeft = QFileInfo::exists(preview);
    QFile::remove(preview);
    // The export destination is shared by the whole process, so a custom folder left in it would
    // reach later tests.
    core::ExportDestination::shared().setCustomDirectory(std::nullopt);
    EXPECT_TRUE(swept) << "left: partial " << QFileInfo::exists(partial) << ", work folder " << QFileInfo::exists(work)
                       << ", preview " << previewLeft;
    EXPECT_TRUE(QFileInfo::exists(written));
}

TEST_F(HousekeepingTest, AnImportThisRunBeganBeforeTheSweepIsNotALeftover)
{
    configureWorkspace();
    const QString marker = QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker);
    // What a killed run left: an unfinished import from before this start.
    const QString killed = temp.writeFile("workspace/Jobs/imported-20260301-101500-ab12/" + marker, "");
    setAge(killed, 2);
    // The folder gets its old time through utime, because QFile cannot open a folder. This follows
    // the writing of the marker, since creating an entry renews the folder's own time.
    const QByteArray killedFolder = QFile::encodeName(QFileInfo(killed).path());
    const struct utimbuf twoDaysAgo{std::time(nullptr) - 2 * 86400, std::time(nullptr) - 2 * 86400};
    ASSERT_EQ(::utime(killedFolder.constData(), &twoDaysAgo), 0);

    // The model is made before the second import's files are written, so they are newer than this
    // start yet older than the sweep. Taking everything older than the sweep itself for a leftover
    // would delete them.
    AppModel& app = makeModel();
    // A model handed over at launch begins importing before the start-up sweep is set going.
    const QString importing = temp.writeFile("workspace/Jobs/imported-20260301-101600-cd34/" + marker, "");
    temp.writeFile("workspace/Jobs/imported-20260301-101600-cd34/output.glb", "glb");
    QTest::qWait(20); // the sweep's own moment comes later than the import's files
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.removeExportLeftovers();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(killed).path()));
    EXPECT_TRUE(QFileInfo::exists(importing)) << "the import under way was taken for a killed one's";
}

// The layout file names a temporary folder of the user's and the jobs folder is a link to
// another: the start prunes and sweeps neither, whatever the retention and whatever the names.
TEST_F(HousekeepingTest, TheStartLeavesFoldersTheLayoutLeadsOutToAlone)
{
    // The files are 40 days old against a retention of one day, and some have names that are
    // removed inside a real workspace, such as step_001.png. Only where the folders lie can spare
    // them.
    const QString documents = temp.makeDir("user/Documents");
    const QString projects = temp.makeDir("user/Projects");
    for (const QString& path : {temp.writeFile("user/Documents/.ssh/id_rsa", "key"),
                                temp.writeFile("user/Documents/objectcapture-holiday/photo.jpg", "photo"),
                                temp.writeFile("user/Projects/chair/step_001.png", "sketch"),
                                temp.writeFile("user/Projects/imported-20260301-101500-ab12/"
                                               + QString::fromLatin1(exporting::ModelImporter::kUnfinishedMarker),
                                               "")})
        setAge(path, 40);
    ASSERT_TRUE(sculptory::testing::writeWorkspaceFile(applicationSupport, workspace));
    QFile config(applicationSupport + "/external-workspace.json");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    nlohmann::json layout = nlohmann::json::parse(config.readAll().toStdString());
    // Closed so that the same QFile can be opened again for writing; the second close puts the new
    // layout on disk before the model reads it.
    config.close();
    layout["tempPath"] = documents.toStdString();
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(QByteArray::fromStdString(layout.dump()));
    config.close();
    ASSERT_TRUE(QFile::link(projects, workspace + "/Jobs"));
    // Taken after the last change the test makes itself, so any difference at the end comes from
    // the model.
    const QStringList before = sculptory::testing::treeListing(temp.filePath("user"));

    defaults.setValue("inBetweenRetention", QStringLiteral("oneDay"));
    AppModel& app = makeModel();
    // Makes sure the edited layout was really taken up; with another temporary folder in use, the
    // test would pass without trying anything.
    ASSERT_EQ(app.workspace().config()->tempPath, documents);
    QSignalSpy done(&app, &AppModel::housekeepingFinished);
    app.pruneInBetweenFiles();
    app.removeExportLeftovers();
    // Both tasks report through the same signal, so two are awaited; after only one, the other
    // task might still be at work when the folders are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 10000));
    EXPECT_EQ(sculptory::testing::treeListing(temp.filePath("user")), before);
}
