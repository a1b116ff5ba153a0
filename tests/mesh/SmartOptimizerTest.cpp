/*
 * Runs the mesh optimiser on small generated GLB models and checks the files, the result and the
 * metadata record it leaves behind. Most tests follow one path: a helper writes a textured or
 * plain ball into a temporary folder, a job is made for it, and `SmartOptimizer::optimize` writes
 * a version folder under "optimized" that the test then reads back from disk. Two tests skip the
 * files and call `resizeTextures` on a scene built in memory, so that the image objects themselves
 * can be compared. Expected numbers rest on the ball's 3968 triangles and on the texture sizes
 * each test picks. Tests that run the optimiser repeatedly in one folder depend on the order of
 * those runs, since later ones replace or number themselves after earlier ones.
 */
#include "mesh/MeshToolFixtures.h"

#include "mesh/OptimizationMetadata.h"
#include "mesh/SmartOptimizer.h"
#include "scene/Scene.h"
#include "scene/UsdzReader.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sculptory;
using namespace sculptory::mesh;
using namespace sculptory::scene;
namespace st = sculptory::testing;
using SmartOptimizer::Options;
using SmartOptimizer::VersionFolder;

namespace {

// A fixed UTC time handed to the optimiser in place of the clock, so that the `created_at` text in
// the record can be compared exactly.
const QDateTime kCreatedAt = QDateTime::fromString(QStringLiteral("2026-03-01T14:05:09Z"), Qt::ISODate);

// The tests compare whole warning lists, so both the wording and the order count. This one is
// expected first, even when nothing was simplified.
const QString kFirstWarning = QStringLiteral("Optimized copy created. Original preserved.");
// Expected when a reduction was asked for but none came about, as with the points model. A keep
// ratio that asks for no reduction does not bring it up.
const QString kNotSimplified = QStringLiteral("Mesh couldn't be simplified safely, so only textures were optimized.");
const QString kDetailsReduced = QStringLiteral("Small surface details may be reduced if they exist as geometry.");

// A ball of 64 × 62 = 3968 triangles, textured with a `textureWidth` × `textureHeight`
// base colour image when both are given.
QString writeBall(const st::TempDir& dir, int textureWidth = 0, int textureHeight = 0,
                  const QString& name = QStringLiteral("output.glb"))
{
    // 64 segments of 32 rings give two triangles per cell, except at the two poles, where a cell
    // has only one: 64 × (30 × 2 + 2) = 3968. Changing the sphere here breaks the triangle counts
    // written out in the tests.
    st::GltfFixture gltf;
    st::FixturePrimitive ball = st::uvSphere(1.0f, 64, 32);
    st::FixtureMaterial material;
    // Only the width decides whether there is a texture, so a caller must give both sides or
    // neither.
    if (textureWidth > 0)
        material.baseColorTexture = gltf.addImage(st::filledImage(textureWidth, textureHeight, QColor(200, 120, 40)));
    ball.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("ball", gltf.addMesh({ball}, "ball"))});
    return dir.writeFile(name, gltf.glb());
}

// Sets only what every test needs. The folder, the keep ratio and the OBJ writer stay at their
// defaults until a test changes them on the returned copy.
Options options(OptimizePreset preset, OptimizeStrength strength)
{
    Options o;
    o.preset = preset;
    o.strength = strength;
    o.createdAt = kCreatedAt;
    return o;
}

// An OBJ writer stand-in that writes a marker file and counts its calls.
SmartOptimizer::ObjExport countingObjExport(int& calls)
{
    // The counter is held by reference, so the caller's `int` must outlive every `Options` that
    // carries this writer.
    return [&calls](const Scene&, const QString& objPath) -> core::Status {
        ++calls;
        QFile file(objPath);
        // `QFile` does not create folders, so this fails unless the version folder already exists
        // when the optimiser calls the writer.
        if (!file.open(QIODevice::WriteOnly) || file.write("o\n") != 2)
            return core::AppError(QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("f"));
        return core::Done{};
    };
}

