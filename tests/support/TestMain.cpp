// Every test executable runs inside a QApplication, so tests can use event loops, signals,
// QProcess and widgets. The platform comes from QT_QPA_PLATFORM (offscreen by default).

#include "support/TestPaths.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own settings (the file panel's history, "QtProject.conf") go to one place in the
    // build tree. Qt fixes their place at first use: otherwise the home of whichever test
    // came first, which Qt wrote into again after that test had removed it.
    const QString qtSettings = sculptory::testing::buildPath(QStringLiteral("test-qt-settings"));
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, qtSettings);
    // Mesa too fixes its shader cache's place at first use, in the first test's home, which
    // later tests found gone.
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR"))
        qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(sculptory::testing::buildPath(QStringLiteral("test-shader-cache"))));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sculptory-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
