// The export manager as the views use it: names and folders, panels (a scripted chooser),
// the model road with its ready files, stills, the clipboard, contact sheets and clips, each
// reported through its callback on the GUI thread.

#include "export/ExportChooser.h"
#include "export/ExportDestinations.h"
#include "export/ExportManager.h"
#include "export/ModelExport.h"

#include "SnapshotFixtures.h"
#include "VideoProbe.h"
#include "support/ImageChecks.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include "core/ExportDestination.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace sculptory::exporting {
namespace {

using testing::TempDir;
using Outcome = core::Result<std::optional<QString>>;

// Answers the panels from a script and remembers what they asked.
class ScriptedChooser : public ExportChooser {
public:
    // The folder the user would pick. Unset, as it starts out, it plays a cancelled panel.
    std::optional<QString> answer;
    QList<SaveRequest> saves;
    QList<FolderRequest> folders;
    std::optional<QString> chooseSaveFile(const SaveRequest& request) override
    {
        // Recorded before answering, so cancelled panels count too and a test can tell that no
        // panel was opened.
        saves << request;
        // Only the folder is scripted; the file name is whatever the manager suggested. A test
        // that needs one exact path has to bring its own chooser.
        return answer ? std::optional<QString>(QDir(*answer).filePath(request.suggestedName)) : std::nullopt;
    }
    std::optional<QString> chooseFolder(const FolderRequest& request) override
    {
        folders << request;
        return answer;
    }
};

// Runs an operation and waits (serving the event loop) until its callback reports.
template <typename R>
R await(const std::function<void(std::function<void(R)>)>& start)
{
    // The callback may report before start returns, as a refused export can; the loop below is
    // then skipped. Otherwise events are served in slices of up to 20 ms, for at most two minutes.
    std::optional<R> result;
    start([&](R r) { result.emplace(std::move(r)); });
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(result.has_value()) << "the export never reported";
    // A timeout becomes an error value, so the calling test fails on its own checks instead of
    // reading an empty optional. R therefore has to be constructible from an AppError.
    return result ? std::move(*result) : R(core::AppError({}, QStringLiteral("timed out"), {}));
}

// Gives each test its own folder, manager and chooser, and points the process-wide
// ExportDestination at that folder. By default nothing is asked and files land in m_exports; a
// test that wants panels turns asking on and scripts the chooser.
class ExportManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_exports = m_dir.makeDir(QStringLiteral("exports"));
        core::ExportDestination::shared().setAskWhereToSave(false);
        core::ExportDestination::shared().setCustomDirectory(m_exports);
        m_chooser = std::make_shared<ScriptedChooser>();
        m_manager.setChooser(m_chooser);
    }
    void TearDown() override
    {
        // The shared destination outlives the fixture. Without this reset the next test would
        // start with this one's folder, or with panels turned on.
        core::ExportDestination::shared().setAskWhereToSave(false);
        core::ExportDestination::shared().setCustomDirectory(std::nullopt);
    }

    // Every job gets a folder with a random name, so two jobs called "Vase" do not share files.
    // The id is the same for all of them, so tests must not tell jobs apart by it.
    core::GenerationJob makeJob(const QString& name = QStringLiteral("Vase"))
    {
        const QString folder = m_dir.makeDir(QStringLiteral("jobs/") + QUuid::createUuid().toString(QUuid::Id128));
        core::GenerationJob job;
        job.id = QStringLiteral("job-1");
        job.name = name;
        job.jobFolderPath = folder;
        // The helper wants a path relative to m_dir, so the root and the slash after it are cut
        // off: with a root of "/tmp/x", six characters, mid(7) turns "/tmp/x/jobs/ab/output.glb"
        // into "jobs/ab/output.glb".
        job.glbPath = testing::writeSnapshotModel(m_dir, QDir(folder).filePath(QStringLiteral("output.glb")).mid(m_dir.path().size() + 1));
        return job;
    }

    Outcome exportModel(const core::GenerationJob& job, ExportFormat format, int resolution = 160, bool geometryOnly = false)
    {
        return await<Outcome>([&](auto done) { m_manager.exportModel(job, format, resolution, geometryOnly, done); });
    }

    // Hidden files are included because partial copies start with a dot; without the flag a
    // forgotten one would go unnoticed.
    QStringList exported() const { return QDir(m_exports).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Members are destroyed in reverse order, so the manager goes first, while the chooser and the
    // folder still exist. Keep m_manager last.
    TempDir m_dir;
    QString m_exports;
    std::shared_ptr<ScriptedChooser> m_chooser;
    ExportManager m_manager;
};

