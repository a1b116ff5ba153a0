/*
 * Checks the import of outside model files into job folders. Small models are built in memory or
 * as text, written to a temporary source folder and handed to ModelImporter::importModel with a
 * fixed time; the tests then compare the returned job with the files in its folder and read the
 * written USDZ and GLB back to count triangles and sample a texel. The refusals and the full disk
 * are checked for both their wording and an empty jobs folder afterwards. Source and jobs folders
 * are kept apart, so whatever stands in the jobs folder was put there by the import.
 */
#include "scene/GltfFixture.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include "ExternalTools.h"

#include "export/ExportFormat.h"
#include "export/ModelImporter.h"
#include "export/ThreeMFWriter.h"
#include "scene/GltfReader.h"
#include "scene/Scene.h"
#include "scene/UsdzReader.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace sculptory;
namespace st = sculptory::testing;
namespace ModelImporter = sculptory::exporting::ModelImporter;

namespace {

// A fixed time makes the date part of each job id predictable: imported-20260301-140509 and four
// hex digits.
const QDateTime kNow(QDate(2026, 3, 1), QTime(14, 5, 9));

// A cube of 12 triangles with a plain colour and no picture, so the job made from it has a texture
// size of 0.
QByteArray cubeGlb()
{
    st::GltfFixture gltf;
    st::FixturePrimitive cube = st::unitCube();
    st::FixtureMaterial material;
    material.baseColorFactor = {0.8, 0.3, 0.1, 1};
    cube.material = gltf.addMaterial(material);
    // Read from the inside out: the mesh gets an index, the node refers to it, and the scene
    // refers to the node.
    gltf.addScene({gltf.addNode("cube", gltf.addMesh({cube}))});
    return gltf.glb();
}

// A textured square of two triangles with its material library and texture beside it.
QString writeObjWithMtl(const st::TempDir& dir)
{
    // The edge of 4 pixels comes back later as the job's texture size.
    QImage texture(4, 4, QImage::Format_RGB32);
    texture.fill(Qt::green);
    texture.save(dir.filePath(QStringLiteral("skin.png")));
    dir.writeFile(QStringLiteral("square.mtl"), "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n");
    // The library and the picture are named without a folder, so all three files have to stand
    // side by side. Each face corner pairs a position with a coordinate, both counted from 1.
    return dir.writeFile(QStringLiteral("square.obj"), "mtllib square.mtl\n"
                                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                                       "usemtl skin\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
}

// A binary STL of a tetrahedron: four triangles.
QByteArray tetrahedronStl()
{
    // The layout is an 80-byte header, a 32-bit count and 50 bytes for each triangle: 12 for the
    // normal, 36 for the corners and 2 for the attribute field. Four triangles make 84 + 4 x 50 =
    // 284 bytes.
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    // The header must not begin with "solid", the word that opens a text STL.
    QByteArray bytes(80, '\0');
    const std::uint32_t count = 4;
    // The count and the floats are copied as they lie in memory, which matches STL's little-endian
    // order only on a little-endian machine.
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& face : faces) {
        // A zero normal leaves the facing to the order of the corners.
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (const int corner : face)
            bytes.append(reinterpret_cast<const char*>(corners[corner]), 12);
        bytes.append(2, '\0');
    }
    return bytes;
}

// The same tetrahedron as the STL, but with four shared vertices. Each face line starts with its
// number of corners, so "3 0 2 1" is one triangle.
QByteArray tetrahedronPly()
{
    return "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
           "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
}

// A tetrahedron in a 3MF package, as a slicer would save it.
QByteArray tetrahedron3mf()
{
    mesh::BakedMesh tetrahedron;
    tetrahedron.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Three indices to a triangle: 12 numbers make the four faces.
    tetrahedron.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    return exporting::ThreeMFWriter::encode(tetrahedron).value();
}

// Triangles of the GLB at `path`, or -1 when it cannot be read.
std::int64_t glbTriangles(const QString& path)
{
    auto read = scene::GltfReader::read(path);
    // No model has -1 triangles, so a failed read shows up as a mismatch in the caller's
    // comparison.
    return read.ok() ? ModelImporter::triangleCount(read.value()) : -1;
}

// Triangles of the USDZ at `path`, or -1 when it cannot be read.
std::int64_t usdzTriangles(const QString& path)
{
    auto read = scene::UsdzReader::read(path);
    return read.ok() ? ModelImporter::triangleCount(read.value()) : -1;
}

// A texel of the base colour image of the scene's first material, or an invalid colour.
QColor firstTexel(const scene::Scene& scene)
{
    // A default QColor is invalid and equals no real colour, so a model that lost its texture
    // fails the comparison. The picture has to be at least 2 x 2 for the texel at (1, 1).
    QColor texel;
    scene.rootNode().forEach([&texel](const scene::Node& node) {
        if (node.geometry && !node.geometry->materials.empty())
            if (const auto image = node.geometry->materials.front()->diffuse.image())
                texel = image->image().pixelColor(1, 1);
    });
    return texel;
}

QStringList entriesOf(const QString& folder)
{
    // Hidden entries are listed too, so a leftover dot file would show in the comparisons. Sorting
    // by name puts capitals before small letters: "Robot Cube.glb" comes before "output.glb".
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(ModelImporter, AGlbBecomesAFinishedJobWithItsOwnFolder)
{
    st::TempDir sources;
    st::TempDir jobs;
    // The blank in the name has to survive in both the job's name and the copy of the source.
    const QString source = sources.writeFile(QStringLiteral("Robot Cube.glb"), cubeGlb());
    auto imported = ModelImporter::importModel(source, jobs.path(), kNow);
    ASSERT_TRUE(imported.ok()) << imported.error().explanation().toStdString();
    const core::GenerationJob& job = imported.value();

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^imported-20260301-140509-[0-9a-f]{4}$")).match(job.id).hasMatch())
        << job.id.toStdString();
    const QString folder = jobs.filePath(job.id);
    EXPECT_EQ(job.jobFolderPath, folder);
    EXPECT_EQ(job.name, QStringLiteral("Robot Cube"));
    EXPECT_EQ(job.createdAt, kNow);
    // These belong to generated models; an import carries fixed values for the preset and the
    // seed, while the run time, the input pictures, the output mode and the generator stay unset.
    EXPECT_EQ(job.preset, core::GenerationPreset::balanced);
    EXPECT_EQ(job.seed, 0u);
    EXPECT_EQ(job.status, core::JobStatus::completed);
    EXPECT_EQ(job.backendID, QStringLiteral("imported"));
    EXPECT_FALSE(job.runtimeSeconds);
    EXPECT_FALSE(job.inputImagePath);
    EXPECT_FALSE(job.preparedImagePath);
    EXPECT_EQ(job.glbPath, folder + QStringLiteral("/output.glb"));
    EXPECT_EQ(job.usdzPath, folder + QStringLiteral("/output.usdz"));
    EXPECT_EQ(job.previewImagePath, folder + QStringLiteral("/preview.png"));
    EXPECT_FALSE(job.errorMessage);
    // Triangles, texture size and file size: six faces of two triangles, no picture, and the bytes
    // of the source file.
    EXPECT_EQ(job.meshStats, (core::MeshStats{12, 0, QFileInfo(source).size()}));
    for (const exporting::ExportFormat format : exporting::kAllExportFormats)
        EXPECT_TRUE(exporting::isAvailable(format, job)) << exporting::toRaw(format).toStdString();
    EXPECT_FALSE(job.outputMode);
    EXPECT_FALSE(job.optimizedModelPath);
    EXPECT_FALSE(job.generatorID);
    EXPECT_EQ(job.imported, true);
    // The job has to come back equal after a round trip through JSON, unset fields included.
    EXPECT_EQ(core::GenerationJob::fromJson(job.toJson()), job);

    EXPECT_EQ(entriesOf(folder), (QStringList{QStringLiteral("Robot Cube.glb"), QStringLiteral("output.glb"),
                                              QStringLiteral("output.usdz"), QStringLiteral("preview.png")}));
    // A GLB is kept byte for byte and not encoded again.
    EXPECT_EQ(st::readFile(folder + QStringLiteral("/output.glb")), st::readFile(source));
    EXPECT_EQ(usdzTriangles(folder + QStringLiteral("/output.usdz")), 12);
    const QImage preview(folder + QStringLiteral("/preview.png"));
    EXPECT_EQ(preview.size(), QSize(512, 512));
    EXPECT_TRUE(preview.hasAlphaChannel());
}

// Every other model is written as a GLB beside its USDZ, so that it can be simplified,
// optimised and exported to every format like a generated one.
TEST(ModelImporter, ObjStlPly3mfAndBinaryUsdzFilesBecomeJobsWithAUsdzAndAGlb)
{
    st::TempDir sources;
    // A package whose layer is in USD's binary form, as Pixar's tools write it.
    QFile pixar(sculptory::testing::fixturePath(QStringLiteral("scene/usdc/08_ngons_uvmap.usdz")));
    // The fixture is opened once and read once below, while the list of cases is built; its
    // contents then go by another name, which the job has to take over.
    ASSERT_TRUE(pixar.open(QIODevice::ReadOnly));
    struct Case {
        QString source;
        QString name;
        std::int64_t triangles;
    };
    // The suffixes come in mixed case on purpose, since the reader has to be chosen whatever the
    // case. The name is the file name without its suffix, in its own spelling.
    const std::vector<Case> cases = {
        {writeObjWithMtl(sources), QStringLiteral("square"), 2},
        {sources.writeFile(QStringLiteral("tetra.stl"), tetrahedronStl()), QStringLiteral("tetra"), 4},
        {sources.writeFile(QStringLiteral("Tetra.PLY"), tetrahedronPly()), QStringLiteral("Tetra"), 4},
        {sources.writeFile(QStringLiteral("Shape.STL"), tetrahedronStl()), QStringLiteral("Shape"), 4},
        {sources.writeFile(QStringLiteral("ngons.usdz"), pixar.readAll()), QStringLiteral("ngons"), 6},
        {sources.writeFile(QStringLiteral("Part.3mf"), tetrahedron3mf()), QStringLiteral("Part"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // A fresh jobs folder for each case, removed at the end of the turn.
        st::TempDir jobs;
        auto imported = ModelImporter::importModel(c.source, jobs.path(), kNow);
        ASSERT_TRUE(imported.ok()) << imported.error().explanation().toStdString();
        const core::GenerationJob& job = imported.value();
        const QString fileName = QFileInfo(c.source).fileName();
        EXPECT_EQ(job.name, c.name);
        EXPECT_EQ(job.glbPath, job.jobFolderPath + QStringLiteral("/output.glb"));
        EXPECT_EQ(job.usdzPath, job.jobFolderPath + QStringLiteral("/output.usdz"));
        ASSERT_TRUE(job.meshStats);
        EXPECT_EQ(job.meshStats->triangles, c.triangles);
        // The size is that of the source file, not of the GLB or USDZ written from it.
        EXPECT_EQ(job.meshStats->fileSizeBytes, QFileInfo(c.source).size());
        EXPECT_EQ(usdzTriangles(*job.usdzPath), c.triangles);
        EXPECT_EQ(glbTriangles(*job.glbPath), c.triangles);
        // The validator judges the GLB independently; reading it back with our own reader could
        // miss a mistake that reader and writer share.
        EXPECT_EQ(st::gltfValidatorErrors(*job.glbPath), QStringLiteral("errors 0"));
        for (const exporting::ExportFormat format : exporting::kAllExportFormats)
            EXPECT_TRUE(exporting::isAvailable(format, job)) << exporting::toRaw(format).toStdString();
        QStringList expected{fileName, QStringLiteral("output.glb"), QStringLiteral("output.usdz"), QStringLiteral("preview.png")};
        // The source's place in the listing depends on its name: "Part.3mf" sorts before
        // "output.glb", "tetra.stl" after "preview.png". Sorting here gives the order entriesOf
        // returns.
        expected.sort();
        EXPECT_EQ(entriesOf(job.jobFolderPath), expected);
        EXPECT_EQ(job.previewImagePath, job.jobFolderPath + QStringLiteral("/preview.png"));
    }
}

TEST(ModelImporter, TheObjMaterialLibraryAndTextureReachTheImportedCopy)
{
    st::TempDir sources;
    st::TempDir jobs;
    auto imported = ModelImporter::importModel(writeObjWithMtl(sources), jobs.path(), kNow);
    ASSERT_TRUE(imported.ok());
    auto read = scene::UsdzReader::read(*imported->usdzPath);
    ASSERT_TRUE(read.ok());
    // The texture was filled with one pure green, so a single texel tells whether the right
    // picture came through. A missing picture would give an invalid colour instead.
    EXPECT_EQ(firstTexel(read.value()), QColor(Qt::green));

    // A textured model: the library counts it as textured, and its GLB carries the texture.
    ASSERT_TRUE(imported->meshStats);
    EXPECT_EQ(imported->meshStats->textureSize, 4);
    ASSERT_TRUE(imported->glbPath);
    auto glb = scene::GltfReader::read(*imported->glbPath);
    ASSERT_TRUE(glb.ok());
    EXPECT_EQ(firstTexel(glb.value()), QColor(Qt::green));
}

TEST(ModelImporter, FilesWithoutTrianglesOrNotModelsAreRefusedLeavingNothing)
{
    st::TempDir sources;
    st::TempDir jobs;
    struct Case {
        QString source;
        QString explanation; // the start of it; the reader's own reason follows
        QString reason;
    };
    // Each case stops at another stage: a suffix no reader takes, contents that do not match the
    // suffix, a file that is not there, a USD layer with a proper opening mark but only zeros
    // behind it, and an OBJ that reads well but holds only lines. The last one has an explanation
    // of its own, without the file's name.
    const std::vector<Case> cases = {
        {sources.writeFile(QStringLiteral("notes.abc"), "just some text"),
         QStringLiteral("notes.abc couldn't be read as a 3D model"), QStringLiteral("isn't a model file")},
        {sources.writeFile(QStringLiteral("broken.glb"), "glTF but not really"),
         QStringLiteral("broken.glb couldn't be read as a 3D model"), QStringLiteral("damaged")},
        {sources.filePath(QStringLiteral("missing.stl")), QStringLiteral("missing.stl couldn't be read as a 3D model"),
         QStringLiteral("can't be opened")},
        {sources.writeFile(QStringLiteral("header.usdz"), "PXR-USDC" + QByteArray(80, '\0')),
         QStringLiteral("header.usdz couldn't be read as a 3D model"), QStringLiteral("its USD layer is damaged")},
        {sources.writeFile(QStringLiteral("wire.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n"),
         QStringLiteral("The file contains no geometry."), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        auto imported = ModelImporter::importModel(c.source, jobs.path(), kNow);
        ASSERT_FALSE(imported.ok());
        const sculptory::core::AppError& error = imported.error();
        EXPECT_EQ(error.title(), QStringLiteral("Import failed"));
        EXPECT_TRUE(error.explanation().startsWith(c.explanation)) << error.explanation().toStdString();
        EXPECT_TRUE(error.explanation().contains(c.reason)) << error.explanation().toStdString();
        // The message may name the file but not the folder it lies in.
        EXPECT_FALSE(error.explanation().contains(sources.path()));
        // Never "choose a USDZ file" for a USDZ, nor a GLB for a GLB.
        const QString own = QFileInfo(c.source).suffix().toUpper();
        // The suffix is looked for as a word between blanks, so that " USDZ " is caught but the
        // letters inside a longer word or a file name are not.
        EXPECT_FALSE(error.suggestedFix().contains(QLatin1Char(' ') + own + QLatin1Char(' '))) << error.suggestedFix().toStdString();
        // The jobs folder is shared by all the cases, so anything a refused import left behind
        // would show at once.
        EXPECT_TRUE(entriesOf(jobs.path()).isEmpty());
    }
}

TEST(ModelImporter, ImportsInTheSameSecondGetFoldersOfTheirOwn)
{
    st::TempDir sources;
    st::TempDir jobs;
    const QString source = sources.writeFile(QStringLiteral("tetra.stl"), tetrahedronStl());
    // A set drops repeated ids, so three entries prove three different ones. The time is the same
    // each time, which leaves the four hex digits to tell the folders apart.
    std::set<QString> ids;
    for (int i = 0; i < 3; ++i) {
        auto imported = ModelImporter::importModel(source, jobs.path(), kNow);
        ASSERT_TRUE(imported.ok());
        ids.insert(imported->id);
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(entriesOf(jobs.path()).size(), 3);
}

// Until the import is done its folder says so: a kill part way leaves a folder the next
// start can tell from a finished import's (which the first test finds without the marker).
TEST(ModelImporter, ANewImportFolderIsMarkedUnfinishedUntilTheImportIsDone)
{
    st::TempDir jobs;
    const auto name = ModelImporter::createImportFolder(jobs.path(), kNow);
    ASSERT_TRUE(name.ok());
    // createImportFolder gives the folder's name, not its path.
    const QString folder = jobs.filePath(name.value());
    EXPECT_TRUE(ModelImporter::isUnfinishedImport(folder));
    ModelImporter::markFinished(folder);
    EXPECT_FALSE(ModelImporter::isUnfinishedImport(folder));
    // The mark must be gone without a trace; entriesOf would list it even if it were hidden.
    EXPECT_TRUE(entriesOf(folder).isEmpty());

    // A jobs folder that is not named is no folder: nothing goes into the working folder.
    const QString previous = QDir::currentPath();
    // With the jobs folder as the working folder, a folder made from the empty or the relative
    // root would land where the last check looks.
    ASSERT_TRUE(QDir::setCurrent(jobs.path()));
    for (const QString& root : {QString(), QStringLiteral("Jobs")}) {
        const auto refused = ModelImporter::createImportFolder(root, kNow);
        ASSERT_FALSE(refused.ok()) << root.toStdString();
        EXPECT_EQ(refused.error().title(), QStringLiteral("Import failed"));
    }
    // The working folder belongs to the whole process, so it is put back before other tests run
    // and before the temporary folder goes away.
    QDir::setCurrent(previous);
    EXPECT_EQ(entriesOf(jobs.path()), QStringList{name.value()});
}

TEST(ModelImporter, AWorkspaceWithNoRoomLeftSaysSoAndKeepsNothing)
{
    st::TempDir sources;
    st::TempDir dir;
    QString whyNot;
    // A file system of 256 KiB in memory can be filled without touching the real disk. Where it
    // cannot be mounted the test is skipped with the reason. It is declared after dir, so it is
    // destroyed before the folder it is mounted in.
    const auto disk = st::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("full")), 256 * 1024, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    // The jobs folder is made while there is still room, and the source lies outside the small
    // disk; only the import's own writing can then fail.
    const QString jobs = dir.makeDir(QStringLiteral("full/Jobs"));
    const QString source = sources.writeFile(QStringLiteral("cube.glb"), cubeGlb());
    disk->fill();

    auto imported = ModelImporter::importModel(source, jobs, kNow);
    ASSERT_FALSE(imported.ok());
    const QString why = imported.error().explanation();
    EXPECT_TRUE(why.startsWith(QStringLiteral("The imported copy couldn't be written to the workspace: "))) << why.toStdString();
    // The system's own reason has to reach the user behind the general sentence.
    EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << why.toStdString();
    EXPECT_TRUE(entriesOf(jobs).isEmpty()) << entriesOf(jobs).join(", ").toStdString();
}

TEST(ModelImporter, KnowsTheExtensionsItTakesInAnyCase)
{
    // The lists are compared in order, so moving an extension fails here as well as dropping one.
    EXPECT_EQ(ModelImporter::supportedExtensions(),
              (QStringList{QStringLiteral("glb"), QStringLiteral("gltf"), QStringLiteral("usdz"), QStringLiteral("usd"),
                           QStringLiteral("usdc"), QStringLiteral("obj"), QStringLiteral("stl"), QStringLiteral("ply"),
                           QStringLiteral("3mf")}));
    // None of these files exist: the answer comes from the name alone.
    for (const char* path : {"a.glb", "/x/b.GLTF", "c.UsdZ", "d.obj", "e.Stl", "f.ply", "g.usdc", "h.3MF"})
        EXPECT_TRUE(ModelImporter::isSupported(QString::fromLatin1(path))) << path;
    // "glb" without a dot is a whole file name and has no suffix.
    for (const char* path : {"b.fbx", "c", "d.png", "glb"})
        EXPECT_FALSE(ModelImporter::isSupported(QString::fromLatin1(path))) << path;
}
