// The Image page driven as a person would, over a real model and the sheet's real viewport:
// previews that follow the choices once per burst and never show an older request's picture,
// the camera watch, single stills and batches written as files or one combined sheet, and
// screenshots in light and dark.

#include "ExportPanelsFixture.h"

#include "ui/exportpanels/ImageExportSection.h"
#include "ui/exportpanels/PanelWidgets.h"
#include "ui/exportpanels/PreviewTile.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/SwitchRow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ToggleSwitch.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ToggleSwitch.h"

#include "core/AppSettings.h"
#include "export/ExportManager.h"
#include "export/ModelSnapshotRenderer.h"
#include "export/Watermark.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

namespace sculptory::testing {
namespace {

using exporting::RenderAngle;
using exporting::RenderBackground;
using ui::ImageExportSection;
using ui::StillSize;

// The mean colour of the picture's top-left corner, where the model never reaches.
QColor cornerColour(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // Sums over an 8 × 8 patch, 64 pixels, so that a single odd pixel hardly moves the result. The
    // picture must be at least 8 pixels each way.
    double r = 0, g = 0, b = 0, a = 0;
    int n = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x, ++n) {
            const QColor c = rgba.pixelColor(x, y);
            r += c.redF(), g += c.greenF(), b += c.blueF(), a += c.alphaF();
        }
    return QColor::fromRgbF(float(r / n), float(g / n), float(b / n), float(a / n));
}

// Channels run from 0 to 1, so the default tolerance is about 15 steps of 255. Alpha counts too: a
// transparent corner never matches an opaque colour, even when red, green and blue agree.
bool near(const QColor& a, const QColor& b, double tolerance = 0.06)
{
    return std::abs(a.redF() - b.redF()) < tolerance && std::abs(a.greenF() - b.greenF()) < tolerance
           && std::abs(a.blueF() - b.blueF()) < tolerance && std::abs(a.alphaF() - b.alphaF()) < tolerance;
}

// A failed ASSERT leaves only this helper, not the test that called it; the failure is recorded
// and the test goes on. The visibility check matters because a hidden control is one that a person
// could not press.
void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Adds to the shared fixture a page that has come to rest, so a test can count renders from a
// known point.
class ImageExportTest : public ExportPanelsFixture {
protected:
    // Builds the job, shows the page and waits until the first preview is stored; otherwise that
    // first render would mix with the ones a test counts. The waits use EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    ImageExportSection& show(bool withModel = true, bool imported = false)
    {
        job = finishedJob(withModel, imported);
        ImageExportSection& page = showPage<ImageExportSection>(job);
        // Without a model file no preview ever arrives, so waiting for one would only run into the
        // timeout.
        if (withModel) {
            EXPECT_TRUE(waitFor([&] { return !page.exportPreview().isNull() && !page.previewRendering(); }));
        }
        return page;
    }

    // Waits for every pending preview to be stored.
    void settle(ImageExportSection& page)
    {
        // Relies on previewRendering() being true from the moment of a change, through the pause
        // before the render starts. If it turned true only at the start, this would return at once
        // and the render counts in the tests would be too low.
        ASSERT_TRUE(waitFor([&] { return !page.previewRendering(); }));
    }