// Display name, file extension and raw name are three separate spellings, and only the raw one is
// read back: "threeMF" is a raw name, "3mf" is not.
TEST(ExportFormat, NamesExtensionsAndAvailability)
{
    EXPECT_EQ(displayName(ExportFormat::threeMF), QStringLiteral("3MF"));
    EXPECT_EQ(fileExtension(ExportFormat::threeMF), QStringLiteral("3mf"));
    EXPECT_EQ(fileExtension(ExportFormat::video), QStringLiteral("mp4"));
    EXPECT_EQ(toRaw(ExportFormat::threeMF), QStringLiteral("threeMF"));
    EXPECT_FALSE(exportFormatFromRaw(u"3mf"));

    TempDir dir;
    core::GenerationJob job;
    job.jobFolderPath = dir.path();
    job.glbPath = dir.filePath(QStringLiteral("gone.glb"));
    // A path in the job is not enough for GLB; the file has to exist.
    EXPECT_FALSE(isAvailable(ExportFormat::glb, job));
    EXPECT_TRUE(isAvailable(ExportFormat::usdz, job)); // made from the GLB path, unchecked here
    EXPECT_FALSE(isAvailable(ExportFormat::stl, job)); // no display model
    // Three bytes that are no real STL are enough: availability looks for the file in the job
    // folder and does not check its contents.
    dir.writeFile(QStringLiteral("print-ready.stl"), "stl");
    EXPECT_TRUE(isAvailable(ExportFormat::stl, job));
}

TEST(ExportDestinations, NamesNeverOverwriteAndStayOneComponent)
{
    TempDir dir;
    // Date and time parts are padded with zeros, so names sort by time, and hyphens stand where a
    // clock would have colons.
    const QString stamp = ExportDestinations::timestampSuffix(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    EXPECT_EQ(stamp, QStringLiteral("2025-03-07 14-05-09"));
    const QString name = QStringLiteral("Vase %1.stl").arg(stamp);
    // The call only proposes a path and creates nothing. The test writes the file itself, and that
    // is what makes the second call move on to "(2)".
    const QString first = ExportDestinations::collisionFreeURL(dir.path(), name);
    EXPECT_EQ(QFileInfo(first).fileName(), name);
    dir.writeFile(name, "x");
    EXPECT_EQ(QFileInfo(ExportDestinations::collisionFreeURL(dir.path(), name)).fileName(), QStringLiteral("Vase %1 (2).stl").arg(stamp));
    dir.writeFile(QStringLiteral("Name"), "x");
    // With no extension to stay in front of, the number goes at the very end.
    EXPECT_EQ(QFileInfo(ExportDestinations::collisionFreeURL(dir.path(), QStringLiteral("Name"))).fileName(), QStringLiteral("Name (2)"));

    dir.writeFile(QStringLiteral("Vase.stl"), "x");
    // Bulk exports number differently: a bare 2 after the name, without brackets.
    EXPECT_EQ(QFileInfo(ExportDestinations::bulkFileURL(dir.path(), QStringLiteral("Vase"), QStringLiteral("stl"))).fileName(), QStringLiteral("Vase 2.stl"));

    // Slashes and line breaks become spaces, leading dots go, and a name with nothing left becomes
    // "Model". "../../etc/passwd" still starts with its second pair of dots, but without a slash
    // it is one file name and no longer a path.
    for (const auto& [raw, safe] : {std::pair{"Robot/blue", "Robot blue"}, {"../../etc/passwd", ".. etc passwd"},
                                    {"..", "Model"}, {"  ", "Model"}, {".hidden", "hidden"}, {"a\nb", "a b"}}) {
        const QString cleaned = ExportDestinations::safeFileName(QString::fromLatin1(raw));
        EXPECT_EQ(cleaned, QString::fromLatin1(safe)) << raw;
        EXPECT_FALSE(cleaned.contains(QLatin1Char('/')));
    }
    // The limit is in bytes, not characters. This letter takes two bytes in UTF-8, so 400 of them
    // make 800 bytes, and a cut at 200 characters would still leave 400.
    EXPECT_LE(ExportDestinations::safeFileName(QString(400, QChar(0x00E9))).toUtf8().size(), 200);
}

// Asking whether a folder is usable has a side effect: a missing folder is created when its parent
// exists. "new" is there afterwards, whereas "a/b" is refused because "a" is missing too.
TEST(ExportDestinations, UsableFolders)
{
    TempDir dir;
    EXPECT_TRUE(ExportDestinations::isUsable(dir.path()));
    const QString file = dir.writeFile(QStringLiteral("file"), "x");
    EXPECT_FALSE(ExportDestinations::isUsable(file));
    EXPECT_FALSE(ExportDestinations::isUsable(file + QStringLiteral("/inside"))); // ENOTDIR, even as root
    const QString missing = dir.filePath(QStringLiteral("new"));
    EXPECT_TRUE(ExportDestinations::isUsable(missing));
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_FALSE(ExportDestinations::isUsable(dir.filePath(QStringLiteral("a/b")))); // one level only

    // A plain file as the chosen folder is one way to make the setting unusable; the export then
    // goes to the default folder instead of failing.
    core::ExportDestination::shared().setCustomDirectory(file);
    EXPECT_NE(ExportDestinations::folderWhenNotAsked(), file); // falls back to the default folder
    EXPECT_TRUE(ExportDestinations::folderWhenNotAsked().endsWith(QStringLiteral("/Sculptory")));
    // This test has no fixture and so no TearDown: the shared setting has to be cleared by hand.
    core::ExportDestination::shared().setCustomDirectory(std::nullopt);
}

TEST_F(ExportManagerTest, ModelExportsGetStampedNamesAndAreRecorded)
{
    // The slash must become a space, while the colon may stay. The "20" expected after the name is
    // the start of the year in the time stamp.
    const core::GenerationJob job = makeJob(QStringLiteral("Robot: blue/final"));
    QSignalSpy changed(&m_manager, &ExportManager::lastExportChanged);
    const Outcome first = exportModel(job, ExportFormat::glb);
    ASSERT_TRUE(first.ok()) << first.error().explanation().toStdString();
    // Both exports may fall within the same second and get the same stamp; the names must differ
    // even then.
    const Outcome second = exportModel(job, ExportFormat::glb);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(first.value() && second.value());
    EXPECT_NE(*first.value(), *second.value());
    for (const QString& path : {*first.value(), *second.value()}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), m_exports); // one file in the chosen folder
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Robot: blue final 20")));
        // Without the geometry-only option a GLB is handed over byte for byte.
        EXPECT_EQ(testing::readFile(path), testing::readFile(*job.glbPath));
    }
    EXPECT_EQ(changed.count(), 2);
    ASSERT_TRUE(m_manager.lastExport());
    EXPECT_EQ(m_manager.lastExport()->url, *second.value());
    EXPECT_FALSE(m_manager.lastExport()->isVideo);

    // Clips have settings that this call cannot carry, so the format is refused with an error that
    // names the right method.
    const Outcome video = exportModel(job, ExportFormat::video);
    ASSERT_FALSE(video.ok());
    EXPECT_EQ(video.error().explanation(), QStringLiteral("Internal: video export must use exportVideo."));
    EXPECT_EQ(video.error().title(), QStringLiteral("Export failed"));
    core::GenerationJob bare = job;
    // With neither a GLB to build from nor a ready STL in the job folder, the export has no source
    // left.
    bare.glbPath.reset();
    const Outcome missing = exportModel(bare, ExportFormat::stl);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().explanation(), QStringLiteral("The STL file for this job is missing. Is the workspace drive connected?"));
}