// Reads the written USDZ back and returns the size of the last diffuse image found, which is
// enough for models with a single texture. With no image, or a file that can't be read, the result
// is an invalid `QSize` that matches no expected size.
QSize textureSizeIn(const QString& usdzPath)
{
    auto read = UsdzReader::read(usdzPath);
    // A fatal ASSERT can't be used in a function that returns a value, so the failure is noted
    // here and the code below tests `ok()` again.
    EXPECT_TRUE(read.ok());
    QSize size;
    if (read.ok())
        read.value().rootNode().forEach([&size](const Node& node) {
            if (node.geometry)
                for (const MaterialPtr& m : node.geometry->materials)
                    if (m && m->diffuse.image())
                        size = m->diffuse.image()->image().size();
        });
    return size;
}

// A photo-like texture: noise of every colour, which no encoder can squeeze much.
QImage noise(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed makes every run produce the same pixels, and so the same encoded sizes to
    // compare.
    std::uint32_t state = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The unsigned arithmetic wraps at 32 bits, as the generator needs.
            state = state * 1664525u + 1013904223u;
            // The shift drops the lowest 8 bits, which repeat soonest in a generator of this kind.
            // The 24 left fill red, green and blue, and the mask sets alpha to opaque.
            image.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return image;
}

// Encodes in memory, so a test knows the exact byte count of the original. A quality of -1 leaves
// the choice to Qt.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray jpeg(const QImage& image, int quality) { return encoded(image, "JPEG", quality); }

} // namespace

// A shrunk texture keeps its encoding, and a texture that would weigh more shrunk (a JPEG
// saved coarser than the optimiser saves, a photo kept as PNG) stays as it was.
TEST(SmartOptimizer, AShrunkTextureNeverWeighsMoreThanTheOriginal)
{
    // At a cap of 512 each side halves, so a shrunk copy has a quarter of the pixels. That saves
    // weight unless the original was compressed much harder than the new copy is, as in the case
    // with quality 10.
    const QImage photo = noise(1024);
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray format;
        bool shrinks;
    };
    const Case cases[] = {
        {"fine JPEG", jpeg(photo, 95), "jpeg", true},
        {"coarse JPEG", jpeg(photo, 10), "jpeg", false},
        {"noise as PNG", encoded(photo, "PNG"), "png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto node = Node::make(QStringLiteral("n"));
        node->geometry = st::geometryOf(st::octahedron());
        auto material = std::make_shared<Material>();
        const MaterialImagePtr image = MaterialImage::fromEncoded(c.bytes, QStringLiteral("skin"));
        material->diffuse.contents = image;
        node->geometry->materials = {material};
        scene.rootNode().addChild(node);

        SmartOptimizer::resizeTextures(scene, 512);
        // Read again through the material, because resizing puts a new image into the slot while
        // `image` still points to the original.
        const MaterialImagePtr after = material->diffuse.image();
        EXPECT_EQ(after->format(), c.format) << "the encoding stays";
        EXPECT_LE(after->encodedData().size(), c.bytes.size());
        EXPECT_EQ(after->image().width(), c.shrinks ? 512 : 1024);
        if (!c.shrinks) {
            // Compares pointers, not pixels: a copy encoded anew at the same size would fail here.
            EXPECT_EQ(after, image) << "the original image itself";
        }
    }
}

// "Shrink mesh & textures" gives a lighter file than the GLB it starts from, for a ball with
// a photo-like JPEG texture.
TEST(SmartOptimizer, TheShrunkCopyIsLighterThanTheModelItReplaces)
{
    st::TempDir dir;
    st::GltfFixture gltf;
    st::FixturePrimitive ball = st::uvSphere(1.0f, 64, 32);
    st::FixtureMaterial material;
    material.baseColorTexture = gltf.addImageBytes(jpeg(noise(2048), 80), "image/jpeg");
    ball.material = gltf.addMaterial(material);
    gltf.addScene({gltf.addNode("ball", gltf.addMesh({ball}, "ball"))});
    const QString glb = dir.writeFile(QStringLiteral("output.glb"), gltf.glb());

    // Both strengths write to the same preset folder, so the second run replaces the files of the
    // first. The sizes must therefore be checked inside the loop.
    for (const OptimizeStrength strength : {OptimizeStrength::safe, OptimizeStrength::aggressive}) {
        SCOPED_TRACE(int(strength));
        auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), options(OptimizePreset::webApp, strength));
        ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
        EXPECT_LT(result->afterBytes, result->beforeBytes);
        ASSERT_TRUE(result->glbPath);
        EXPECT_EQ(QFileInfo(*result->glbPath).size(), result->afterBytes);
    }
}

