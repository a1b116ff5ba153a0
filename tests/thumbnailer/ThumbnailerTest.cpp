// The thumbnailer run as a file manager runs it: the program named on the Exec line of the
// .thumbnailer entry, with no X server, on model files of each format it is offered.

#include "ThumbnailSize.h"

#include "core/ZipWriter.h"
#include "export/SnapshotFixtures.h"
#include "scene/SceneReader.h"
#include "scene/UsdzWriter.h"
#include "support/ImageChecks.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

TEST(ThumbnailSize, HeldToThirtyTwoToOneThousandTwentyFourPixels)
{
    struct Case {
        double width, height, scale, pixels;
    };
    const Case cases[] = {
        {16, 16, 1, 32},    {512, 512, 2, 1024}, {512, 512, 3, 1024},
        {300, 100, 2, 600}, {100, 300, 2, 600},  {0, 0, 2, 32},
        {256, 256, 1, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "×" << c.height << " @" << c.scale);
        EXPECT_DOUBLE_EQ(thumbnails::maximumPixels(c.width, c.height, c.scale), c.pixels);
    }
}

struct ThumbnailerRun {
    int exitCode = -1;
    QString errors;
};

// Runs the program exactly as the Exec line "sculptory-thumbnailer -s %s %i %o" would, in an
// environment without a display.
ThumbnailerRun runThumbnailer(const QString& size, const QString& input, const QString& output)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(buildPath(QStringLiteral("sculptory-thumbnailer")), {QStringLiteral("-s"), size, input, output});
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// A 10 × 20 × 30 box as a binary STL: 12 facets.
QByteArray boxStl()
{
    const float x = 10, y = 20, z = 30;
    const float v[8][3] = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    QByteArray bytes(80, '\0');
    const std::uint32_t count = 12;
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& face : faces) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (int corner : face)
            bytes.append(reinterpret_cast<const char*>(v[corner]), 12);
        bytes.append(2, '\0');
    }
    return bytes;
}

// A coloured tetrahedron as ASCII PLY with 8-bit vertex colours.
QByteArray colouredPly()
{
    return "ply\nformat ascii 1.0\nelement vertex 4\n"
           "property float x\nproperty float y\nproperty float z\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\n"
           "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
           "0 0 0 200 40 40\n1 0 0 40 200 40\n0 1 0 40 40 200\n0 0 1 200 200 40\n"
           "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
}