TEST_F(ExportManagerTest, ReadyStlIsCopiedOnlyAtTheAskedPrintDetail)
{
    const core::GenerationJob job = makeJob();
    // Builds the smallest binary STL: an 80-byte header padded with zeros, then a four-byte facet
    // count of 0, 84 bytes in all. The print detail is read from the header text.
    QByteArray header("sculptory print-ready resolution=224");
    header.resize(80, '\0');
    const QByteArray ready = header + QByteArray(4, '\0');
    {
        QFile file(QDir(job.jobFolderPath).filePath(QStringLiteral("print-ready.stl")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ready);
    }
    EXPECT_EQ(ModelExport::printReadyResolution(QDir(job.jobFolderPath).filePath(QStringLiteral("print-ready.stl"))), 224);

    // The ready file holds no facets, which a model built from the GLB would have, so equal bytes
    // show that it was copied.
    const Outcome same = exportModel(job, ExportFormat::stl, 224);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(testing::readFile(*same.value()), ready);

    // 160 does not match the 224 in the header, so the ready file is passed over and a solid is
    // built from the GLB.
    const Outcome other = exportModel(job, ExportFormat::stl, 160);
    ASSERT_TRUE(other.ok()) << other.error().explanation().toStdString();
    const QByteArray made = testing::readFile(*other.value());
    EXPECT_NE(made, ready);
    // A print-ready model made anew: a binary STL of at least a closed box's facets (the print
    // road keeps the model's largest piece).
    ASSERT_GE(made.size(), 84);
    // The facet count is the four bytes right after the 80-byte header.
    std::uint32_t facets = 0;
    std::memcpy(&facets, made.constData() + 80, 4);
    // A box has six faces of two triangles each, hence 12.
    EXPECT_GE(facets, 12u);
    // Each facet takes 50 bytes: twelve four-byte floats and a two-byte attribute. Twelve facets
    // would make 84 + 600 = 684 bytes.
    EXPECT_EQ(made.size(), qsizetype(84 + 50 * std::size_t(facets)));
}

TEST_F(ExportManagerTest, ReadyObjTravelsWithItsMaterialLibraryAndTextures)
{
    const core::GenerationJob job = makeJob();
    const QDir folder(job.jobFolderPath);
    m_dir.writeFile(folder.filePath(QStringLiteral("output.obj")).mid(m_dir.path().size() + 1),
                    "mtllib output.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
    // One texture lies beside the library and one path climbs out of the job folder; only the
    // first may travel.
    m_dir.writeFile(folder.filePath(QStringLiteral("output.mtl")).mid(m_dir.path().size() + 1),
                    "newmtl m\nKd 1 1 1\nmap_Kd output_0.png\nmap_Bump ../../../etc/passwd\n");
    m_dir.writeFile(folder.filePath(QStringLiteral("output_0.png")).mid(m_dir.path().size() + 1), "png bytes");

    const Outcome result = exportModel(job, ExportFormat::obj);
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const QString obj = *result.value();
    const QByteArray objText = testing::readFile(obj);
    // The side files take the OBJ's base name with underscores for spaces, since an mtllib line
    // separates file names by spaces. "Vase 2025-03-07 14-05-09.obj" goes with
    // "Vase_2025-03-07_14-05-09.mtl".
    const QString side = QFileInfo(obj).completeBaseName().replace(QLatin1Char(' '), QLatin1Char('_'));
    EXPECT_TRUE(objText.startsWith("mtllib " + side.toUtf8() + ".mtl\n")) << objText.toStdString();
    const QByteArray mtl = testing::readFile(QDir(m_exports).filePath(side + QStringLiteral(".mtl")));
    // The texture gets the export's own name in front, and the library has to point to that new
    // name. Two exports into one folder thus keep their textures apart.
    EXPECT_TRUE(mtl.contains("map_Kd " + side.toUtf8() + "_output_0.png")) << mtl.toStdString();
    EXPECT_FALSE(mtl.contains("passwd")); // a reference outside the job folder is dropped
    EXPECT_EQ(testing::readFile(QDir(m_exports).filePath(side + QStringLiteral("_output_0.png"))), QByteArray("png bytes"));
}

TEST_F(ExportManagerTest, PanelsCancelledConfirmedAndAFailedExportKeepsTheOldFile)
{
    const core::GenerationJob job = makeJob();
    core::ExportDestination::shared().setAskWhereToSave(true);

    // Cancelled: nothing written, nothing recorded, no error.
    const Outcome cancelled = exportModel(job, ExportFormat::glb);
    // Cancelling is a success without a path: ok() is true and the optional is empty. Callers have
    // to check both before using the path.
    ASSERT_TRUE(cancelled.ok());
    EXPECT_FALSE(cancelled.value());
    EXPECT_FALSE(m_manager.lastExport());
    ASSERT_EQ(m_chooser->saves.size(), 1);
    EXPECT_EQ(m_chooser->saves[0].title, QStringLiteral("Export"));
    // A folder remembered from an earlier panel comes first and the set export folder second. Both
    // are accepted, because the test does not clear what was remembered before it.
    EXPECT_EQ(m_chooser->saves[0].startFolder, ExportDestinations::lastAskedDirectory().value_or(m_exports));

    const QString chosen = m_dir.makeDir(QStringLiteral("chosen"));
    m_chooser->answer = chosen;
    const Outcome confirmed = exportModel(job, ExportFormat::glb);
    ASSERT_TRUE(confirmed.ok() && confirmed.value());
    EXPECT_EQ(QFileInfo(*confirmed.value()).absolutePath(), chosen);
    EXPECT_EQ(ExportDestinations::lastAskedDirectory(), chosen);
    // A third export, made only to see that the panel now opens in the folder just confirmed.
    EXPECT_TRUE(exportModel(job, ExportFormat::glb).ok());
    EXPECT_EQ(m_chooser->saves.last().startFolder, chosen);

    // The user agreed to replace an existing file, but the export fails: the file stays.
    core::GenerationJob broken = job;
    broken.glbPath = m_dir.writeFile(QStringLiteral("broken.glb"), "not a glb");
    const QString existing = m_dir.writeFile(QStringLiteral("chosen/keep.glb"), "earlier export");
    // Unlike ScriptedChooser it returns one exact path and ignores the suggested name, which is
    // how a user picks a file that already exists.
    struct Fixed : ExportChooser {
        QString path;
        std::optional<QString> chooseSaveFile(const SaveRequest&) override { return path; }
        std::optional<QString> chooseFolder(const FolderRequest&) override { return std::nullopt; }
    };
    auto fixed = std::make_shared<Fixed>();
    fixed->path = existing;
    m_manager.setChooser(fixed);
    // Geometry-only makes the exporter read and rewrite the model, and that fails on this file. A
    // plain GLB export is a copy of the bytes and would not have to read them as a model.
    const Outcome failed = exportModel(broken, ExportFormat::glb, 160, true);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(testing::readFile(existing), QByteArray("earlier export"));
    // The failed attempt must not leave its partial copy either. Hidden files are listed because
    // such copies start with a dot.
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
}

TEST_F(ExportManagerTest, AUsdzExportOnAFullDiskSaysSo)
{
    QString whyNot;
    // Mounting can be refused, depending on the machine and its rights; the test is then skipped
    // with the reason instead of failing.
    const auto disk = testing::ScratchMount::mountTmpfs(m_dir.filePath(QStringLiteral("full")), 256 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    core::ExportDestination::shared().setCustomDirectory(disk->path());
    // No ready USDZ: the export writes one, carrying a texture of noise (which does not
    // compress) so that it needs more than the last blocks a filled disk may still take.
    core::GenerationJob job = makeJob();
    {
        // At four bytes a pixel the picture is 256 × 256 × 4 = 262144 bytes before encoding, as
        // large as the whole scratch disk. The fixed seed gives the same noise on every run, and
        // alpha is forced to opaque.
        QImage noise(256, 256, QImage::Format_RGBA8888);
        std::uint32_t state = 12345;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                noise.setPixel(x, y, state | 0xFF000000u);
            }
        testing::GltfFixture gltf;
        testing::FixtureMaterial material;
        material.baseColorTexture = gltf.addImage(noise, "noise");
        testing::FixturePrimitive square;
        // A unit square made of two triangles, just enough geometry to carry the texture.
        square.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        square.uv0 = {0, 1, 1, 1, 1, 0, 0, 0};
        square.indices = {0, 1, 2, 0, 2, 3};
        square.material = gltf.addMaterial(material);
        gltf.addScene({gltf.addNode("model", gltf.addMesh({square}))});
        // The source goes into the test's own folder, not onto the scratch disk, so reading it
        // works and only writing the export can fail.
        job.glbPath = m_dir.writeFile(QStringLiteral("noise/output.glb"), gltf.glb());
    }
    // Filled only after the model is ready and right before the export.
    disk->fill();

    const Outcome failed = exportModel(job, ExportFormat::usdz);
    ASSERT_FALSE(failed.ok());
    const QString why = failed.error().explanation();
    // The system's own reason has to reach the user. Advice about a geometry-only export would
    // point to the wrong cause.
    EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("geometry-only"))) << why.toStdString();
}