    core::GenerationJob job;
};

// One page is walked through in order and each block starts from the state the last one left: the
// size goes back to square before the format changes, and the page is still on JPEG when batch
// mode begins.
TEST_F(ImageExportTest, DefaultsAndControls)
{
    ImageExportSection& page = show();
    EXPECT_TRUE(page.sizeCard(StillSize::square)->isSelected());
    EXPECT_TRUE(page.angleCard(RenderAngle::threeQuarter)->isSelected());
    EXPECT_TRUE(page.backgroundSwatch(RenderBackground::transparent)->isSelected());
    EXPECT_EQ(page.formatControl()->selection().toBool(), false);
    EXPECT_FALSE(page.shadowRow()->isChecked());
    EXPECT_FALSE(page.batchRow()->isChecked());
    EXPECT_FALSE(page.combineRow()->isVisible());
    EXPECT_EQ(page.footer()->summary(), QStringLiteral("1024 × 1024 · PNG · transparent"));
    EXPECT_EQ(page.footer()->actionButton()->text(), QStringLiteral("Export PNG"));
    EXPECT_TRUE(page.footer()->actionButton()->isEnabled());
    ASSERT_TRUE(host->framingAspect.has_value());
    EXPECT_DOUBLE_EQ(*host->framingAspect, 1.0);
    // The preview is not rendered at the output size: the longer side is scaled to 384, so 1024 ×
    // 1024 becomes 384 × 384.
    EXPECT_EQ(page.exportPreview().size(), QSize(384, 384));
    EXPECT_TRUE(host->viewport->isVisible()) << "the live preview shows above the still's preview";

    // Custom size: the card shows the size once chosen, and the editor clamps what is typed.
    click(page.sizeCard(StillSize::custom));
    EXPECT_EQ(page.sizeCard(StillSize::custom)->subtitle(), QStringLiteral("1600×1200"));
    ASSERT_TRUE(page.customSizePopover() && page.customSizePopover()->isVisible());
    // The framing guide takes the aspect of the custom size, 1600 / 1200 or about 1.33, as soon as
    // the card is chosen.
    EXPECT_DOUBLE_EQ(*host->framingAspect, 1600.0 / 1200.0);
    struct Typed {
        const char* text;
        int expected;
    };
    // The accepted range is 64 to 8192: 10 rises to 64, 10000 falls to 8192, while 8192 itself and
    // 900 pass unchanged.
    for (const Typed& typed : {Typed{"10", 64}, Typed{"10000", 8192}, Typed{"8192", 8192}, Typed{"900", 900}}) {
        QSpinBox* width = page.customWidthField();
        width->setFocus();
        // Selecting the old number first makes the typed digits replace it instead of joining it;
        // Return then commits the value.
        width->selectAll();
        QTest::keyClicks(width, QString::fromLatin1(typed.text));
        QTest::keyClick(width, Qt::Key_Return);
        EXPECT_EQ(page.settings().customWidth, typed.expected) << typed.text;
        // The field must show the clamped number as well, so that the editor and the settings
        // cannot disagree.
        EXPECT_EQ(width->value(), typed.expected) << typed.text;
    }
    page.customSizePopover()->hide();

    // JPEG moves a transparent background to Light and dims the transparent swatch.
    click(page.sizeCard(StillSize::square));
    // The format control is one widget with several segments, so the click is aimed at the centre
    // of segment 1, JPEG. The click helper only hits the middle of a whole widget.
    QTest::mouseClick(page.formatControl(), Qt::LeftButton, {}, page.formatControl()->segmentRect(1).center());
    EXPECT_TRUE(page.settings().jpeg);
    EXPECT_EQ(page.settings().background, RenderBackground::light);
    EXPECT_FALSE(page.backgroundSwatch(RenderBackground::transparent)->isEnabled());
    EXPECT_EQ(page.footer()->actionButton()->text(), QStringLiteral("Export JPEG"));

    // Batch mode: "Current" goes, the title counts the angles, the last one cannot be removed.
    click(page.batchRow()->toggle());
    EXPECT_FALSE(page.currentCard()->isVisible());
    EXPECT_EQ(page.angleSectionTitle()->text(), QStringLiteral("ANGLES · 4 SELECTED"));
    EXPECT_TRUE(page.combineRow()->isVisible());
    EXPECT_EQ(page.combineRow()->subtitle(), QStringLiteral("One sheet with all 4 angles"));
    EXPECT_EQ(page.footer()->actionButton()->text(), QStringLiteral("Export 4 Images…"));
    EXPECT_EQ(page.angleCard(RenderAngle::front)->text(), QStringLiteral("✓ Front"));
    EXPECT_FALSE(host->viewport->isVisible()) << "the batch previews fill the column";
    // Batch mode starts with front, three-quarter, side and back. A click on a chosen card removes
    // it, so these three clicks leave three-quarter alone.
    for (RenderAngle angle : {RenderAngle::front, RenderAngle::side, RenderAngle::back})
        click(page.angleCard(angle));
    EXPECT_EQ(page.settings().chosenBatch(), std::vector{RenderAngle::threeQuarter});
    click(page.angleCard(RenderAngle::threeQuarter));
    EXPECT_EQ(page.settings().chosenBatch(), std::vector{RenderAngle::threeQuarter}) << "the last angle stays";
    // Three-quarter was kept by the refused click, so adding isometric makes two.
    click(page.angleCard(RenderAngle::isometric));
    EXPECT_EQ(page.angleSectionTitle()->text(), QStringLiteral("ANGLES · 2 SELECTED"));
    click(page.batchRow()->toggle());
    // Leaving batch mode drops its pictures at once, with no wait for a render.
    EXPECT_TRUE(page.batchPreviews().empty());
    EXPECT_TRUE(page.currentCard()->isVisible());

    // The preference switches write the application's preferences.
    const bool watermark = model->settings().watermarkExports();
    // The earlier value is read first, so the check holds whichever way the preference starts.
    click(page.watermarkRow()->toggle());
    EXPECT_EQ(model->settings().watermarkExports(), !watermark);
}

// The job has neither a model file nor a source photo, so the page must open with its export
// button and photo switch disabled.
TEST_F(ImageExportTest, ImportedJobAndMissingModel)
{
    ImageExportSection& page = show(false, true);
    EXPECT_FALSE(page.footer()->actionButton()->isEnabled()) << "no model file: nothing to export";
    EXPECT_FALSE(page.sourcePhotoRow()->toggle()->isEnabled());
    EXPECT_EQ(page.sourcePhotoRow()->subtitle(), QStringLiteral("Imported, so there is no source photo"));
    // Calling the export directly goes round the disabled button and shows that the page itself
    // also declines to start without a model.
    page.exportPNG();
    EXPECT_FALSE(page.isWorking());
    EXPECT_TRUE(page.exportPreview().isNull());
}

// Covers the path from a changed choice to a shown picture: a pause that gathers changes, one
// render, and a check that its result still belongs to the newest request. Render starts are
// counted, and the corner colour tells which request a picture came from.
TEST_F(ImageExportTest, PreviewsFollowChangesOncePerBurstAndNeverGoBack)
{
    ImageExportSection& page = show();
    std::vector<QColor> shown;
    // Records one colour for each picture that reaches the page. Signals sent while the preview is
    // empty are skipped, since there is no corner to read.
    QObject::connect(&page, &ImageExportSection::exportPreviewChanged, [&] {
        if (!page.exportPreview().isNull())
            shown.push_back(cornerColour(page.exportPreview()));
    });
    const QColor dark = QColor::fromRgbF(0.09f, 0.09f, 0.09f);
    const QColor light = QColor::fromRgbF(0.96f, 0.96f, 0.96f);

    // Three changes within the pause: one render, of the last.
    const int before = page.previewRendersStarted();
    click(page.backgroundSwatch(RenderBackground::dark));
    // The clicks follow each other without a wait, so all three fall within the same pause.
    click(page.shadowRow()->toggle());
    click(page.backgroundSwatch(RenderBackground::light));
    settle(page);
    // The number is exact: a render for each click would give before + 3, and a missed change
    // would leave it at before.
    EXPECT_EQ(page.previewRendersStarted(), before + 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(near(shown.back(), light)) << shown.back().name(QColor::HexArgb).toStdString();
    EXPECT_EQ(page.exportPreview().size(), QSize(384, 384));

    // A change while a render runs: the running render's picture is dropped, the newer one shown.
    shown.clear();
    bool started = false;
    auto connection = QObject::connect(&page, &ImageExportSection::previewRenderStarted, [&] { started = true; });
    click(page.backgroundSwatch(RenderBackground::dark));
    // Waiting for the start signal puts the next change in the middle of a running render. Without
    // it both changes would fall in one pause, and no outdated picture would exist to be dropped.
    ASSERT_TRUE(waitFor([&] { return started; }));
    QObject::disconnect(connection);
    page.setCustomColor(QColor(40, 160, 90));
    click(page.customSwatch());
    page.colourPopover()->hide();
    EXPECT_TRUE(page.singleTile()->isRendering()) << "the corner indicator stays until the newer picture comes";
    settle(page);
    // Two pictures here would mean that the dark one had been shown before the green one replaced
    // it.
    ASSERT_EQ(shown.size(), 1u) << "only the newest request's picture reaches the screen";
    EXPECT_TRUE(near(shown.back(), QColor(40, 160, 90))) << shown.back().name(QColor::HexArgb).toStdString();
    EXPECT_FALSE(page.singleTile()->isRendering());
    EXPECT_FALSE(near(cornerColour(page.exportPreview()), dark));

    // The size: a story preview is 216 × 384, and the viewer's guide follows the aspect.
    click(page.sizeCard(StillSize::story));
    settle(page);
    // The story format is 1080 × 1920; with the longer side scaled to 384 the width is 1080 × 384
    // / 1920 = 216.
    EXPECT_EQ(page.exportPreview().size(), QSize(216, 384));
    EXPECT_NEAR(*host->framingAspect, 1080.0 / 1920.0, 1e-9);

    // The angle: the viewer camera turns to it, the close-up at 0.85 of the distance.
    click(page.angleCard(RenderAngle::front));
    // The distance at the front angle serves as the baseline, so the factor is tested without
    // knowing the model's size. The tolerance is 1% of that distance.
    const float fitted = *host->controller().viewDistance();
    click(page.angleCard(RenderAngle::closeUp));
    EXPECT_NEAR(*host->controller().viewDistance(), fitted * 0.85f, fitted * 0.01f);
    const QVector3D expected = exporting::direction(RenderAngle::closeUp).normalized();
    // Both vectors are compared by their dot product; above 0.999 they differ by less than about
    // 2.6°.
    EXPECT_GT(QVector3D::dotProduct(*host->controller().viewDirection(), expected), 0.999f);
    settle(page);
}

// The page notices camera moves by looking at the camera at intervals, so the waits here are
// multiples of kCameraWatchMs. The test goes from a move that must be ignored, through a zoom and
// a tiny turn, to a real turn.
TEST_F(ImageExportTest, CameraWatchMarksCurrentAndRendersOnceAtRest)
{
    ImageExportSection& page = show();
    // Within the angle card's grace the card's own camera move is not a user turn.
    click(page.angleCard(RenderAngle::front));
    // Two intervals give the watch time to look at the camera after the card has moved it.
    QTest::qWait(2 * ImageExportSection::kCameraWatchMs);
    EXPECT_FALSE(page.angleIsCurrent());
    settle(page);
    // Lets the grace started by the card's click run out; a move made within it could be taken for
    // the card's own.
    QTest::qWait(1300);

    // Zooming re-renders but keeps the chosen angle.
    const int beforeZoom = page.previewRendersStarted();
    // A dolly changes the distance but not the direction, so the picture is out of date while the
    // front angle still holds.
    host->viewport->dollyBy(1.3f);
    ASSERT_TRUE(waitFor([&] { return page.previewRendersStarted() > beforeZoom; }, 3000));
    EXPECT_FALSE(page.angleIsCurrent());
    settle(page);

    // A turn of about 1° starts nothing; a real turn, here about 4° more, marks "Current" and
    // renders once at rest.
    const int beforeTurn = page.previewRendersStarted();
    // The angles are in radians: 0.015 is about 0.86° and the later 0.07 is about 4.0°. The limit
    // for a turn must lie between the first value and their sum, about 4.9°.
    host->viewport->orbitBy(0.015f, 0);
    // Shows that nothing happens, so it has to wait for a fixed time rather than for a condition.
    QTest::qWait(3 * ImageExportSection::kCameraWatchMs);
    EXPECT_EQ(page.previewRendersStarted(), beforeTurn);
    EXPECT_FALSE(page.angleIsCurrent());
    host->viewport->orbitBy(0.07f, 0);
    ASSERT_TRUE(waitFor([&] { return page.angleIsCurrent(); }, 3000));
    EXPECT_TRUE(page.currentCard()->isSelected());
    EXPECT_FALSE(page.angleCard(RenderAngle::front)->isSelected());
    ASSERT_TRUE(waitFor([&] { return page.previewRendersStarted() == beforeTurn + 1; }, 3000));
    settle(page);
    QTest::qWait(3 * ImageExportSection::kCameraWatchMs);
    // Checked again after three more intervals, because a second render for the same move would
    // come late and slip past the wait above.
    EXPECT_EQ(page.previewRendersStarted(), beforeTurn + 1) << "one render per camera move";
}

// The size and format are fixed when the button is pressed, and the render then runs while the
// page stays usable. The test changes the format in between to prove that the file does not follow
// it.
TEST_F(ImageExportTest, SingleStillIsWrittenAtItsSizeAndFormat)
{
    ImageExportSection& page = show();
    click(page.sizeCard(StillSize::custom));
    page.customSizePopover()->hide();
    page.setCustomSize(320, 240);
    QTest::mouseClick(page.formatControl(), Qt::LeftButton, {}, page.formatControl()->segmentRect(1).center());
    bool finished = false;
    QObject::connect(&page, &ImageExportSection::exportFinished, [&] { finished = true; });
    click(page.footer()->actionButton());
    // Checked right after the click, before the event loop can deliver a result. The disabled
    // button keeps a second press from starting another export.
    EXPECT_TRUE(page.isWorking());
    EXPECT_FALSE(page.footer()->actionButton()->isEnabled());
    EXPECT_TRUE(page.footer()->isWorking());
    // Switching the format while it renders does not change the file.
    QTest::mouseClick(page.formatControl(), Qt::LeftButton, {}, page.formatControl()->segmentRect(0).center());
    ASSERT_TRUE(waitFor([&] { return finished; }, 60000));
    EXPECT_TRUE(host->errors.empty());
    const QStringList files = exportedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Teapot 320x240 "))) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(".jpg"))) << files[0].toStdString();
    QImageReader reader(exportsFolder + QLatin1Char('/') + files[0]);
    // The name alone could end in .jpg with other data behind it, so the reader is asked what the
    // file holds.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(320, 240));
    ASSERT_TRUE(sharedExporterLastExport().has_value());
    EXPECT_EQ(sharedExporterLastExport()->url, exportsFolder + QLatin1Char('/') + files[0]);

    // A second still of the same second gets " (2)" rather than replacing the first.
    finished = false;
    // The click during the render left the page on PNG. Back on JPEG, the second file would have
    // the same name as the first if both fall in one second.
    page.setJpeg(true);
    click(page.footer()->actionButton());
    ASSERT_TRUE(waitFor([&] { return finished; }, 60000));
    // Two files are right in either case: if the clock has moved on, the time stamps differ and no
    // suffix is needed.
    EXPECT_EQ(exportedFiles().size(), 2);
}

// Uses one page for three exports: four separate files, one combined sheet, and a sheet that is
// refused. The files of the first export are deleted before the second, so each count covers one
// export only.
TEST_F(ImageExportTest, BatchWritesSeparateFilesOrOneSheet)
{
    ImageExportSection& page = show();
    click(page.sizeCard(StillSize::custom));
    page.customSizePopover()->hide();
    page.setCustomSize(200, 150);
    click(page.batchRow()->toggle());
    ASSERT_TRUE(waitFor([&] { return page.batchPreviews().size() == 4 && !page.sheetPreview().isNull(); }));
    // The output is 200 × 150, yet a batch preview has its longer side at 400, so a small output
    // is previewed larger than its file.
    EXPECT_EQ(page.batchPreviews()[0].second.size(), QSize(400, 300));
    // Four angles fill two columns and two rows. Each direction has three gaps of 28, two borders
    // and one between cells, which makes 84: the sheet is 884 × 684.
    EXPECT_EQ(page.sheetPreview().size(), QSize(2 * 400 + 84, 2 * 300 + 3 * 28));
    EXPECT_EQ(page.previewCardTitle(), QStringLiteral("Saves as · 4 images"));

    bool finished = false;
    QObject::connect(&page, &ImageExportSection::exportFinished, [&] { finished = true; });
    click(page.footer()->actionButton());
    ASSERT_TRUE(waitFor([&] { return finished; }, 90000));
    EXPECT_TRUE(host->errors.empty());
    QStringList files = exportedFiles();
    ASSERT_EQ(files.size(), 4) << files.join(u',').toStdString();
    // One time stamp for all; each file at the output size.
    QStringList stamps;
    for (const QString& word : {QStringLiteral("Front"), QStringLiteral("Three-quarter"), QStringLiteral("Side"),
                                QStringLiteral("Back")}) {
        // The space after the word makes sure that the whole angle name matches and not just its
        // beginning.
        const auto match = std::find_if(files.begin(), files.end(),
                                        [&](const QString& f) { return f.startsWith(QStringLiteral("Teapot ") + word + u' '); });
        ASSERT_NE(match, files.end()) << word.toStdString();
        // Skips the job name, the angle and one space, then takes the 19 characters of the time
        // stamp. For "Teapot Front " the stamp starts at position 13.
        stamps << match->mid(QStringLiteral("Teapot ").size() + word.size() + 1, 19);
        EXPECT_EQ(QImageReader(exportsFolder + QLatin1Char('/') + *match).size(), QSize(200, 150));
    }
    EXPECT_EQ(stamps.count(stamps[0]), 4) << stamps.join(u',').toStdString();
    ASSERT_TRUE(sharedExporterLastExport().has_value());
    // After a batch, the last export points to the first angle's file, not to the one written
    // last.
    EXPECT_TRUE(QFileInfo(sharedExporterLastExport()->url).fileName().startsWith(QStringLiteral("Teapot Front ")));

    // Three angles combined: two columns, two rows, transparent gaps.
    for (const QString& file : files)
        QFile::remove(exportsFolder + QLatin1Char('/') + file);
    // Removing back leaves front, three-quarter and side, an odd number, so that the sheet has an
    // empty cell.
    click(page.angleCard(RenderAngle::back));
    click(page.combineRow()->toggle());
    EXPECT_EQ(page.footer()->actionButton()->text(), QStringLiteral("Export Combined Image"));
    EXPECT_EQ(page.previewCardTitle(), QStringLiteral("Saves as · combined image"));
    // The summary gives the size of the whole sheet, not of one picture: 2 × 200 + 84 by 2 × 150 +
    // 84.
    EXPECT_EQ(page.footer()->summary(), QStringLiteral("484 × 384 · PNG sheet · transparent"));
    finished = false;
    click(page.footer()->actionButton());
    ASSERT_TRUE(waitFor([&] { return finished; }, 90000));
    EXPECT_TRUE(host->errors.empty());
    files = exportedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Teapot angles "))) << files[0].toStdString();
    const QImage sheet(exportsFolder + QLatin1Char('/') + files[0]);
    EXPECT_EQ(sheet.size(), QSize(2 * 200 + 84, 2 * 150 + 3 * 28));
    EXPECT_EQ(sheet.pixelColor(5, 5).alpha(), 0) << "the border stays transparent";
    // The first column ends at 228 and the gap is 28 wide, so x = 242 is its middle; y = 100 lies
    // within the first row.
    EXPECT_EQ(sheet.pixelColor(28 + 200 + 14, 100).alpha(), 0) << "the gap between columns stays transparent";
    // The last row's second cell is empty.
    EXPECT_EQ(sheet.pixelColor(28 + 200 + 28 + 100, 28 + 150 + 28 + 75).alpha(), 0);

    // A sheet too large to hold in memory is refused before anything renders.
    page.setCustomSize(8192, 8192);
    // With these two there are five angles. At 8192 × 8192 and four bytes a pixel, each takes 256
    // MiB, so the pictures alone would need 1.25 GiB.
    for (RenderAngle angle : {RenderAngle::top, RenderAngle::isometric})
        click(page.angleCard(angle));
    click(page.footer()->actionButton());
    // The error is expected right after the click with no wait, which shows that the refusal comes
    // before any render is started.
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].title(), QStringLiteral("Export failed"));
    EXPECT_TRUE(host->errors[0].explanation().contains(QStringLiteral("too large"))) << host->errors[0].explanation().toStdString();
    EXPECT_FALSE(page.isWorking());
    // The one file is the combined sheet from before; the refused export added none.
    EXPECT_EQ(exportedFiles().size(), 1);
}