// A textured quad as OBJ with its material library and PNG texture beside it.
QString writeTexturedObj(const TempDir& dir)
{
    QImage texture(16, 16, QImage::Format_RGB32);
    texture.fill(QColor(30, 140, 90));
    QByteArray png;
    {
        QFile file(dir.path() + QStringLiteral("/paint.png"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        texture.save(&file, "PNG");
    }
    dir.writeFile(QStringLiteral("quad.mtl"), "newmtl paint\nKd 1 1 1\nmap_Kd paint.png\n");
    return dir.writeFile(QStringLiteral("quad.obj"),
                         "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl paint\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
}

// Checks the picture a run left: the asked size, a transparent background, and the model
// drawn inside the frame with a margin on every side.
void expectFramedThumbnail(const QString& path, int side, const QString& name)
{
    QImage image(path);
    ASSERT_FALSE(image.isNull()) << "no PNG at " << path.toStdString();
    saveTestOutput(image, QStringLiteral("thumbnailer-%1-%2").arg(name).arg(side));
    EXPECT_EQ(image.size(), QSize(side, side));
    EXPECT_TRUE(image.hasAlphaChannel());
    image = image.convertToFormat(QImage::Format_RGBA8888);
    for (const QPoint corner : {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << "background is not transparent at " << corner.x() << "," << corner.y();
    const QRect drawn = coverage(image);
    ASSERT_TRUE(drawn.isValid()) << "nothing was drawn";
    const int margin = std::max(1, side / 50);
    EXPECT_GE(drawn.left(), margin);
    EXPECT_GE(drawn.top(), margin);
    EXPECT_LE(drawn.right(), side - 1 - margin);
    EXPECT_LE(drawn.bottom(), side - 1 - margin);
    EXPECT_GE(std::max(drawn.width(), drawn.height()), side / 4) << "the model is drawn too small";
}

TEST(Thumbnailer, DrawsEveryOfferedFormatFramedOnTransparency)
{
    TempDir dir;
    const QString glb = writeSnapshotModel(dir);
    const QString stl = dir.writeFile(QStringLiteral("box.stl"), boxStl());
    const QString ply = dir.writeFile(QStringLiteral("tetra.ply"), colouredPly());
    const QString obj = writeTexturedObj(dir);
    const QString usdz = dir.path() + QStringLiteral("/model.usdz");
    {
        auto scene = scene::SceneReader::read(glb);
        ASSERT_TRUE(scene) << scene.error().message().toStdString();
        ASSERT_TRUE(scene::UsdzWriter::write(scene.value(), usdz));
    }

    struct Case {
        QString name, input, size;
    };
    const Case cases[] = {
        {QStringLiteral("glb"), glb, QStringLiteral("256")},
        {QStringLiteral("glb-uri"), QUrl::fromLocalFile(glb).toString(), QStringLiteral("128")},
        {QStringLiteral("stl"), stl, QStringLiteral("128")},
        {QStringLiteral("ply"), ply, QStringLiteral("128")},
        {QStringLiteral("obj"), obj, QStringLiteral("128")},
        {QStringLiteral("usdz"), usdz, QStringLiteral("128")},
        {QStringLiteral("tiny"), glb, QStringLiteral("8")}, // held to 32 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString output = dir.path() + QStringLiteral("/%1.png").arg(c.name);
        const ThumbnailerRun run = runThumbnailer(c.size, c.input, output);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        expectFramedThumbnail(output, std::max(32, c.size.toInt()), c.name);
    }
}

// A ball of radius `radius` about the origin as ASCII PLY: 64 segments round, 32 rings, with
// its poles and the equator's quarter points on the axes, so that its bounding box is exactly
// ±radius.
QByteArray ballPly(double radius = 1)
{
    constexpr int segments = 64, rings = 32;
    QByteArray vertices, faces;
    int vertexCount = 0, faceCount = 0;
    for (int ring = 0; ring <= rings; ++ring) {
        const double polar = M_PI * ring / rings;
        for (int segment = 0; segment < segments; ++segment) {
            const double around = 2 * M_PI * segment / segments;
            vertices += QByteArray::number(radius * std::sin(polar) * std::cos(around), 'g', 9) + ' '
                        + QByteArray::number(radius * std::cos(polar), 'g', 9) + ' '
                        + QByteArray::number(radius * std::sin(polar) * std::sin(around), 'g', 9) + '\n';
            ++vertexCount;
        }
    }
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const int a = ring * segments + segment, b = ring * segments + (segment + 1) % segments;
            const int c = a + segments, d = b + segments;
            faces += "3 " + QByteArray::number(a) + ' ' + QByteArray::number(c) + ' ' + QByteArray::number(b) + '\n';
            faces += "3 " + QByteArray::number(b) + ' ' + QByteArray::number(c) + ' ' + QByteArray::number(d) + '\n';
            faceCount += 2;
        }
    }
    return "ply\nformat ascii 1.0\nelement vertex " + QByteArray::number(vertexCount)
           + "\nproperty float x\nproperty float y\nproperty float z\nelement face " + QByteArray::number(faceCount)
           + "\nproperty list uchar int vertex_indices\nend_header\n" + vertices + faces;
}

// The framing rule: the camera stands at the bounding sphere's radius over sin 17.5° (half
// the 35° view), times 1.08. A ball of radius 1 has a bounding box of ±1, hence a bounding
// sphere of radius √3; from that distance the ball fills tan(asin(sin 17.5° / (1.08·√3))) /
// tan 17.5° of the picture, 51.65 %: 264.5 of 512 pixels, centred. (A margin of 1.06 or 1.1
// would give 269.5 or 259.6 pixels.) A bounding sphere under 0.0001 is framed as one of
// 0.0001: a ball of radius 0.00002 then fills about 17.7 %, some 90 pixels.
TEST(Thumbnailer, FramesTheModelsBoundingSphereWithItsMargin)
{
    // The ball's 4,096 triangles are multisampled at 512 pixels; at 96 there are more of
    // them than a quarter of the pixels, and the picture is drawn at twice the size and halved,
    // which must frame and centre it alike.
    const struct {
        const char* name;
        double radius;
        int side;
    } balls[] = {{"ball", 1.0, 512}, {"speck", 0.00002, 512}, {"halved", 1.0, 96}};
    for (const auto& ball : balls) {
        SCOPED_TRACE(ball.name);
        TempDir dir;
        const int side = ball.side;
        const QString output = dir.path() + QStringLiteral("/ball.png");
        const QString input = dir.writeFile(QStringLiteral("ball.ply"), ballPly(ball.radius));
        const ThumbnailerRun run = runThumbnailer(QString::number(side), input, output);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QImage image(output);
        ASSERT_EQ(image.size(), QSize(side, side));
        saveTestOutput(image, QStringLiteral("thumbnailer-framing-%1-%2").arg(side).arg(QLatin1String(ball.name)));
        image = image.convertToFormat(QImage::Format_RGBA8888);
        // Half covered or more counts: antialiased edges fall on either side alike.
        int left = side, right = -1, top = side, bottom = -1;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (image.pixelColor(x, y).alpha() >= 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        const double sineHalfView = std::sin(17.5 * M_PI / 180);
        const double framed = std::max(ball.radius * std::sqrt(3.0), 0.0001);
        const double distance = framed / sineHalfView * 1.08;
        const double expected = side * std::tan(std::asin(ball.radius / distance)) / std::tan(17.5 * M_PI / 180);
        EXPECT_NEAR(right - left + 1, expected, 2.0);
        EXPECT_NEAR(bottom - top + 1, expected, 2.0);
        EXPECT_NEAR((left + right + 1) / 2.0, side / 2.0, 1.5) << "centred";
        EXPECT_NEAR((top + bottom + 1) / 2.0, side / 2.0, 1.5) << "centred";
    }
}

TEST(Thumbnailer, GivesNoThumbnailAndWritesNothingForFilesItCannotDraw)
{
    TempDir dir;
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) % 251);
    const QString corrupt = dir.writeFile(QStringLiteral("broken.glb"), garbage);
    const QString truncated = dir.writeFile(QStringLiteral("short.glb"), QByteArray("glTF\x02\0\0\0", 8));
    const QString empty = dir.writeFile(QStringLiteral("empty.stl"), QByteArray());
    // A glTF with a scene but no mesh: nothing to draw.
    const QString noGeometry = dir.writeFile(
        QStringLiteral("empty.gltf"),
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"camera only"}]})");

    for (const QString& input : {corrupt, truncated, empty, noGeometry, dir.path() + QStringLiteral("/missing.glb")}) {
        SCOPED_TRACE(input.toStdString());
        const QString output = dir.path() + QStringLiteral("/out.png");
        const ThumbnailerRun run = runThumbnailer(QStringLiteral("128"), input, output);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(QFile::exists(output));
    }
    EXPECT_NE(runThumbnailer(QStringLiteral("big"), corrupt, dir.path() + QStringLiteral("/x.png")).exitCode, 0);
}