TEST_F(ExportManagerTest, BulkExportNamesCopiesAndReportsEmptyRuns)
{
    // Two jobs with one name force a numbered copy, and "a/b" has to become a single file name.
    const core::GenerationJob a = makeJob(QStringLiteral("Vase"));
    const core::GenerationJob b = makeJob(QStringLiteral("Vase"));
    core::GenerationJob c = makeJob(QStringLiteral("a/b"));
    const QString folder = m_dir.makeDir(QStringLiteral("bulk"));
    m_chooser->answer = folder;
    const Outcome bulk = await<Outcome>([&](auto done) { m_manager.exportBulk({a, b, c}, ExportFormat::glb, 160, done); });
    ASSERT_TRUE(bulk.ok()) << bulk.error().explanation().toStdString();
    // A bulk run reports the folder, not one of the files.
    EXPECT_EQ(bulk.value(), folder);
    // The order follows character codes: the space in "Vase 2.glb" sorts before the dot in
    // "Vase.glb", and capital V before small a.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("Vase 2.glb"), QStringLiteral("Vase.glb"), QStringLiteral("a b.glb")}));
    EXPECT_EQ(m_chooser->folders.last().title, QStringLiteral("Export 3 GLB files"));
    EXPECT_FALSE(m_manager.lastExport()); // no chip for bulk exports

    // With its path gone, the only selected job has nothing to give, and the whole run is reported
    // as an error rather than as an empty success.
    c.glbPath.reset();
    const Outcome none = await<Outcome>([&](auto done) { m_manager.exportBulk({c}, ExportFormat::glb, 160, done); });
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().explanation(), QStringLiteral("None of the selected generations has a GLB file."));
    const Outcome video = await<Outcome>([&](auto done) { m_manager.exportBulk({a}, ExportFormat::video, 160, done); });
    EXPECT_EQ(video.error().explanation(), QStringLiteral("Video export is per model. Select a single card for it."));
}

