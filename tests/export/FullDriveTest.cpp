// Every export writer on a drive that fills up under it: the error says the drive is full in
// the system's words, never "Unknown error", and nothing of the attempt stays behind. The
// drive keeps a few pages free, so that each writer gets part of its file out before the
// drive refuses more (a write cut short, not one refused at once).

#include "export/ExportError.h"
#include "export/ModelExport.h"
#include "export/ProjectArchive.h"
#include "export/VideoEncoder.h"

#include "SnapshotFixtures.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace sculptory::exporting {
namespace {

using testing::TempDir;

// Carries one 32-bit value from pixel to pixel, row by row, and lets the multiplication wrap,
// which is defined for unsigned types. The same seed and size therefore give the same picture, and
// OR-ing in 0xFF000000 makes each pixel opaque.
QImage noise(int width, int height, std::uint32_t seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, seed | 0xFF000000u);
        }
    return image;
}

// The snapshot model with a texture of noise, which does not compress: every format's file
// is far larger than the room the drive keeps.
QString noisyModel(const TempDir& dir)
{
    testing::GltfFixture gltf;
    testing::FixtureMaterial material;
    material.baseColorTexture = gltf.addImage(noise(256, 256, 7), "noise");
    testing::FixturePrimitive ball = testing::snapshotBall(0.5f, 0.5f);
    ball.material = gltf.addMaterial(material);
    testing::FixturePrimitive box = testing::snapshotBox(1.0f, -0.5f);
    // Both shapes share one material, so the noise picture is referred to through a single
    // material entry.
    box.material = ball.material;
    gltf.addScene({gltf.addNode("model", gltf.addMesh({ball, box}, "model"))});
    return dir.writeFile(QStringLiteral("model/output.glb"), gltf.glb());
}

// Feeds 12 noise frames to an encoder and returns the first error, whether it comes from opening,
// adding or finishing, since buffered output may meet the full drive late. After a failed frame
// finish() is not called, and the local holding the encoder is gone before the caller lists the
// folder.
core::Status movie(const QString& path, VideoEncoder::Format format)
{
    auto encoder = VideoEncoder::open(path, {format, 128, 128, 30, 0.1});
    if (!encoder)
        return encoder.error();
    for (std::uint32_t frame = 0; frame < 12; ++frame)
        if (core::Status added = encoder.value()->addFrame(noise(128, 128, frame)); !added)
            return added;
    return encoder.value()->finish();
}

// Drops the report, so that the conversions fit the same signature as the other writers.
core::Status statusOf(const core::Result<PrintReport>& result)
{
    if (!result)
        return result.error();
    return core::Done{};
}

TEST(ExportOnAFullDrive, EveryWriterSaysTheDriveIsFullAndLeavesNothing)
{
    TempDir dir;
    QString whyNot;
    // Declared after dir and so destroyed before it: the mount object goes while the directory it
    // sits in still exists. A machine that refuses the mount skips the test instead of failing it.
    const auto disk = testing::ScratchMount::mountTmpfs(dir.filePath(QStringLiteral("disk")), 4 << 20, &whyNot);
    if (!disk)
        GTEST_SKIP() << "no scratch file system: " << whyNot.toStdString();
    // Written under model/, beside the mount point and not inside it, so the full disk does not
    // affect the source.
    const QString model = noisyModel(dir);
    core::GenerationJob job;
    job.id = QStringLiteral("job-1");
    job.name = QStringLiteral("Vase");
    job.createdAt = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::UTC);
    job.status = core::JobStatus::completed;
    job.backendID = QStringLiteral("trellis");
    job.jobFolderPath = QFileInfo(model).absolutePath();
    job.glbPath = model;

    const QDir folder(disk->path());
    // Filling comes before the first listing, so whatever it puts in the folder belongs to the
    // starting state and is not taken for a leftover.
    ASSERT_TRUE(disk->fillLeaving(2));
    const auto listing = [&folder] {
        // Hidden and system entries are included so that a temporary file with a dot name is
        // caught too; sorting by name makes two listings comparable.
        return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList before = listing();
    const auto target = [&folder](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    const auto convert = [&](ExportFormat format, const char* name) {
        return statusOf(ModelExport::convertFile(model, format, target(name), 64, mesh::MeshSolidify::LoosePieces::keepAll));
    };

    // The lambdas capture locals by reference and run only in the loop below, while those locals
    // are alive.
    const struct {
        const char* name;
        std::function<core::Status()> write;
    } writers[] = {
        {"GLB (a copy of the job's model)", [&] { return convert(ExportFormat::glb, "Vase.glb"); }},
        {"USDZ", [&] { return convert(ExportFormat::usdz, "Vase.usdz"); }},
        {"OBJ with its material and texture", [&] { return convert(ExportFormat::obj, "Vase.obj"); }},
        {"STL", [&] { return convert(ExportFormat::stl, "Vase.stl"); }},
        {"3MF", [&] { return convert(ExportFormat::threeMF, "Vase.3mf"); }},
        {"PLY", [&] { return convert(ExportFormat::ply, "Vase.ply"); }},
        {"still picture", [&] {
             // The picture is encoded in memory first, so the drive is met only in
             // writeExportFile.
             QByteArray png;
             QBuffer buffer(&png);
             noise(256, 256, 3).save(&buffer, "PNG");
             return writeExportFile(target("Vase.png"), png);
         }},
        {"project archive", [&] { return ProjectArchive::exportProject(job, target("Vase.sculptory")); }},
        {"MP4 movie", [&] { return movie(target("Vase.mp4"), VideoEncoder::Format::mp4H264); }},
        {"ProRes movie", [&] { return movie(target("Vase.mov"), VideoEncoder::Format::movProRes4444); }},
        {"GIF", [&] { return movie(target("Vase.gif"), VideoEncoder::Format::gif); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        const core::Status written = writer.write();
        // Has to be an ASSERT: error() is read next, and a write that succeeded has none.
        ASSERT_FALSE(written.ok()) << "the file fit after all: make it larger";
        const QString why = written.error().explanation();
        EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("Unknown error"))) << why.toStdString();
        // Compared with the one listing taken before the first writer, so a leftover also shows up
        // in the traces of the writers after it.
        EXPECT_EQ(listing(), before);
    }
}

} // namespace
} // namespace sculptory::exporting