// The lines of a run's standard error that the thumbnailer wrote (Qt may add its own).
QStringList thumbnailerLines(const ThumbnailerRun& run)
{
    return run.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^sculptory-thumbnailer: ")));
}

// A glTF document around one triangle (a base64 buffer), with `extra` keys replacing its own.
QByteArray triangleGltf(const QByteArray& extra)
{
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
           R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
           + extra + "}";
}

TEST(Thumbnailer, EveryRefusalSaysWhyInOneSentence)
{
    TempDir dir;
    const QByteArray values = "#usda 1.0\ndef Xform \"Zoo\"\n{\n    float answer = 42\n    token[] names = [\"a\", \"b\"]\n}\n";
    QFile crate(sculptory::testing::fixturePath(QStringLiteral("scene/usdc/09_value_types.usdc")));
    ASSERT_TRUE(crate.open(QIODevice::ReadOnly));
    const QByteArray mesh = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)";

    struct Case {
        QString name;
        QByteArray bytes;
        QString why;
    };
    const Case cases[] = {
        {"cloud.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n",
         "holds no mesh to draw."},
        // The scene's nodes are each other's children; the mesh hangs on a node outside it.
        {"recursive.gltf",
         triangleGltf(mesh + R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"children":[1]},{"children":[0]},{"mesh":0}])"),
         "holds no mesh to draw."},
        {"no-nodes.gltf", triangleGltf(mesh + R"("scene":0,"scenes":[{"nodes":[]}],"nodes":[])"), "holds no mesh to draw."},
        {"wrong-type.gltf",
         triangleGltf(R"("meshes":[{"primitives":{"attributes":{"POSITION":0}}}],"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}])"),
         "holds no mesh to draw."},
        {"empty.stl", QByteArray(), "holds no mesh to draw."},
        {"no-facets.stl", QByteArray(84, '\0'), "holds no mesh to draw."},
        {"values.usda", values, "holds no mesh to draw."},
        {"values.usdc", crate.readAll(), "holds no mesh to draw."},
        {"values.usdz", core::ZipWriter::archive({{QStringLiteral("values.usda"), values}}, core::ZipWriter::Packing::storedAligned64),
         "holds no mesh to draw."},
        {"broken.glb", QByteArray("glTF\x02\0\0\0", 8), "can't be read:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString input = dir.writeFile(c.name, c.bytes);
        const QString output = dir.path() + QStringLiteral("/out.png");
        const ThumbnailerRun run = runThumbnailer(QStringLiteral("128"), input, output);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(QFile::exists(output));
        const QStringList lines = thumbnailerLines(run);
        ASSERT_EQ(lines.size(), 1) << run.errors.toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("\u201C%1\u201D").arg(c.name))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.why)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QLatin1Char('.'))) << lines[0].toStdString();
    }

    const ThumbnailerRun missing = runThumbnailer(QStringLiteral("128"), dir.filePath("gone.glb"), dir.filePath("x.png"));
    EXPECT_EQ(thumbnailerLines(missing), QStringList({QStringLiteral("sculptory-thumbnailer: \u201Cgone.glb\u201D does not exist.")}));
}