TEST(SmartOptimizer, AJobWithoutItsModelHasNothingToOptimize)
{
    st::TempDir dir;
    // The first job names no GLB at all, the second names one that isn't on disk. Both must end
    // with the same message.
    for (const auto& job : {st::jobIn(dir.path()), st::jobIn(dir.path(), dir.filePath(QStringLiteral("unplugged.glb")))}) {
        auto result = SmartOptimizer::optimize(job, options(OptimizePreset::webApp, OptimizeStrength::safe));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().explanation(),
                  QStringLiteral("This job has no GLB to optimize. Is the workspace drive connected?"));
    }
    // Here the file exists but holds no GLB, so the run gets as far as loading and fails with a
    // different message.
    auto broken = SmartOptimizer::optimize(st::jobIn(dir.path(), dir.writeFile(QStringLiteral("x.glb"), "junk")),
                                           options(OptimizePreset::webApp, OptimizeStrength::safe));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().explanation(), QStringLiteral("The model couldn't be loaded for optimization."));
    // All three failed runs used this folder, so one check shows that none of them got as far as
    // creating its output folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("optimized"))));
}

TEST(SmartOptimizer, AggressiveWebCopyHalvesTexturesAndCutsTriangles)
{
    st::TempDir dir;
    const QString glb = writeBall(dir, 4096, 2048);
    // Kept to compare with the file after the run, since the optimiser must never alter its
    // source.
    const QByteArray glbBytes = st::readFile(glb);
    int objCalls = 0;
    Options o = options(OptimizePreset::webApp, OptimizeStrength::aggressive);
    o.objExport = countingObjExport(objCalls);

    auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), o);
    // The text after `<<` is evaluated only when the check fails, so `error()` is not called on a
    // successful result.
    ASSERT_TRUE(result.ok()) << result.error().explanation().toStdString();
    const QString folder = dir.filePath(QStringLiteral("optimized/web_app"));
    EXPECT_EQ(result->folderName, QStringLiteral("web_app"));
    EXPECT_EQ(result->usdzPath, folder + QStringLiteral("/model.usdz"));
    EXPECT_EQ(result->objPath, folder + QStringLiteral("/model.obj"));
    EXPECT_EQ(objCalls, 1);
    EXPECT_TRUE(result->simplified);
    EXPECT_EQ(result->beforeTriangles, 3968);
    EXPECT_LT(result->afterTriangles, 3968 / 2);
    EXPECT_EQ(result->beforeTexture, 4096);
    // The long side goes from 4096 to 1024, a factor of 0.25, and the short side follows from 2048
    // to 512.
    EXPECT_EQ(result->afterTexture, 1024);
    EXPECT_EQ(result->beforeBytes, glbBytes.size());
    EXPECT_EQ(result->glbPath, folder + QStringLiteral("/model.glb"));
    EXPECT_EQ(result->afterBytes, QFileInfo(*result->glbPath).size()) << "a GLB source weighs against the GLB copy";
    EXPECT_EQ(result->warnings, (QStringList{kFirstWarning, kDetailsReduced}));
    EXPECT_EQ(textureSizeIn(*result->usdzPath), QSize(1024, 512));
    EXPECT_EQ(st::readFile(glb), glbBytes);

    // Read back from disk, so the checks below cover what was saved as well as what the result
    // object says.
    const auto record = OptimizationMetadata::read(result->metadataPath);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->source_model, QStringLiteral("output.glb"));
    EXPECT_EQ(record->created_at, QStringLiteral("2026-03-01T14:05:09Z"));
    EXPECT_EQ(record->preset, QStringLiteral("web_app"));
    EXPECT_EQ(record->quality, QStringLiteral("aggressive"));
    EXPECT_EQ(record->texture_size, 1024);
    EXPECT_FALSE(record->preserve_silhouette);
    EXPECT_EQ(record->original_polygon_count, 3968);
    EXPECT_EQ(record->optimized_polygon_count, result->afterTriangles);
    EXPECT_EQ(record->original_file_size_bytes, glbBytes.size());
    EXPECT_EQ(record->optimized_file_size_bytes, result->afterBytes);
    // The list is compared in order. "meshoptimizer" belongs in it only when triangles were really
    // removed; the tests without a reduction expect it to be missing.
    EXPECT_EQ(record->tools_used, (QStringList{QStringLiteral("sculptory-scene"), QStringLiteral("meshoptimizer"),
                                               QStringLiteral("qimage")}));
    EXPECT_EQ(record->warnings, result->warnings);
}

