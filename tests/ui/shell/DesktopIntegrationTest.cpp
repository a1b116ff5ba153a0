// What `cmake --install` puts into a prefix for the desktop: the launcher entry, the MIME
// package and the icon, each well formed for the tools that read them.

#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QMap>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The elements of an XML file as "name@attribute=value" lines; empty when it does not parse.
QStringList xmlOutline(const QString& path, const QString& attribute)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader reader(&file);
    QStringList outline;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            outline << reader.name().toString() + "@" + reader.attributes().value(attribute).toString();
    }
    return reader.hasError() ? QStringList{} : outline;
}

} // namespace

TEST(DesktopIntegration, InstallPutsEntryMimePackageAndIconIntoThePrefix)
{
    sculptory::testing::TempDir temp;
    const QString prefix = temp.makeDir("prefix");
    QProcess install;
    install.start("cmake", {"--install", sculptory::testing::buildPath(), "--prefix", prefix, "--component", "desktop"});
    ASSERT_TRUE(install.waitForFinished(30000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    // Desktop entries are "key=value" lines; ";" separates list items (no INI comments).
    QFile entryFile(prefix + "/share/applications/sculptory.desktop");
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> entry;
    for (const QString& line : QString::fromUtf8(entryFile.readAll()).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    EXPECT_EQ(entry.value("Exec"), "sculptory %U");
    EXPECT_EQ(entry.value("Icon"), "sculptory");
    EXPECT_EQ(entry.value("Type"), "Application");
    const QString mimeTypes = entry.value("MimeType");
    for (const char* type : {"x-scheme-handler/sculptory", "application/x-sculptory-project", "model/gltf-binary",
                             "model/vnd.usdz+zip", "model/obj", "model/stl", "model/x-ply"})
        EXPECT_NE(mimeTypes.indexOf(type), -1) << type;

    const QStringList types = xmlOutline(prefix + "/share/mime/packages/sculptory.xml", "type");
    EXPECT_TRUE(types.contains("mime-type@application/x-sculptory-project"));
    const QStringList globs = xmlOutline(prefix + "/share/mime/packages/sculptory.xml", "pattern");
    EXPECT_TRUE(globs.contains("glob@*.sculptory"));

    const QString icon = prefix + "/share/icons/hicolor/scalable/apps/sculptory.svg";
    const QStringList shapes = xmlOutline(icon, "viewBox");
    ASSERT_FALSE(shapes.isEmpty());
    EXPECT_EQ(shapes.first(), "svg@0 0 256 256");
}