TEST_F(ExportManagerTest, StillsOnDiskAndOnTheClipboard)
{
    core::GenerationJob job = makeJob();
    // The empty file only reserves a path; the photo is saved over it below.
    job.inputImagePath = m_dir.writeFile(QStringLiteral("input.png"), {});
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(Qt::red);
    photo.save(*job.inputImagePath);

    const Outcome still = await<Outcome>([&](auto done) { m_manager.exportStill(job, true, true, done); });
    ASSERT_TRUE(still.ok()) << still.error().explanation().toStdString();
    const QImage saved(*still.value());
    // Stills are always 2048 pixels square here, whatever the shape of the 900 × 600 photo.
    EXPECT_EQ(saved.size(), QSize(2048, 2048));
    EXPECT_TRUE(saved.hasAlphaChannel());
    // Column 1024 is the middle of the picture and row 5 is close to its top edge, where the model
    // does not reach.
    EXPECT_EQ(qAlpha(saved.pixel(1024, 5)), 0); // clear above the model
    EXPECT_TRUE(QFileInfo(*still.value()).fileName().endsWith(QStringLiteral(".png")));
    ASSERT_TRUE(m_manager.lastExport());
    EXPECT_EQ(m_manager.lastExport()->thumbnail.size(), QSize(2048, 2048));
    testing::saveTestOutput(saved.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation), QStringLiteral("still-with-badge-and-watermark"));
}

