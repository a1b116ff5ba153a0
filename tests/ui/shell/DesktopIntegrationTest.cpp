// What `cmake --install` puts into a prefix for the desktop: the launcher entry, the MIME
// package and the icon, each well formed for the tools that read them.

#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Installs the build's desktop component into prefix.
void installDesktopFiles(const QString& prefix)
{
    QProcess install;
    install.start("cmake", {"--install", sculptory::testing::buildPath(), "--prefix", prefix, "--component", "desktop"});
    ASSERT_TRUE(install.waitForFinished(30000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
}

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
    ASSERT_NO_FATAL_FAILURE(installDesktopFiles(prefix));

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
                             "model/vnd.usdz+zip", "model/obj", "model/stl", "model/x-ply", "model/3mf"})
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

namespace {

QStringList listField(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1).split(';', Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

// Everything the install gives the desktop passes the desktop's own tools: both launcher
// entries validate, every MIME type is defined once, and every type the entries and the
// thumbnailer name is known to the shared MIME database once ours is added.
TEST(DesktopIntegration, TheDesktopsToolsAcceptEveryInstalledFile)
{
    sculptory::testing::TempDir temp;
    const QString prefix = temp.makeDir("prefix");
    ASSERT_NO_FATAL_FAILURE(installDesktopFiles(prefix));

    const QStringList entries{prefix + "/share/applications/sculptory.desktop",
                              prefix + "/share/applications/sculptory-preview.desktop"};
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        QProcess validate;
        validate.start("desktop-file-validate", {entry});
        ASSERT_TRUE(validate.waitForFinished(30000));
        ASSERT_NE(validate.error(), QProcess::FailedToStart) << "desktop-file-validate is missing (scripts/setup installs it)";
        EXPECT_EQ(validate.exitCode(), 0);
        EXPECT_EQ(validate.readAllStandardOutput() + validate.readAllStandardError(), QByteArray()) << "no errors, no hints";
    }

    // Each type is defined by one package only.
    QMap<QString, QString> definedBy;
    for (const QFileInfo& package : QDir(prefix + "/share/mime/packages").entryInfoList({"*.xml"}, QDir::Files)) {
        for (const QString& element : xmlOutline(package.filePath(), "type")) {
            if (!element.startsWith("mime-type@"))
                continue;
            const QString type = element.mid(QStringLiteral("mime-type@").size());
            EXPECT_FALSE(definedBy.contains(type)) << type.toStdString() << " is defined by " << definedBy.value(type).toStdString()
                                                   << " and " << package.fileName().toStdString();
            definedBy.insert(type, package.fileName());
        }
    }
    EXPECT_FALSE(definedBy.isEmpty());

    // The database builds from our package; with the system's types it knows every type named.
    const QString mime = prefix + "/share/mime";
    QProcess update;
    update.start("update-mime-database", {mime});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_NE(update.error(), QProcess::FailedToStart) << "update-mime-database is missing (scripts/setup installs it)";
    EXPECT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
    QStringList known;
    for (const QString& types : {mime + "/types", QStringLiteral("/usr/share/mime/types")}) {
        QFile file(types);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            known += QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList named = listField(entries[0], "MimeType") + listField(entries[1], "MimeType")
                        + listField(prefix + "/share/thumbnailers/sculptory.thumbnailer", "MimeType");
    ASSERT_FALSE(named.isEmpty());
    for (const QString& type : named) {
        if (!type.startsWith("x-scheme-handler/")) {
            EXPECT_TRUE(known.contains(type)) << type.toStdString() << " is unknown to the MIME database";
        }
    }
}
