// What a start of the real program loads: the large libraries that only some features use are
// reached through our plug-ins, loaded when the feature is first used, never linked into the
// program, where each start would load and relocate them.

#include "support/TestPaths.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(StartupLibraries, TheProgramLinksNoLibraryThatOnlyAPluginNeeds)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {sculptory::testing::buildPath(QStringLiteral("sculptory"))});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString linked = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(linked.contains(QStringLiteral("libQt6Widgets"))) << linked.toStdString();

    // FFmpeg (the video plug-ins), OpenCV (the cutout), libheif (HEIF photos), assimp (model
    // import), Draco (compressed glTF meshes) and Qt WebEngine (the in-app browser);
    // libcanberra, loaded with the first sound.
    const QRegularExpression pluginOnly(
        QStringLiteral(R"(^\s*(lib(avcodec|avformat|avfilter|avutil|swscale|opencv_\w+|heif|assimp|draco|Qt6WebEngine\w*|canberra)\.so\S*))"),
        QRegularExpression::MultilineOption);
    QStringList found;
    for (auto match = pluginOnly.globalMatch(linked); match.hasNext();)
        found << match.next().captured(1);
    EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
}