TEST_F(ExportManagerTest, CopiedStillsAndFailures)
{
    core::GenerationJob job = makeJob();
    QImage photo(90, 60, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const auto copied = await<core::Status>([&](auto done) { m_manager.copyStill(job, false, false, QVector3D(0, 0, 0), done); });
    ASSERT_TRUE(copied.ok());
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard && clipboard->hasFormat(QStringLiteral("image/png")));
    // The clipboard data is decoded again, so it has to be a real PNG of full size and not just
    // carry the right type.
    EXPECT_EQ(QImage::fromData(clipboard->data(QStringLiteral("image/png"))).size(), QSize(2048, 2048));

    core::GenerationJob gone = job;
    gone.glbPath = m_dir.filePath(QStringLiteral("gone.glb"));
    const Outcome missing = await<Outcome>([&](auto done) { m_manager.exportStill(gone, false, false, done); });
    EXPECT_EQ(missing.error().explanation(), QStringLiteral("The model file for this job is missing. Is the workspace drive connected?"));

    // A cancelled snapshot writes nothing and keeps the last export.
    core::ExportDestination::shared().setAskWhereToSave(true);
    // This reads the last export without a check. Nothing else has succeeded in this test, so it
    // relies on the copied still having been recorded.
    const auto before = m_manager.lastExport()->id;
    // Snapshots are already rendered, so this call returns its result directly instead of through
    // a callback. The chooser has no answer, which means cancel.
    const auto snapshot = m_manager.exportSnapshot(photo, QStringLiteral("snap.png"));
    ASSERT_TRUE(snapshot.ok());
    EXPECT_FALSE(snapshot.value());
    EXPECT_EQ(m_manager.lastExport()->id, before);
}

TEST_F(ExportManagerTest, SourceBadgePhotosInOrder)
{
    core::GenerationJob job = makeJob();
    // The longer side is limited to 512: 2000 becomes 512, and 1000 shrinks by the same factor to
    // 256.
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::blue);
    job.inputImagePath = m_dir.filePath(QStringLiteral("in.png"));
    big.save(*job.inputImagePath);
    big.save(QDir(job.jobFolderPath).filePath(QStringLiteral("view_01.png")));
    // There is no view_02: a gap in the numbering must not end the search. This photo is below the
    // limit and has to keep its 100 × 100 pixels.
    big.scaled(100, 100).save(QDir(job.jobFolderPath).filePath(QStringLiteral("view_03.png")));
    const auto images = ExportManager::sourceBadgeImages(job);
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[0].size(), QSize(512, 256));
    EXPECT_EQ(images[2].size(), QSize(100, 100));
    job.inputImagePath = m_dir.filePath(QStringLiteral("unreadable.png"));
    // The path is set but no such file was written. That photo is left out and the two views
    // remain.
    EXPECT_EQ(ExportManager::sourceBadgeImages(job).size(), 2);
}

TEST(ContactSheet, GridLayoutAndCentring)
{
    auto filled = [](int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    };
    EXPECT_TRUE(ExportManager::contactSheet({}, Qt::white, 4).isNull());
    // A list holding only a null image counts as empty, so there is no sheet at all.
    EXPECT_TRUE(ExportManager::contactSheet({QImage()}, Qt::white, 4).isNull());

    QList<QImage> five;
    for (int i = 0; i < 5; ++i)
        five << filled(10, 10, Qt::red);
    // ⌈√5⌉ = 3 columns, 2 rows.
    const QImage sheet = ExportManager::contactSheet(five, Qt::transparent, 4);
    // The gap also runs around the outside: three columns of 10 with four gaps of 4 make 46
    // pixels, two rows with three gaps make 32.
    EXPECT_EQ(sheet.size(), QSize(3 * 10 + 4 * 4, 2 * 10 + 3 * 4));
    EXPECT_EQ(qAlpha(sheet.pixel(1, 1)), 0); // a clear gap
    EXPECT_EQ(sheet.pixel(18 + 5, 18 + 5), QColor(Qt::red).rgba()); // image 5: column 1, row 1 at (18, 18)
    EXPECT_EQ(sheet.pixel(32 + 5, 4 + 5), QColor(Qt::red).rgba());  // image 3: column 2, row 0
    EXPECT_EQ(qAlpha(sheet.pixel(32 + 5, 18 + 5)), 0);              // the third cell of row 2 stays empty
    EXPECT_EQ(ExportManager::contactSheet(five, Qt::white, 0, 0).size(), QSize(10, 50)); // 0 columns means 1

    // A 3 × 3 image in a 6 × 6 cell: one pixel left over each way, to the right and above.
    const QImage centred = ExportManager::contactSheet({filled(6, 6, Qt::blue), filled(3, 3, Qt::red)}, Qt::white, 0, 2);
    // The second cell starts at column 6. Of the three spare pixels one goes left and two right,
    // two above and one below, so the small image covers columns 7 to 9 and rows 2 to 4. The
    // checks sit on both sides of those edges.
    EXPECT_EQ(centred.pixel(6 + 1, 2), QColor(Qt::red).rgba());
    EXPECT_EQ(centred.pixel(6 + 0, 2), QColor(Qt::white).rgba());
    EXPECT_EQ(centred.pixel(6 + 1, 1), QColor(Qt::white).rgba());
    EXPECT_EQ(centred.pixel(6 + 3, 4), QColor(Qt::red).rgba());
    EXPECT_EQ(centred.pixel(6 + 4, 4), QColor(Qt::white).rgba());
}