TEST(SmartOptimizer, RecordsTheTextureSideTheCopyReallyHas)
{
    st::TempDir dir;
    // No texture at all under a cap of 1024: the copy has none.
    auto bare = SmartOptimizer::optimize(st::jobIn(dir.path(), writeBall(dir)),
                                         options(OptimizePreset::arUSDZ, OptimizeStrength::balanced));
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->beforeTexture, 0);
    EXPECT_EQ(bare->afterTexture, 0);
    EXPECT_EQ(OptimizationMetadata::read(bare->metadataPath)->texture_size, 0);

    // A texture already below the cap keeps its size.
    st::TempDir other;
    // A separate folder keeps this ball from overwriting the "output.glb" of the first run. The
    // recorded side is the longer one, 300 of 300 × 200, and not the cap.
    auto small = SmartOptimizer::optimize(st::jobIn(other.path(), writeBall(other, 300, 200)),
                                          options(OptimizePreset::webApp, OptimizeStrength::safe));
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->afterTexture, 300);
    EXPECT_EQ(OptimizationMetadata::read(small->metadataPath)->texture_size, 300);
}

TEST(SmartOptimizer, HighQualityLeavesTexturesAloneWhateverTheStrength)
{
    for (const OptimizeStrength strength : kAllOptimizeStrengths) {
        SCOPED_TRACE(toRaw(strength).toStdString());
        st::TempDir dir;
        auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), writeBall(dir, 300, 200)),
                                               options(OptimizePreset::highQuality, strength));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->folderName, QStringLiteral("high_quality"));
        EXPECT_EQ(result->afterTexture, 300);
        EXPECT_EQ(textureSizeIn(*result->usdzPath), QSize(300, 200));
        const auto record = OptimizationMetadata::read(result->metadataPath);
        ASSERT_TRUE(record);
        // An image of 300 × 200 keeps its size under the web preset too, so the missing "qimage"
        // entry is what shows that this preset runs no texture step.
        EXPECT_FALSE(record->tools_used.contains(QStringLiteral("qimage")));
        EXPECT_EQ(record->texture_size, 300);
        EXPECT_EQ(record->quality, toRaw(strength));
        // Holds for every strength except aggressive, even though this preset leaves the textures
        // alone.
        EXPECT_EQ(record->preserve_silhouette, strength != OptimizeStrength::aggressive);
    }
}

TEST(SmartOptimizer, CustomKeepRatiosAreClampedAndRecordedAsCustom)
{
    st::TempDir dir;
    const QString glb = writeBall(dir);
    // A ratio of 5 is cut to 1, and from 0.999 upwards no simplification runs at all. The count
    // stays at 3968 and there is no warning about a mesh that couldn't be simplified, because no
    // reduction was asked for.
    for (const float ratio : {1.0f, 5.0f, 0.9995f, 0.999f}) {
        SCOPED_TRACE(ratio);
        Options o = options(OptimizePreset::highQuality, OptimizeStrength::safe);
        o.customKeepRatio = ratio;
        auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), o);
        ASSERT_TRUE(result.ok());
        EXPECT_FALSE(result->simplified);
        EXPECT_EQ(result->afterTriangles, 3968);
        EXPECT_EQ(result->warnings, (QStringList{kFirstWarning}));
        const auto record = OptimizationMetadata::read(result->metadataPath);
        // A custom ratio takes the place of the strength in the record: "custom" is written
        // although the options say safe.
        EXPECT_EQ(record->quality, QStringLiteral("custom"));
        EXPECT_EQ(record->tools_used, QStringList{QStringLiteral("sculptory-scene")});
    }
    Options lowest = options(OptimizePreset::highQuality, OptimizeStrength::safe);
    lowest.customKeepRatio = 0.0f; // taken as 0.01
    auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), lowest);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->simplified);
    // One percent of 3968 is about 39 triangles. The limit of 992 leaves room for a simplifier
    // that stops before it reaches its target.
    EXPECT_LT(result->afterTriangles, 3968 / 4);
    // Just under the ratio from which a pass would change nothing, it still runs.
    Options nearlyAll = options(OptimizePreset::highQuality, OptimizeStrength::safe);
    // 3968 × 0.998 is about 3960, so the pass has only some eight triangles to remove, yet it must
    // run and be reported as a simplification.
    nearlyAll.customKeepRatio = 0.998f;
    auto trimmed = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), nearlyAll);
    ASSERT_TRUE(trimmed.ok());
    EXPECT_TRUE(trimmed->simplified);
    EXPECT_LT(trimmed->afterTriangles, 3968);
}

