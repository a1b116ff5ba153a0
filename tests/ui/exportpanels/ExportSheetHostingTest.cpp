// The pages inside the real export sheet: the sheet hands each page its live preview, the
// Image page shows it above its still's preview and its batch previews fill the column
// instead, the Video page never shows it, and switching kinds gives it back to the sheet.

#include "ExportPanelsFixture.h"

#include "ui/exportpanels/ImageExportSection.h"
#include "ui/exportpanels/PanelWidgets.h"
#include "ui/exportpanels/VideoExportSection.h"
#include "ui/exportsheet/ExportSheet.h"
#include "ui/exportsheet/LivePreview.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/ThemedButton.h"

namespace sculptory::ui {
void installExportPanelsViews();
}

namespace sculptory::testing {
namespace {

class ExportSheetHostingTest : public ExportPanelsFixture {
protected:
    ~ExportSheetHostingTest() override
    {
        exportSheet.reset();
        ui::viewSlots().imageExportSection = nullptr;
        ui::viewSlots().videoExportSection = nullptr;
    }

    std::unique_ptr<ui::ExportSheet> exportSheet;
};

TEST_F(ExportSheetHostingTest, PagesTakeAndGiveBackTheLivePreview)
{
    ui::installExportPanelsViews();
    const core::GenerationJob job = finishedJob();
    exportSheet = std::make_unique<ui::ExportSheet>(*model, job, nullptr, ui::ExportSheet::Kind::image);
    exportSheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exportSheet.get()));
    QWidget* live = exportSheet->livePreview();
    ASSERT_NE(live, nullptr);

    auto* image = exportSheet->findChild<ui::ImageExportSection*>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(live->isVisible());
    EXPECT_TRUE(image->isAncestorOf(live)) << "the Image page shows the live preview in its column";
    ASSERT_TRUE(waitFor([&] { return !image->exportPreview().isNull() && !image->previewRendering(); }));
    image->setBatch(true);
    EXPECT_FALSE(live->isVisible()) << "the batch previews fill the column";
    image->setBatch(false);
    EXPECT_TRUE(live->isVisible());

    exportSheet->setKind(ui::ExportSheet::Kind::video);
    QTest::qWait(50);
    auto* video = exportSheet->findChild<ui::VideoExportSection*>();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(exportSheet->findChild<ui::ImageExportSection*>(), nullptr);
    EXPECT_EQ(exportSheet->livePreview(), live) << "the sheet kept its live preview";
    EXPECT_FALSE(live->isVisible()) << "the clip fills the Video page's column";

    exportSheet->setKind(ui::ExportSheet::Kind::model);
    EXPECT_EQ(exportSheet->findChild<ui::VideoExportSection*>(), nullptr);
    exportSheet->setKind(ui::ExportSheet::Kind::image);
    image = exportSheet->findChild<ui::ImageExportSection*>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isAncestorOf(live));
    // The sheet shows a page it adds while open once its events have run.
    EXPECT_TRUE(waitFor([&] { return live->isVisible(); }, 3000));
    ASSERT_TRUE(waitFor([&] { return !image->exportPreview().isNull() && !image->previewRendering(); }));
    saveViewScreenshot(*exportSheet, QStringLiteral("exportpanels"), QStringLiteral("sheet-image"));
    // Left within its pause, the Video page renders no preview.
    exportSheet->setKind(ui::ExportSheet::Kind::model);
}

// Return presses the page's main button wherever the focus is in the sheet: on the Image
// page it writes the still, on the Video page it starts the clip.
TEST_F(ExportSheetHostingTest, ReturnExportsFromTheImageAndVideoPages)
{
    ui::installExportPanelsViews();
    const core::GenerationJob job = finishedJob();
    exportSheet = std::make_unique<ui::ExportSheet>(*model, job, nullptr, ui::ExportSheet::Kind::image);
    exportSheet->show();
    exportSheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(exportSheet.get()));

    auto* image = exportSheet->findChild<ui::ImageExportSection*>();
    ASSERT_NE(image, nullptr);
    bool written = false;
    QObject::connect(image, &ui::ImageExportSection::exportFinished, [&] { written = true; });
    // The focus on the kind switch, far from the footer.
    exportSheet->kindSwitch()->setFocus();
    QTest::keyClick(exportSheet->kindSwitch(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return written; }, 60000));
    EXPECT_EQ(exportedFiles().size(), 1) << exportedFiles().join(", ").toStdString();

    exportSheet->setKind(ui::ExportSheet::Kind::video);
    auto* video = exportSheet->findChild<ui::VideoExportSection*>();
    ASSERT_NE(video, nullptr);
    // The sheet shows a page it adds while open once its events have run.
    ASSERT_TRUE(waitFor([&] { return video->footer()->actionButton()->isVisible(); }, 3000));
    exporting::ExportManager& exporter = ui::sharedExporter(*model);
    exportSheet->kindSwitch()->setFocus();
    QTest::keyClick(exportSheet->kindSwitch(), Qt::Key_Enter);
    EXPECT_TRUE(exporter.isRenderingVideo()) << "Enter starts the clip too";
    bool ended = false;
    QObject::connect(video, &ui::VideoExportSection::renderFinished, [&] { ended = true; });
    exporter.cancelVideoRender();
    ASSERT_TRUE(waitFor([&] { return ended; }, 60000));
    EXPECT_EQ(exportedFiles().size(), 1) << "the stopped clip left nothing";
}

} // namespace
} // namespace sculptory::testing