TEST_F(ExportManagerTest, ClipsSetTheRenderingFlagsAndRecordAVideo)
{
    const core::GenerationJob job = makeJob();
    VideoExportSettings settings;
    settings.resolution = VideoResolution::square720;
    // Ten frames per second for 0.2 seconds makes two frames, the number expected in all the
    // checks on this clip.
    settings.fps = 10;
    settings.seconds = 0.2;
    settings.sourceBadge = false;
    QSignalSpy rendering(&m_manager, &ExportManager::isRenderingVideoChanged);
    QList<VideoRenderProgress> steps;
    QObject::connect(&m_manager, &ExportManager::videoProgressChanged, &m_manager, [&] {
        // The signal also comes when the progress is cleared at the end; there is no value to
        // store then.
        if (m_manager.videoProgress())
            steps << *m_manager.videoProgress();
    });
    QSignalSpy frames(&m_manager, &ExportManager::videoFrameRendered);
    const Outcome clip = await<Outcome>([&](auto done) { m_manager.exportVideo(job, settings, done); });
    ASSERT_TRUE(clip.ok()) << clip.error().explanation().toStdString();
    EXPECT_TRUE(clip.value()->endsWith(QStringLiteral(".mp4")));
    // The render told how far it was, frame by frame, with each frame small for a preview.
    ASSERT_FALSE(steps.isEmpty());
    // The first report comes before any frame is done, while the model is being prepared.
    EXPECT_EQ(steps.first().done, 0);
    EXPECT_EQ(steps.last().done, 2);
    EXPECT_EQ(steps.last().total, 2);
    EXPECT_FALSE(m_manager.videoProgress()) << "none once it ended";
    ASSERT_EQ(frames.count(), 2);
    // Preview frames are half the clip's 720 pixels each way.
    EXPECT_EQ(frames.last().at(0).value<QImage>().size(), QSize(360, 360));
    EXPECT_TRUE(QFileInfo(*clip.value()).fileName().startsWith(QStringLiteral("Vase turntable ")));
    // Exactly two changes, on and then off. More would make a view bound to the flag flicker.
    ASSERT_EQ(rendering.count(), 2);
    EXPECT_TRUE(rendering[0][0].toBool());
    EXPECT_FALSE(m_manager.isRenderingVideo());
    EXPECT_FALSE(m_manager.renderingVideoName());
    ASSERT_TRUE(m_manager.lastExport());
    EXPECT_TRUE(m_manager.lastExport()->isVideo);
    EXPECT_EQ(m_manager.lastExport()->thumbnail.size(), QSize(720, 720)); // the clip's first frame
    EXPECT_EQ(testing::probeVideo(*clip.value()).frames, 2);

    // MOV picked on an opaque background is a QuickTime movie too.
    settings.container = MovieContainer::mov;
    const Outcome movie = await<Outcome>([&](auto done) { m_manager.exportVideo(job, settings, done); });
    ASSERT_TRUE(movie.ok()) << movie.error().explanation().toStdString();
    EXPECT_TRUE(movie.value()->endsWith(QStringLiteral(".mov")));
    // The brand is four characters long, so "qt" is padded with two spaces.
    EXPECT_EQ(testing::probeVideo(*movie.value()).brand, QStringLiteral("qt  "));
    settings.container = MovieContainer::mp4;
    // Forgets the changes of the two clips above, so that the count further down covers the
    // cancelled panels alone.
    rendering.clear();

    // A transparent background names a movie with alpha; the panel sees the name.
    core::ExportDestination::shared().setAskWhereToSave(true);
    // The container was set back to MP4 above, yet the suggested name ends in .mov: a transparent
    // background overrides the chosen container.
    settings.background = VideoBackgroundStyle::transparent;
    const Outcome cancelled = await<Outcome>([&](auto done) { m_manager.exportVideo(job, settings, done); });
    ASSERT_TRUE(cancelled.ok());
    EXPECT_FALSE(cancelled.value());
    EXPECT_TRUE(m_chooser->saves.last().suggestedName.endsWith(QStringLiteral(".mov")));
    const Outcome gif = await<Outcome>([&](auto done) { m_manager.exportGIF(job, settings, done); });
    EXPECT_TRUE(m_chooser->saves.last().suggestedName.endsWith(QStringLiteral(".gif")));
    // The flag is raised only after the panel has been confirmed.
    EXPECT_EQ(rendering.count(), 0); // a cancelled panel sets no flag

    // A camera path: 1080 × 1080 at 30 frames per second, whatever the video settings say.
    core::ExportDestination::shared().setAskWhereToSave(false);
    // Qt multiplies each new step on the right, so the second pose is a rotation applied to the
    // shifted point: (0, 0, 6) swings by 60° about the y axis to roughly (5.2, 0, 3). Both poses
    // are 6 units from the origin.
    QMatrix4x4 from, to;
    from.translate(0, 0, 6);
    to.rotate(60, 0, 1, 0);
    to.translate(0, 0, 6);
    const Outcome flight = await<Outcome>([&](auto done) { m_manager.exportCameraPathVideo(job, {from, to}, 0.1, false, false, done); });
    ASSERT_TRUE(flight.ok()) << flight.error().explanation().toStdString();
    EXPECT_TRUE(QFileInfo(*flight.value()).fileName().startsWith(QStringLiteral("Vase camera path ")));
    const auto probe = testing::probeVideo(*flight.value());
    EXPECT_EQ(probe.width, 1080);
    EXPECT_EQ(probe.frames, 3);
    // Three frames at 30 a second start at 0, 1/30 and 2/30 of a second, so the last one comes at
    // about 0.067.
    EXPECT_NEAR(probe.lastFrameTime, 2.0 / 30, 0.002);
    // Asking is turned on so that a panel, if one were opened, would show up in the chooser's
    // list.
    core::ExportDestination::shared().setAskWhereToSave(true);

    // One keyframe: refused before any panel.
    const int panels = int(m_chooser->saves.size());
    const Outcome path = await<Outcome>([&](auto done) { m_manager.exportCameraPathVideo(job, {QMatrix4x4()}, 1.0, true, true, done); });
    EXPECT_EQ(path.error().explanation(), QStringLiteral("Add at least two keyframes to export a camera path."));
    EXPECT_EQ(m_chooser->saves.size(), panels);

    // A failed render clears the flags and says why.
    core::ExportDestination::shared().setAskWhereToSave(false);
    core::GenerationJob broken = job;
    broken.glbPath = m_dir.writeFile(QStringLiteral("broken.glb"), "junk");
    const Outcome failed = await<Outcome>([&](auto done) { m_manager.exportVideo(broken, VideoExportSettings(), done); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().explanation(), QStringLiteral("The model couldn't be loaded for video rendering."));
    EXPECT_FALSE(m_manager.isRenderingVideo());
}

// A long clip stops within a frame when asked, and when the application quits (the session
// ends it, or the user does): nothing is written, its partial copy goes, and it reports as
// cancelled rather than failed.
TEST_F(ExportManagerTest, ALongRenderStopsAtOnceWhenCancelledOrWhenTheApplicationQuits)
{
    const core::GenerationJob job = makeJob();
    VideoExportSettings settings;
    settings.resolution = VideoResolution::square720;
    settings.seconds = 20; // 600 frames: minutes on a machine without a GPU
    settings.sourceBadge = false;
    // Both rounds use the same manager, so the second one also shows that a cancelled render
    // leaves it ready for another.
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quitting" : "Cancel");
        std::optional<Outcome> outcome;
        // Started without await, because the test has to act while the render is still running.
        m_manager.exportVideo(job, settings, [&](Outcome result) { outcome.emplace(std::move(result)); });
        // At least one finished frame is needed: before that there is no time per frame, and so no
        // estimate to check below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager.videoProgress() && m_manager.videoProgress()->done >= 1; }, 60000));
        const VideoRenderProgress progress = *m_manager.videoProgress();
        EXPECT_EQ(progress.total, 600);
        EXPECT_TRUE(progress.secondsLeft());
        EXPECT_TRUE(progress.text().startsWith(QStringLiteral("Frame %1 of 600 \u00B7 about ").arg(progress.done)))
            << progress.text().toStdString();

        QElapsedTimer clock;
        clock.start();
        if (quitting) {
            // The application's event loop ends: the manager hears the application quit.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        } else {
            m_manager.cancelVideoRender();
        }
        // The wait is longer than the five seconds allowed below, so a slow stop fails with its
        // measured time instead of just running out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        EXPECT_LT(clock.elapsed(), 5000) << "one frame, not the rest of the clip";
        ASSERT_TRUE(outcome->ok()) << outcome->error().explanation().toStdString();
        EXPECT_FALSE(outcome->value()) << "a stopped render reports as cancelled";
        EXPECT_FALSE(m_manager.isRenderingVideo());
        EXPECT_FALSE(m_manager.videoProgress());
        // The listing includes hidden files, so a partial copy left behind would show here.
        EXPECT_EQ(exported(), QStringList()) << "no movie and no partial copy";
    }
    // Nothing is running: a cancel does nothing.
    m_manager.cancelVideoRender();
}

