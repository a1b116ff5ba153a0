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
    // A file that cannot be opened, a missing group and a missing key all give an empty string, so
    // a check for a definite value fails on any of them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[')) {
            // Takes the text between the brackets: in "[Default Applications]" the closing one is
            // at 21, which leaves 20 characters.
            current = line.mid(1, line.indexOf(u']') - 1);
        } else if (current == group && line.startsWith(key + u'=')) {
            // The test for key + '=' keeps a key from matching a longer one that starts the same
            // way. The first match wins, and the value keeps its closing semicolon.
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// Checks the installed files in two ways: first by reading the keys directly, then by asking gio,
// which applies the desktop's own lookup rules to the same prefix.
TEST(DesktopInstall, ModelFilesOpenTheProgramAndThePreviewerIsOnlyOffered)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        GTEST_SKIP() << "cmake is not on the PATH";
    TempDir scratch;
    const QString prefix = scratch.makeDir(QStringLiteral("prefix"));
    QProcess install;
    // Error output joins the normal output, so the failure message below shows why cmake stopped.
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

    // The list ends in a semicolon; skipping empty parts keeps that from adding an empty type.
    const QStringList programTypes =
        keyFileValue(program, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    const QStringList previewTypes =
        keyFileValue(previewer, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    // With an empty list the loops over previewTypes would run no checks and still pass.
    ASSERT_FALSE(previewTypes.isEmpty());
    for (const QString& type : previewTypes) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_TRUE(programTypes.contains(type)) << "the program opens every type the previewer shows";
        EXPECT_EQ(keyFileValue(defaults, QStringLiteral("Default Applications"), type), "sculptory.desktop;");
        // The order matters here: the program comes first and the previewer directly after it.
        // Further entries may follow.
        EXPECT_TRUE(keyFileValue(defaults, QStringLiteral("Added Associations"), type)
                        .startsWith(QStringLiteral("sculptory.desktop;sculptory-preview.desktop")));
    }
    // These three are checked for their default whether or not the previewer lists them.
    for (const char* type : {"model/3mf", "application/x-sculptory-project", "x-scheme-handler/sculptory"})
        EXPECT_EQ(keyFileValue(defaults, QStringLiteral("Default Applications"), QString::fromLatin1(type)),
                  "sculptory.desktop;")
            << type;

    // The desktop's own answer, where GIO is installed: the programs it would start are stand-ins
    // on the PATH, and only the scratch prefix is looked in.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // A plain return rather than a skip, so the test still reports the checks already made above
    // as its result.
    if (gio.isEmpty())
        return;
    const QString bin = scratch.makeDir(QStringLiteral("bin"));
    // GIO leaves out a desktop entry whose program it cannot find, so both names need an
    // executable file on the PATH. The scripts are not run; the queries only look up names.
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
    // gio translates its messages; a fixed locale keeps the wording the same on every machine, and
    // UTF-8 suits the decoding below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // All the places where GIO looks for entries and defaults are redirected. The data and config
    // folders are fresh scratch ones, so neither the user's nor the system's own choices can
    // answer in place of the installed files.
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
        // The first line of the answer names the default application; the lines after it list the
        // others that handle the type. The previewer is therefore looked for in the whole answer,
        // the program only at the end of the first line.
        EXPECT_TRUE(answer.section(u'\n', 0, 0).endsWith(QStringLiteral(": sculptory.desktop"))) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QStringLiteral("sculptory-preview.desktop"))) << "still offered: " << answer.toStdString();
    }
}

// Installed under ~/.local the defaults list is the user's own: installing adds the program's
// types to it and takes nothing away, and installing again changes nothing more.
TEST(DesktopInstall, TheDefaultsListAlreadyThereKeepsEveryLine)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        GTEST_SKIP() << "cmake is not on the PATH";
    TempDir scratch;
    const QString prefix = scratch.makeDir(QStringLiteral("prefix"));
    const QString applications = prefix + QStringLiteral("/share/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    const QString defaults = applications + QStringLiteral("/mimeapps.list");
    // Each entry stands for one case: a default already chosen for a type the program opens, a
    // type unrelated to it, an added association to extend and a removed one to leave alone. The
    // comment and blank lines stand for text that carries no setting.
    const QByteArray before = "# my choices\n"
                              "[Default Applications]\n"
                              "model/stl=blender.desktop;\n"
                              "text/plain=gedit.desktop;\n"
                              "\n"
                              "[Added Associations]\n"
                              "model/obj=blender.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "model/3mf=cura.desktop;\n";
    {
        // The block closes the file, so its content is on disk before cmake reads it.
        QFile file(defaults);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // Run twice below, with the same arguments. The output is read once into a variable because
    // two checks use it, and a warning counts as a failure even when cmake exits with 0.
    const auto install = [&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(cmake, {QStringLiteral("--install"), buildPath(), QStringLiteral("--prefix"), prefix,
                              QStringLiteral("--component"), QStringLiteral("desktop")});
        EXPECT_TRUE(process.waitForFinished(120000));
        const QByteArray output = process.readAll();
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains("Warning")) << output.toStdString();
    };
    install();

    const QString group = QStringLiteral("Default Applications");
    const QString added = QStringLiteral("Added Associations");
    // The user's choices stand, their other lines too.
    EXPECT_EQ(keyFileValue(defaults, group, QStringLiteral("model/stl")), "blender.desktop;");
    EXPECT_EQ(keyFileValue(defaults, group, QStringLiteral("text/plain")), "gedit.desktop;");
    EXPECT_EQ(keyFileValue(defaults, QStringLiteral("Removed Associations"), QStringLiteral("model/3mf")), "cura.desktop;");
    // The program's types are added where the user chose nothing, and its entries after those
    // the user listed.
    EXPECT_EQ(keyFileValue(defaults, group, QStringLiteral("model/3mf")), "sculptory.desktop;");
    EXPECT_EQ(keyFileValue(defaults, group, QStringLiteral("model/gltf-binary")), "sculptory.desktop;");
    EXPECT_EQ(keyFileValue(defaults, added, QStringLiteral("model/obj")),
              "blender.desktop;sculptory.desktop;sculptory-preview.desktop;");
    // The user chose a default for STL but listed no added association, so this line is new and
    // holds just the two entries, while the default above stays theirs.
    EXPECT_EQ(keyFileValue(defaults, added, QStringLiteral("model/stl")), "sculptory.desktop;sculptory-preview.desktop;");
    QFile file(defaults);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    // Compares the opening bytes, so the comment and the first choice must also keep their place,
    // which the key lookups cannot show.
    EXPECT_TRUE(after.startsWith("# my choices\n[Default Applications]\nmodel/stl=blender.desktop;\n"));
    // New types must join the existing group. keyFileValue reads on through a repeated header, so
    // the checks above would not notice a second one.
    EXPECT_EQ(after.count("[Default Applications]"), 1);

    // This run starts from the merged list, so entries added a second time would show up as a
    // difference from `after`.
    install();
    // Closed above and opened again, so this reads what is at the path now, even if the install
    // replaced the file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), after) << "a second install adds nothing";
    // No file with this suffix may stay behind beside the list.
    EXPECT_EQ(QDir(applications).entryList({QStringLiteral("*.sculptory-new")}, QDir::Files), QStringList());
}

} // namespace
} // namespace sculptory::testing
