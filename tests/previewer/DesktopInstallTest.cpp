// What `cmake --install` puts on the desktop, installed into a scratch prefix: a model file
// double-clicked opens the program, and the previewer is only offered beside it.

#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

// The value of `key` in `group` of a desktop-style key file ("a;b;" lists stay whole).
QString keyFileValue(const QString& path, const QString& group, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[')) {
            current = line.mid(1, line.indexOf(u']') - 1);
        } else if (current == group && line.startsWith(key + u'=')) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

TEST(DesktopInstall, ModelFilesOpenTheProgramAndThePreviewerIsOnlyOffered)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        GTEST_SKIP() << "cmake is not on the PATH";
    TempDir scratch;
    const QString prefix = scratch.makeDir(QStringLiteral("prefix"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(cmake, {QStringLiteral("--install"), buildPath(), QStringLiteral("--prefix"), prefix,
                          QStringLiteral("--component"), QStringLiteral("desktop")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString applications = prefix + QStringLiteral("/share/applications");
    const QString program = applications + QStringLiteral("/sculptory.desktop");
    const QString previewer = applications + QStringLiteral("/sculptory-preview.desktop");
    const QString defaults = applications + QStringLiteral("/mimeapps.list");
    ASSERT_TRUE(QFile::exists(program));
    ASSERT_TRUE(QFile::exists(previewer));
    ASSERT_TRUE(QFile::exists(defaults));
    EXPECT_EQ(keyFileValue(previewer, QStringLiteral("Desktop Entry"), QStringLiteral("NoDisplay")), "true")
        << "the previewer is no launcher of its own";

    const QStringList programTypes =
        keyFileValue(program, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    const QStringList previewTypes =
        keyFileValue(previewer, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    ASSERT_FALSE(previewTypes.isEmpty());
    for (const QString& type : previewTypes) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_TRUE(programTypes.contains(type)) << "the program opens every type the previewer shows";
        EXPECT_EQ(keyFileValue(defaults, QStringLiteral("Default Applications"), type), "sculptory.desktop;");
        EXPECT_TRUE(keyFileValue(defaults, QStringLiteral("Added Associations"), type)
                        .startsWith(QStringLiteral("sculptory.desktop;sculptory-preview.desktop")));
    }
    for (const char* type : {"model/3mf", "application/x-sculptory-project", "x-scheme-handler/sculptory"})
        EXPECT_EQ(keyFileValue(defaults, QStringLiteral("Default Applications"), QString::fromLatin1(type)),
                  "sculptory.desktop;")
            << type;

    // The desktop's own answer, where GIO is installed: the programs it would start are stand-ins
    // on the PATH, and only the scratch prefix is looked in.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return;
    const QString bin = scratch.makeDir(QStringLiteral("bin"));
    for (const char* name : {"sculptory", "sculptory-preview"}) {
        const QString stand = bin + u'/' + QString::fromLatin1(name);
        QFile file(stand);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.makeDir(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.makeDir(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), scratch.makeDir(QStringLiteral("config-dirs")));
    for (const QString& type : previewTypes) {
        SCOPED_TRACE(type.toStdString());
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(gio, {QStringLiteral("mime"), type});
        ASSERT_TRUE(query.waitForFinished(20000));
        const QString answer = QString::fromUtf8(query.readAllStandardOutput());
        EXPECT_TRUE(answer.section(u'\n', 0, 0).endsWith(QStringLiteral(": sculptory.desktop"))) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QStringLiteral("sculptory-preview.desktop"))) << "still offered: " << answer.toStdString();
    }
}

} // namespace
} // namespace sculptory::testing
