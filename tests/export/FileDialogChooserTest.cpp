// The file-dialog panels driven as a person would: the save dialog opens in the start folder
// with the suggested name and gives the confirmed path; cancelling gives none. Screenshots
// go to test-output/ui/export/.

#include "export/FileDialogExportChooser.h"

#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace sculptory::exporting {
namespace {

// Acts on the file dialog once it is shown: saves a screenshot, then accepts or rejects it.
void whenShown(const QString& shot, bool accept)
{
    QTimer::singleShot(200, [shot, accept] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        const QString folder = sculptory::testing::testOutputPath(QStringLiteral("ui/export"));
        QDir().mkpath(folder);
        dialog->grab().save(folder + QLatin1Char('/') + shot + QStringLiteral(".png"));
        // As the user would: press Enter on the name, or Escape.
        QTest::keyClick(accept ? static_cast<QWidget*>(dialog->findChild<QLineEdit*>()) : dialog,
                        accept ? Qt::Key_Return : Qt::Key_Escape);
    });
}

TEST(FileDialogExportChooser, SaveDialogConfirmsAndCancels)
{
    testing::TempDir dir;
    FileDialogExportChooser chooser;
    chooser.setUseBuiltInDialogs(true);
    whenShown(QStringLiteral("save-panel"), true);
    const auto chosen = chooser.chooseSaveFile({QStringLiteral("Export"), dir.path(), QStringLiteral("Vase 2025-03-07 14-05-09.stl")});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, dir.filePath(QStringLiteral("Vase 2025-03-07 14-05-09.stl")));

    whenShown(QStringLiteral("save-panel-cancelled"), false);
    EXPECT_FALSE(chooser.chooseSaveFile({QStringLiteral("Export"), dir.path(), QStringLiteral("x.stl")}));
}

TEST(FileDialogExportChooser, FolderDialogGivesTheFolder)
{
    testing::TempDir dir;
    FileDialogExportChooser chooser;
    chooser.setUseBuiltInDialogs(true);
    whenShown(QStringLiteral("folder-panel"), true);
    const auto chosen = chooser.chooseFolder({QStringLiteral("Export 3 STL files"), QStringLiteral("Choose a folder for the exported models"),
                                              QStringLiteral("Export"), dir.path()});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(QDir(*chosen).canonicalPath(), dir.path());
}

} // namespace
} // namespace sculptory::exporting