// The three values are frames done, frames in all and seconds spent so far. The time left is the
// average per finished frame times the frames still to do.
TEST(VideoRenderProgress, TextsAndTimeLeft)
{
    // With no frame done there is no average to build on, so the text speaks of preparation even
    // though three seconds have passed.
    EXPECT_EQ((VideoRenderProgress{0, 120, 3.0}).text(), QStringLiteral("Preparing the model\u2026"));
    EXPECT_FALSE((VideoRenderProgress{0, 120, 3.0}).secondsLeft());
    // 15 seconds for 30 frames is half a second each, and 90 frames are left: 45 seconds.
    EXPECT_EQ((VideoRenderProgress{30, 120, 15.0}).secondsLeft(), 45.0);
    EXPECT_EQ((VideoRenderProgress{30, 120, 15.0}).text(), QStringLiteral("Frame 30 of 120 \u00B7 about 45 s left"));
    // 500 / 119 is about 4.2 seconds for the one frame left, shown as 4.
    EXPECT_EQ((VideoRenderProgress{119, 120, 500.0}).text(), QStringLiteral("Frame 119 of 120 \u00B7 about 4 s left"));
    // Once all frames are done the part about the time left is dropped, rather than shown as 0 s.
    EXPECT_EQ((VideoRenderProgress{120, 120, 60.0}).text(), QStringLiteral("Frame 120 of 120"));
}

} // namespace
} // namespace sculptory::exporting
