// Every test executable runs inside a QApplication, so tests can use event loops, signals,
// QProcess and widgets. The platform comes from QT_QPA_PLATFORM (offscreen by default).

#include "support/TempDir.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own settings (the file panel's history, "QtProject.conf") go to a folder of the
    // program's own, removed after the application: Qt fixes their place at first use, which
    // would be the home of whichever test came first, written again after that test removed it.
    const sculptory::testing::TempDir qtSettings;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, qtSettings.path());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sculptory-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