TEST(SmartOptimizer, TheArPresetWritesNoObjAndFailsWithoutItsUsdz)
{
    st::TempDir dir;
    const QString glb = writeBall(dir);
    int objCalls = 0;
    Options o = options(OptimizePreset::arUSDZ, OptimizeStrength::aggressive);
    // A writer is supplied on purpose: the count of 0 then shows that the preset skips the OBJ,
    // not that there was nothing to call.
    o.objExport = countingObjExport(objCalls);
    auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), o);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(objCalls, 0);
    EXPECT_FALSE(result->objPath);
    // The full listing, sorted by name as `QDir` does by default, so a stray temporary file left
    // in the folder would fail the test too.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("optimized/ar_usdz"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("model.glb"), QStringLiteral("model.usdz"), QStringLiteral("optimization.json")}));

    // A folder in the model's place cannot be replaced: nothing is written, the folder stays.
    st::TempDir blocked;
    // Writing a file below "model.usdz" turns that path into a folder that isn't empty, which a
    // plain file can't replace.
    blocked.writeFile(QStringLiteral("optimized/ar_usdz/model.usdz/keep"), "x");
    auto failed = SmartOptimizer::optimize(st::jobIn(blocked.path(), writeBall(blocked)), o);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().explanation(), QStringLiteral("Writing the optimized model failed."));
    EXPECT_TRUE(QFileInfo(blocked.filePath(QStringLiteral("optimized/ar_usdz"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(blocked.filePath(QStringLiteral("optimized/ar_usdz/optimization.json"))));
}

TEST(SmartOptimizer, MeshesThatCannotBeSimplifiedKeepTheirGeometry)
{
    st::TempDir dir;
    st::GltfFixture gltf;
    st::FixturePrimitive points;
    points.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0};
    // Read as triangles, these six indices would count as two, so the zero counts below show that
    // the primitive's mode is respected.
    points.indices = {0, 1, 2, 3, 4, 5};
    points.mode = 0; // points: nothing to simplify
    gltf.addScene({gltf.addNode("points", gltf.addMesh({points}))});
    const QString glb = dir.writeFile(QStringLiteral("points.glb"), gltf.glb());

    auto result = SmartOptimizer::optimize(st::jobIn(dir.path(), glb),
                                           options(OptimizePreset::webApp, OptimizeStrength::aggressive));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->beforeTriangles, 0); // points are not counted
    EXPECT_EQ(result->afterTriangles, 0);
    EXPECT_FALSE(result->simplified);
    EXPECT_EQ(result->warnings, (QStringList{kFirstWarning, kNotSimplified}));
    const auto record = OptimizationMetadata::read(result->metadataPath);
    // "qimage" is listed although this model has no texture: the web preset's texture step is
    // recorded whether or not it found an image to shrink.
    EXPECT_EQ(record->tools_used, (QStringList{QStringLiteral("sculptory-scene"), QStringLiteral("qimage")}));
}