// A chain of `depth` nodes, each the only child of the one before, the last holding the
// triangle of triangleGltf.
QByteArray chainGltf(int depth)
{
    QByteArray nodes;
    for (int i = 0; i + 1 < depth; ++i)
        nodes += "{\"children\":[" + QByteArray::number(i + 1) + "]},";
    nodes += "{\"mesh\":0}";
    return triangleGltf(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"scene":0,"scenes":[{"nodes":[0]}],)"
                        R"("nodes":[)" + nodes + "]");
}

TEST(Thumbnailer, DrawsADeepChainUpToTheNestingLimitAndRefusesADeeperOneInOneSentence)
{
    TempDir dir;
    const QString output = dir.path() + QStringLiteral("/chain.png");
    const ThumbnailerRun drawn = runThumbnailer(QStringLiteral("64"), dir.writeFile(QStringLiteral("chain150.gltf"), chainGltf(150)), output);
    EXPECT_EQ(drawn.exitCode, 0) << drawn.errors.toStdString();
    EXPECT_TRUE(QFile::exists(output));

    // The program used to die in its draw list's recursion at 30,000 levels.
    const ThumbnailerRun refused =
        runThumbnailer(QStringLiteral("64"), dir.writeFile(QStringLiteral("chain.gltf"), chainGltf(100'000)), dir.filePath("deep.png"));
    EXPECT_EQ(refused.exitCode, 1);
    const QStringList lines = thumbnailerLines(refused);
    ASSERT_EQ(lines.size(), 1) << refused.errors.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("nests its parts more than 150 levels deep, more than Sculptory opens.")))
        << lines[0].toStdString();
}

// A project archive as the project export writes it: the job's record in "project.json"
// (file names only) beside the job folder's files.
TEST(Thumbnailer, DrawsTheModelAProjectArchiveCarries)
{
    TempDir dir;
    QFile model(writeSnapshotModel(dir));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray glb = model.readAll();
    const QByteArray manifest = R"({"formatVersion":1,"job":{"name":"Vase","glbPath":"vase.glb"}})";
    const QByteArray photo("\x89PNG not really");
    using core::ZipWriter::Entry;

    struct Case {
        const char* name;
        QList<Entry> entries;
        bool drawn;
    };
    const Case cases[] = {
        {"named by its record",
         {{QStringLiteral("project.json"), manifest}, {QStringLiteral("input.png"), photo},
          {QStringLiteral("other.glb"), QByteArray("not a model")}, {QStringLiteral("vase.glb"), glb}},
         true},
        {"without a record, the first GLB", {{QStringLiteral("input.png"), photo}, {QStringLiteral("model.glb"), glb}}, true},
        {"the model only below a folder", {{QStringLiteral("project.json"), manifest}, {QStringLiteral("sub/vase.glb"), glb}}, false},
        {"no model at all", {{QStringLiteral("project.json"), manifest}, {QStringLiteral("input.png"), photo}}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive =
            dir.writeFile(QStringLiteral("project-%1.SCULPTORY").arg(index), core::ZipWriter::archive(c.entries));
        const QString output = dir.path() + QStringLiteral("/archive-%1.png").arg(index++);
        const ThumbnailerRun run = runThumbnailer(QStringLiteral("128"), archive, output);
        if (c.drawn) {
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            expectFramedThumbnail(output, 128, QStringLiteral("archive"));
        } else {
            EXPECT_NE(run.exitCode, 0);
            EXPECT_FALSE(QFile::exists(output));
        }
    }
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/vase.glb"))) << "nothing is unpacked beside the archive";
}

// The budget ends a run at any moment, also while a project archive's model is being
// unpacked: the private folder goes with it. The archive comes through a pipe that the test
// holds half written, so the run is caught mid-unpack, its model file half there.
TEST(Thumbnailer, TheBudgetsEndLeavesNothingInTheTemporaryFolder)
{
    TempDir dir;
    TempDir temporary;
    QByteArray model(512 * 1024, Qt::Uninitialized);
    std::uint32_t state = 99;
    for (char& byte : model) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const QByteArray archive = core::ZipWriter::archive(
        {{QStringLiteral("project.json"), R"({"formatVersion":1,"job":{"name":"Vase","glbPath":"vase.glb"}})"},
         {QStringLiteral("vase.glb"), model}});
    const QString pipe = dir.path() + QStringLiteral("/Vase.sculptory");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString output = dir.path() + QStringLiteral("/vase.png");

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    // Without one, Qt makes its runtime folder in the temporary folder.
    const QString runtime = dir.makeDir(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    process.setProcessEnvironment(environment);
    process.start(buildPath(QStringLiteral("sculptory-thumbnailer")), {QStringLiteral("-s"), QStringLiteral("128"), pipe, output});
    ASSERT_TRUE(process.waitForStarted());
    // Feeds the pipe without ever blocking: the run may have ended, or stopped reading. The
    // first reading looks for the model's name and may stop before the end; a write into a
    // pipe its reader has closed fails, and must not end the test.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const auto feed = [&](const QByteArray& bytes) {
        int fd = -1;
        QTest::qWaitFor(
            [&] {
                fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return fd >= 0 || process.state() == QProcess::NotRunning;
            },
            60'000);
        qsizetype sent = 0;
        QTest::qWaitFor(
            [&] {
                const ssize_t written = fd < 0 ? -1 : ::write(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent));
                sent += std::max<ssize_t>(written, 0);
                return sent == bytes.size() || (written < 0 && errno != EAGAIN) || process.state() == QProcess::NotRunning;
            },
            60'000);
        return fd;
    };
    ::close(feed(archive));
    // The second reading must get a pipe of its own: the first one's end is closed first.
    const auto readingPipe = [&] {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(process.processId()));
        for (const QString& name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(descriptors.filePath(name)) == pipe)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readingPipe(); }, 60'000));
    const int second = feed(archive.left(archive.size() / 2));
    ASSERT_GE(second, 0) << process.readAllStandardError().toStdString();
    const auto unpacking = [&] {
        const QStringList folders = QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return folders.size() == 1 && QFileInfo::exists(temporary.path() + u'/' + folders.first() + QStringLiteral("/vase.glb"));
    };
    ASSERT_TRUE(QTest::qWaitFor(unpacking, 60'000))
        << "the temporary folder holds " << QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString()
        << "; the run said " << process.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(pid_t(process.processId()), SIGALRM), 0); // the budget's end, now
    ASSERT_TRUE(process.waitForFinished(60'000));
    ::close(second);
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 3) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFile::exists(output));
}

} // namespace
} // namespace sculptory::testing
