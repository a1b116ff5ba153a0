// The list of third-party software: true to what the build links and bundles, found where an
// installation or a build folder keeps it, and named truthfully in Settings › Licences.

#include "SettingsTestSupport.h"
#include "support/TestPaths.h"

#include "app/system/ThirdPartyLicences.h"
#include "ui/settings/LicencesPane.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/panes/FormKit.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace sculptory::testing {
namespace {

namespace Licences = app::ThirdPartyLicences;

// Reads the list from the source tree, not from a build or an installation. A file that cannot be
// opened gives an empty string, so a caller has to check for that before searching it.
QString committedList()
{
    QFile file(sculptory::testing::sourcePath(QStringLiteral("data/")) + Licences::kFileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The committed list is what scripts/licences makes of this build: run it again after adding
// or dropping a library, and commit its output.
TEST(LicencesFile, MatchesWhatTheBuildLinksAndBundles)
{
    // Needs python3 on the path and a finished build folder, because the script compares the list
    // with what that build contains. Exit code 0 means they agree; otherwise its output becomes
    // the failure message.
    QProcess script;
    script.start(QStringLiteral("python3"), {sculptory::testing::sourcePath(QStringLiteral("scripts/licences")), QStringLiteral("--check"),
                                             sculptory::testing::sourcePath(QStringLiteral("data/")) + Licences::kFileName,
                                             QStringLiteral("--build"), sculptory::testing::buildPath()});
    // Allows five minutes, since QProcess gives up after 30 seconds by default. It also returns
    // false when the script could not be started.
    ASSERT_TRUE(script.waitForFinished(300'000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardOutput().toStdString() << script.readAllStandardError().toStdString();
}

// What the Licences pane and the About sheet say of the list is in it.
TEST(LicencesFile, SaysWhatThePaneSaysOfIt)
{
    const QString list = committedList();
    ASSERT_FALSE(list.isEmpty());
    for (const Licences::Piece& piece : Licences::namedPieces()) {
        SCOPED_TRACE(piece.shownName.toStdString());
        // The newlines on both sides make this match a whole heading line, so a piece whose name
        // merely begins another heading does not find the wrong section.
        const qsizetype heading = list.indexOf(QStringLiteral("\n### ") + piece.heading + QLatin1Char('\n'));
        ASSERT_GE(heading, 0) << "no section " << piece.heading.toStdString();
        // Starts one character further on, or it would find the same heading again. The section
        // runs up to the next heading: from 100 to 250 is 150 characters. For the last section
        // there is no next one, and -1 makes mid() take the rest.
        const qsizetype next = list.indexOf(QStringLiteral("\n### "), heading + 1);
        const QString section = list.mid(heading, next < 0 ? -1 : next - heading);
        EXPECT_TRUE(section.contains(QStringLiteral("\n- Licence: ") + piece.fileLicence + QLatin1Char('\n')))
            << section.toStdString();
    }
    // "Licences from MIT to the GNU LGPL and GPL".
    EXPECT_TRUE(list.contains(QStringLiteral("\n| MIT |")));
    // Any version of the licence will do. The name must follow the opening bar of the table row,
    // so an LGPL row cannot pass for the GPL one below.
    EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\n\\| LGPL-[^|]*\\|"))));
    EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\n\\| GPL-[^|]*\\|"))));
}

// Walks through the places one at a time, creating the file only after a lookup without it or in a
// fresh folder, so each result can be put down to a single place.
TEST(LicencesFile, IsFoundBesideTheProgramOrInTheDataFolders)
{
    TempDir temp;
    ScopedEnvironment environment;
    // Both variables point to empty folders before the first lookup; otherwise a copy installed on
    // the developer's computer could be found and the negative checks would fail.
    environment.set("XDG_DATA_HOME", temp.makeDir("data-home"));
    environment.set("XDG_DATA_DIRS", temp.makeDir("data-dirs"));
    const QString file = "/doc/sculptory/" + Licences::kFileName;

    const QString prefix = temp.makeDir("prefix");
    temp.makeDir("prefix/bin");
    EXPECT_FALSE(Licences::locate(prefix + "/bin"));
    temp.makeDir("prefix/share/doc/sculptory");
    temp.writeFile("prefix/share" + file, "list");
    // The argument is the folder of the program: from prefix/bin the list is found in the share
    // folder next to bin, while a build folder has share directly inside it.
    EXPECT_EQ(Licences::locate(prefix + "/bin"), prefix + "/share" + file) << "installed beside the program";

    const QString build = temp.makeDir("build");
    temp.makeDir("build/share/doc/sculptory");
    temp.writeFile("build/share" + file, "list");
    EXPECT_EQ(Licences::locate(build), build + "/share" + file) << "in a build folder";

    const QString elsewhere = temp.makeDir("elsewhere");
    // The lists made above still exist, but they are not near this folder, so nothing is found
    // until the data folder gets its own copy.
    EXPECT_FALSE(Licences::locate(elsewhere));
    temp.makeDir("data-dirs/doc/sculptory");
    temp.writeFile("data-dirs" + file, "list");
    EXPECT_EQ(Licences::locate(elsewhere), temp.filePath("data-dirs" + file)) << "in the desktop's data folders";
}

class LicencesPaneTest : public SettingsTest {};

// The pane's attribution sheet names the list and where it is; the export reminder is a switch.
TEST_F(LicencesPaneTest, TheSheetSaysWhereTheListIsAndTheReminderIsASwitch)
{
    ScopedEnvironment environment;
    // Lets the lookup find the list in the build's share folder. The build must have put it there,
    // or the check of Licences::file() further down stops the test.
    environment.set("XDG_DATA_DIRS", sculptory::testing::buildPath(QStringLiteral("share")));
    configureWorkspace();
    start();
    ui::settings::SearchQuery search;
    auto* pane = new ui::settings::LicencesPane(*model, &search);
    pane->resize(640, 600);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));

    ui::settings::SwitchButton* reminder = pane->reminderSwitch();
    ASSERT_TRUE(reminder);
    // Read first, so the test holds whichever way the setting starts. The second click turns the
    // switch back before the pictures are taken.
    const bool before = model->settings().remindEngineLicenseOnExport();
    EXPECT_EQ(reminder->isChecked(), before);
    QTest::mouseClick(reminder, Qt::LeftButton);
    EXPECT_EQ(model->settings().remindEngineLicenseOnExport(), !before);
    QTest::mouseClick(reminder, Qt::LeftButton);
    inBothAppearances([&](bool) { saveViewScreenshot(*pane, "settings", "licences-pane"); });

    // Has to return while the sheet is still open: a call that blocked until it closed would leave
    // the test waiting here.
    pane->showAttribution();
    auto* sheet = pane->findChild<QDialog*>("attributionSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const std::optional<QString> list = Licences::file();
    ASSERT_TRUE(list);
    ASSERT_TRUE(sheet->findChild<QLabel*>("licencesFile"));
    EXPECT_EQ(sheet->findChild<QLabel*>("licencesFile")->text(), *list);
    const QString note = sheet->findChild<QLabel*>("openSourceNote")->text();
    // The note uses the shown form of each licence, while the list test above checks the form
    // written in the file; a new piece needs both.
    for (const Licences::Piece& piece : Licences::namedPieces())
        EXPECT_TRUE(note.contains(piece.shownName + " (" + piece.shownLicence + ")")) << note.toStdString();
    EXPECT_FALSE(note.contains("MIT and similar")) << "the old, untrue sentence";
    inBothAppearances([&](bool) { saveViewScreenshot(*sheet, "settings", "sheet-attribution-list"); });
    sheet->reject();
    // The pane has no parent, so it is deleted by hand, and before the search object it was given
    // goes out of scope. The sheet is closed first.
    delete pane;
}

} // namespace
} // namespace sculptory::testing
