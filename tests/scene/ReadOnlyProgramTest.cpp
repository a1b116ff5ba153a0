// A program that only reads models (tests/support/read_model.cpp) must start without Qt's GUI
// library: loading it and the libraries under it costs more than reading a small model. The
// scene module keeps every use of pixels in its own archive members; these tests catch a
// change that brings one back into the reading path.

#include "scene/GltfFixture.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace st = sculptory::testing;

namespace {

QString readingProgram()
{
    return st::buildPath(QStringLiteral("tests/support/sculptory_read_model"));
}

// A two-triangle quad with a PNG base colour texture, placed by a rotated and scaled node.
QByteArray texturedQuad()
{
    st::GltfFixture fixture;
    st::FixturePrimitive quad;
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.uv0 = {0, 0, 1, 0, 1, 1, 0, 1};
    quad.indices = {0, 1, 2, 0, 2, 3};
    QImage pixels(8, 8, QImage::Format_RGBA8888);
    pixels.fill(Qt::red);
    st::FixtureMaterial material;
    material.baseColorTexture = fixture.addImage(pixels, "baseColor");
    quad.material = fixture.addMaterial(material);
    const int mesh = fixture.addMesh({quad});
    const int node = fixture.addNode("quad", mesh, {{"rotation", {0, 0.7071068, 0, 0.7071068}}, {"scale", {2, 2, 2}}});
    fixture.addScene({node});
    return fixture.glb();
}

} // namespace

TEST(ReadOnlyProgram, ReadsATexturedModelAndLoadsNoGuiLibrary)
{
    st::TempDir folder;
    const QString model = folder.writeFile(QStringLiteral("quad.glb"), texturedQuad());

    QProcess read;
    read.start(readingProgram(), {model});
    ASSERT_TRUE(read.waitForFinished(60000)) << "the reading program did not finish";
    EXPECT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    EXPECT_EQ(read.readAllStandardOutput().trimmed(), QByteArray("2 triangles"));

    // The dynamic loader lists every library the program loads, its dependencies' included.
    QProcess trace;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(environment);
    trace.start(readingProgram(), {model});
    ASSERT_TRUE(trace.waitForFinished(60000));
    const QString libraries = QString::fromLocal8Bit(trace.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QLatin1String("libQt6Core"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QLatin1String("libQt6Gui"))) << libraries.toStdString();
}

TEST(ReadOnlyProgram, ADamagedModelIsOneSentenceAndAFailure)
{
    st::TempDir folder;
    QByteArray damaged = texturedQuad();
    damaged.truncate(damaged.size() / 2);
    const QString model = folder.writeFile(QStringLiteral("damaged.glb"), damaged);

    QProcess read;
    read.start(readingProgram(), {model});
    ASSERT_TRUE(read.waitForFinished(60000));
    EXPECT_EQ(read.exitCode(), 1);
    EXPECT_FALSE(read.readAllStandardError().trimmed().isEmpty());
}