TEST(SmartOptimizer, VersionFoldersByNameAndByNextNumber)
{
    st::TempDir dir;
    const QString glb = writeBall(dir);
    const core::GenerationJob job = st::jobIn(dir.path(), glb);
    Options named = options(OptimizePreset::highQuality, OptimizeStrength::safe);
    named.folder = VersionFolder::named(QStringLiteral("simplified_4"));
    named.customKeepRatio = 0.5f;
    auto four = SmartOptimizer::optimize(job, named);
    ASSERT_TRUE(four.ok());
    EXPECT_EQ(four->usdzPath, dir.filePath(QStringLiteral("optimized/simplified_4/model.usdz")));
    // The folder name doesn't affect the record, which still names the preset from the options.
    EXPECT_EQ(OptimizationMetadata::read(four->metadataPath)->preset, QStringLiteral("high_quality"));

    // The name the inspector shows next, then two runs that each get a folder of their own.
    dir.makeDir(QStringLiteral("optimized/simplified_x"));
    // Neither this folder nor "simplified_x" carries a version number, so both must be passed
    // over. The highest number is then 4 and the next is 5; the unused numbers 1 to 3 are not
    // filled in.
    dir.makeDir(QStringLiteral("optimized/web_app"));
    // Asking for the name reserves nothing: the run that follows still gets "simplified_5" itself.
    EXPECT_EQ(SmartOptimizer::nextSimplifyFolder(job), QStringLiteral("simplified_5"));
    Options next = named;
    next.folder = VersionFolder::nextSimplified();
    auto five = SmartOptimizer::optimize(job, next);
    auto six = SmartOptimizer::optimize(job, next);
    ASSERT_TRUE(five.ok() && six.ok());
    EXPECT_EQ(five->folderName, QStringLiteral("simplified_5"));
    EXPECT_EQ(six->folderName, QStringLiteral("simplified_6"));

    Options escaping = named;
    // Seen from "optimized", this name leads to "outside" next to it in the job folder. The run
    // must be refused, and nothing may appear there.
    escaping.folder = VersionFolder::named(QStringLiteral("../outside"));
    EXPECT_FALSE(SmartOptimizer::optimize(job, escaping).ok());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("outside"))));
}

TEST(SmartOptimizer, RunningAgainIntoTheSameFolderReplacesItsModels)
{
    st::TempDir dir;
    const QString glb = writeBall(dir);
    int objCalls = 0;
    Options o = options(OptimizePreset::webApp, OptimizeStrength::balanced);
    o.objExport = countingObjExport(objCalls);
    ASSERT_TRUE(SmartOptimizer::optimize(st::jobIn(dir.path(), glb), o).ok());
    // A file the optimiser didn't write. The second run replaces its own models and record but
    // must leave this one in place.
    dir.writeFile(QStringLiteral("optimized/web_app/notes.txt"), "mine");
    // The changed strength makes the two records differ, so reading "safe" below proves that the
    // second run rewrote the file.
    o.strength = OptimizeStrength::safe;
    auto again = SmartOptimizer::optimize(st::jobIn(dir.path(), glb), o);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(objCalls, 2);
    EXPECT_EQ(OptimizationMetadata::read(again->metadataPath)->quality, QStringLiteral("safe"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("optimized/web_app/notes.txt"))));
}

TEST(SmartOptimizer, TexturesShrinkToTheCapTruncatingEachSide)
{
    struct Case {
        QSize before;
        int cap;
        QSize after;
    };
    // For 3000 × 1 the short side becomes 1 × 512 / 3000 = 0.17, which truncates to 0 and is
    // raised to 1. For 561 the factor 512 / 561 is rounded slightly down, so 561 times it falls
    // just short of 512 and truncates to 511. An image of 400 is below the cap and isn't touched.
    for (const Case& c : {Case{{3000, 1}, 512, {512, 1}}, Case{{561, 561}, 512, {511, 511}},
                          Case{{400, 400}, 512, {400, 400}}}) {
        SCOPED_TRACE(c.before.width());
        Scene scene;
        auto node = Node::make(QStringLiteral("n"));
        node->geometry = st::geometryOf(st::octahedron());
        auto material = std::make_shared<Material>();
        const MaterialImagePtr image = MaterialImage::fromImage(st::filledImage(c.before.width(), c.before.height(), Qt::gray),
                                                                QStringLiteral("t.png"));
        material->diffuse.contents = image;
        material->roughness.contents = image; // one image in two slots
        material->specular.contents = image;  // a slot the optimiser leaves alone
        node->geometry->materials = {material};
        scene.rootNode().addChild(node);

        SmartOptimizer::resizeTextures(scene, c.cap);
        EXPECT_EQ(material->diffuse.image()->image().size(), c.after);
        // Slots that shared one image must still share one afterwards; two separate copies of
        // equal size would fail this pointer comparison.
        EXPECT_EQ(material->roughness.image(), material->diffuse.image());
        EXPECT_EQ(material->specular.image(), image);
        // In the first case the specular slot still holds the image 3000 wide, yet 512 is
        // expected, so `inspect` must leave that slot out of its maximum.
        EXPECT_EQ(SmartOptimizer::inspect(scene).maxTexture, std::max(c.after.width(), c.after.height()));
    }
}