// A still with the default settings of a job made from many photos: the badge's row and its
// "+N" chip stop short of the right edge and of the watermark, in the preview and the file.
TEST_F(ImageExportTest, ADefaultStillOfManyPhotosShowsEveryMarkWhole)
{
    // The show() helper is not used here, because the extra photos must be in the job's folder
    // before the page is built.
    job = finishedJob();
    for (int n = 1; n <= 8; ++n) {
        QImage view(160, 120, QImage::Format_RGB32);
        // Hues from 40 to 320 in steps of 40 give each photo its own colour, so the badge's
        // pictures can be told apart in the screenshots.
        view.fill(QColor::fromHsv(n * 40, 160, 220));
        view.save(job.jobFolderPath + QString::asprintf("/view_%02d.png", n));
    }
    ImageExportSection& page = showPage<ImageExportSection>(job);
    ASSERT_TRUE(waitFor([&] { return !page.exportPreview().isNull() && !page.previewRendering(); }));
    // Both marks must be switched on, or an empty strip at the edge would prove nothing.
    ASSERT_TRUE(model->settings().watermarkExports());
    ASSERT_TRUE(model->settings().sourceBadgeExports());
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("image-default-many-photos"));
    });

    bool finished = false;
    QObject::connect(&page, &ImageExportSection::exportFinished, [&] { finished = true; });
    click(page.footer()->actionButton());
    ASSERT_TRUE(waitFor([&] { return finished; }, 60000));
    ASSERT_EQ(exportedFiles().size(), 1);
    const QImage still(exportsFolder + QLatin1Char('/') + exportedFiles().front());
    ASSERT_EQ(still.size(), QSize(1024, 1024));
    // Nothing reaches the strip along the right edge (the background is transparent there).
    const int strip = int(exporting::SourceBadge::margin(1024, 1024) / 2);
    int drawn = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = still.width() - strip; x < still.width(); ++x)
            drawn += still.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    EXPECT_EQ(drawn, 0) << "the badge runs off the right edge";
    // The file itself, over the window's colour in each appearance.
    inBothAppearances([&](bool dark) {
        QImage shown(still.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(ui::Theme::color(ui::ThemeColor::panel));
        // The painter is a temporary that ends with this statement, so it has let go of the image
        // before the image is saved.
        QPainter(&shown).drawImage(0, 0, still);
        const QString folder = testOutputPath(QStringLiteral("ui/exportpanels"));
        // QImage::save does not create folders, so the path has to exist first.
        QDir().mkpath(folder);
        shown.save(folder + QStringLiteral("/still-export-default-") + (dark ? QStringLiteral("dark") : QStringLiteral("light"))
                   + QStringLiteral(".png"));
    });
}

TEST_F(ImageExportTest, ScreenshotsInBothAppearances)
{
    ImageExportSection& page = show();
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("image-single"));
    });
    click(page.batchRow()->toggle());
    // Waits for all four pictures, so that the screenshots do not show empty tiles.
    ASSERT_TRUE(waitFor([&] { return page.batchPreviews().size() == 4; }));
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("image-batch"));
    });
    // The combine row is visible only in batch mode, so this step depends on the batch switch
    // turned on above.
    click(page.combineRow()->toggle());
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("image-combined"));
    });
}

} // namespace
} // namespace sculptory::testing
