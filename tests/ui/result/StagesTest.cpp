/*
 * Checks which stage the result screen shows for a job and what each stage says about it: the live
 * model, the offline notice, the previews of source and generation, and the popover with the
 * photos. The stage follows the workspace's mount state, the stage chosen in the application model
 * and whether the job was imported, so the tests change those and then read `view->stage()`. The
 * tests of texts and of the moving line need no result screen and call their classes directly.
 */
#include "ResultFixture.h"

#include "storage/ExternalWorkspaceManager.h"
#include "ui/inspector/InfoContent.h"
#include "ui/inspector/LookContent.h"
#include "ui/inspector/ModelStagePlan.h"
#include "ui/inspector/OfflineProjectView.h"
#include "ui/result/FinishedStagePreview.h"
#include "ui/result/MarqueeText.h"
#include "ui/result/ResultTexts.h"
#include "ui/result/SourceImagePopover.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace sculptory;
using sculptory::testing::ResultFixture;
using sculptory::testing::waitFor;

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class ResultStages : public ResultFixture {};

TEST_F(ResultStages, OfflineViewWhileTheWorkspaceIsAwayAndBackAfterTryAgain)
{
    const core::GenerationJob job = finishedJob();
    // Establishes the mounted state before the screen opens, so that the later change to offline
    // can come only from the renamed folder.
    model->workspace().refreshMountState();
    ASSERT_TRUE(model->workspace().isVolumeMounted());
    show(job);
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::live);

    // The drive goes away (the workspace folder is renamed): the offline view takes over.
    ASSERT_TRUE(QDir().rename(workspace, workspace + QStringLiteral("-away")));
    // Renaming the folder does not notify anyone by itself in this test; the refresh makes the
    // workspace look again, and the view follows.
    model->workspace().refreshMountState();
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::offline);
    // Held by a guard: a view rebuilt while it stands (a stale look at the drive flipping the
    // state) fails here instead of leaving the clicks below on a deleted button.
    const QPointer<ui::OfflineProjectView> offline = view->offlineView();
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->headline()->text(), QStringLiteral("This model is on Internal disk"));
    EXPECT_EQ(offline->info()->regenerateButton(), nullptr);
    for (const auto& row : offline->info()->shownRows())
        EXPECT_NE(row.key, QStringLiteral("Made from")); // the views cannot be counted now
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(150);
        sculptory::testing::saveViewScreenshot(*view, QStringLiteral("inspector"), QStringLiteral("offline-project"));
    });

    // Try Again while still away changes nothing; once it is back, the viewer returns.
    ASSERT_TRUE(offline);
    QTest::mouseClick(offline->tryAgainButton(), Qt::LeftButton);
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::offline);
    ASSERT_TRUE(QDir().rename(workspace + QStringLiteral("-away"), workspace));
    // No refresh is called this time: the button itself must look at the drive again and bring the
    // viewer back. The offline view is fetched anew, because the guard above may have been cleared
    // by then.
    QTest::mouseClick(view->offlineView()->tryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(view->stage(), ui::ResultView::Stage::live);
    EXPECT_TRUE(waitForModel());

    // Locate Workspace… asks Settings for its Storage pane.
    ASSERT_TRUE(QDir().rename(workspace, workspace + QStringLiteral("-away")));
    model->workspace().refreshMountState();
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::offline);
    QTest::mouseClick(view->offlineView()->locateButton(), Qt::LeftButton);
    EXPECT_EQ(model->requestedSettingsPane(), app::AppModel::SettingsPane::storage);
    // Gives the folder its own name back, so that the fixture is torn down with the workspace
    // where it was created.
    ASSERT_TRUE(QDir().rename(workspace + QStringLiteral("-away"), workspace));
}

// Moves a finished job through the stages by setting the choice in the application model, which
// the view follows at once. The last part gives the same view an imported job, for which that
// choice no longer counts.
TEST_F(ResultStages, SourceAndGenerateStagesOfAFinishedJob)
{
    const core::GenerationJob job = finishedJob();
    show(job);
    EXPECT_EQ(model->finishedStageView(), app::AppModel::ProjectStage::model);
    model->setFinishedStageView(app::AppModel::ProjectStage::source);
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::preview);
    ui::FinishedStagePreview* preview = view->finishedPreview();
    // The main photo and the two views make three. The cut-out is not an image of its own here but
    // the other face of the main photo, reached through the picker.
    EXPECT_EQ(preview->images().size(), 3);
    EXPECT_EQ(preview->shownPath(), job.preparedImagePath);
    ASSERT_TRUE(preview->cutoutPicker()->isVisible());
    // The preview opens on the prepared cut-out, and the second segment switches to the photo as
    // it was given.
    QTest::mouseClick(preview->cutoutPicker(), Qt::LeftButton, {}, preview->cutoutPicker()->segmentRect(1).center());
    EXPECT_EQ(preview->shownPath(), job.inputImagePath);
    QTest::mouseClick(preview->thumbnails().at(2), Qt::LeftButton);
    EXPECT_TRUE(preview->shownPath()->endsWith(QStringLiteral("view_03.png")));
    // Views have no cut-out, so the picker disappears while one is shown. The choice made in it is
    // kept and applies again on return to the main photo.
    EXPECT_FALSE(preview->cutoutPicker()->isVisible());
    // The path changes at once but the picture is loaded later, so only the canvas needs a wait.
    ASSERT_TRUE(waitFor([&] { return preview->canvasImage().has_value(); }));
    QTest::mouseClick(preview->thumbnails().at(0), Qt::LeftButton);
    EXPECT_EQ(preview->shownPath(), job.inputImagePath); // "Original" was kept
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(150);
        sculptory::testing::saveViewScreenshot(*view, QStringLiteral("result"), QStringLiteral("source-stage"));
    });

    model->setFinishedStageView(app::AppModel::ProjectStage::generate);
    ASSERT_EQ(view->stage(), ui::ResultView::Stage::preview);
    EXPECT_NE(view->finishedPreview()->engineTitle(), nullptr);
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(150);
        sculptory::testing::saveViewScreenshot(*view, QStringLiteral("result"), QStringLiteral("generate-stage"));
    });

    // An opened model always shows the Model stage.
    core::GenerationJob opened = job;
    // A new id together with the imported flag makes this a different model to the view, although
    // its files are those of the first job.
    opened.id = QStringLiteral("job-opened");
    opened.imported = true;
    view->setJob(opened);
    model->setFinishedStageView(app::AppModel::ProjectStage::source);
    EXPECT_EQ(view->stage(), ui::ResultView::Stage::live);
    EXPECT_EQ(view->modelStage()->sourceButton(), nullptr);
    EXPECT_EQ(view->modelStage()->textureBadge(), nullptr);
}

// The strip's badge says how the model carries its colour: a texture, a colour per vertex (a
// Photo Scan) or none.
TEST_F(ResultStages, TheBadgeSaysHowTheModelCarriesItsColour)
{
    // All three jobs have the same kind of textured file on disk and differ only in their records.
    // The badge must therefore be decided by the recorded texture size and the generator, not by
    // looking into the model.
    const core::GenerationJob textured = finishedJob();
    core::GenerationJob plain = finishedJob(QStringLiteral("job-20260314-092600-cd34"));
    plain.meshStats->textureSize = 0;
    core::GenerationJob scan = finishedJob(QStringLiteral("job-20260314-092600-ef56"));
    scan.generatorID = QStringLiteral("apple-object-capture");
    scan.meshStats->textureSize = 0;
    const std::pair<const core::GenerationJob*, const char*> cases[] = {
        {&textured, "Textured"}, {&plain, "Geometry only"}, {&scan, "Vertex colours"}};
    for (const auto& [job, text] : cases) {
        SCOPED_TRACE(text);
        show(*job);
        ASSERT_TRUE(waitForModel());
        QWidget* badge = stage().textureBadge();
        ASSERT_TRUE(badge);
        QStringList texts;
        for (const QLabel* label : badge->findChildren<QLabel*>())
            if (!label->text().isEmpty() && !label->text().startsWith(QLatin1Char('<')))
                texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << texts.join(u',').toStdString();
    }
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(150);
        sculptory::testing::saveViewScreenshot(*view, QStringLiteral("result"), QStringLiteral("photo-scan-badge"));
    });
}

// Opens the popover from the stage's source button and moves between the main photo and the views.
// Thumbnail 0 is the main photo and the views follow it, so index 2 is the second view.
TEST_F(ResultStages, SourcePopoverShowsTheMainPhotoAndTheNumberedViews)
{
    const core::GenerationJob job = finishedJob();
    show(job);
    // The thumbnail is made after the stage appears. Its longer side may not exceed 96 pixels,
    // whichever side that is.
    ASSERT_TRUE(waitFor([&] { return view->modelStage()->sourceThumbnail().has_value(); }));
    EXPECT_LE(std::max(view->modelStage()->sourceThumbnail()->width(), view->modelStage()->sourceThumbnail()->height()), 96);
    QTest::mouseClick(view->modelStage()->sourceButton(), Qt::LeftButton);
    auto* popover = qobject_cast<ui::SourceImagePopover*>(view->modelStage()->sourcePopover());
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(waitFor([&] { return popover->isLoaded(); }));
    EXPECT_EQ(popover->viewCount(), 2); // view_01 and view_03
    ASSERT_EQ(popover->thumbnails().size(), 3);
    // Views are numbered by their place and not by their file name, so `view_03.png` is "View 2"
    // when `view_02.png` does not exist.
    EXPECT_EQ(popover->thumbnails().at(2)->toolTip(), QStringLiteral("View 2"));
    EXPECT_TRUE(popover->picker()->isVisible());
    QTest::mouseClick(popover->picker(), Qt::LeftButton, {}, popover->picker()->segmentRect(1).center());
    EXPECT_EQ(popover->pick(), 1);
    sculptory::testing::inBothAppearances([&](bool) {
        QTest::qWait(100);
        sculptory::testing::saveViewScreenshot(*popover, QStringLiteral("result"), QStringLiteral("source-popover"));
    });
    QTest::mouseClick(popover->thumbnails().at(2), Qt::LeftButton);
    EXPECT_EQ(popover->header()->text(), QStringLiteral("View 2 of 2"));
    EXPECT_FALSE(popover->picker()->isVisible());
    // This is the colour the fixture fills `view_03.png` with, which proves that the right file is
    // behind the label.
    EXPECT_EQ(popover->currentImage()->pixelColor(10, 10), QColor(160, 60, 140));
    QTest::mouseClick(popover->thumbnails().at(0), Qt::LeftButton);
    EXPECT_EQ(popover->pick(), 1); // "Cleaned" comes back
    popover->close();
}

TEST(ResultTexts, SummaryAndVersionLabels)
{
    core::GenerationJob job;
    job.preset = core::GenerationPreset::quality;
    job.seed = 7;
    job.runtimeSeconds = 42;
    EXPECT_EQ(ui::ResultTexts::metadataText(job), QStringLiteral("High Quality \u00b7 42 s \u00b7 seed 7"));
    core::GenerationJob scan = job; // a Photo Scan has no seed to show
    scan.generatorID = QStringLiteral("apple-object-capture");
    // Takes the engine's name from the same facts the text uses, so a new wording of the name does
    // not break this test.
    const QString scanEngine = *ui::ModelStagePlan::engineFacts(scan).name;
    EXPECT_EQ(ui::ResultTexts::metadataText(scan), scanEngine + QStringLiteral(" \u00b7 High Quality \u00b7 42 s"));
    job.backendID = QStringLiteral("mock");
    // For an imported job the preset, time and seed all drop out, though they are still set, and
    // the summary of the mesh takes their place. The mock backend puts "SIMULATED" in front.
    job.imported = true;
    job.meshStats = core::MeshStats{999, 0, 0};
    EXPECT_EQ(ui::ResultTexts::metadataText(job), QStringLiteral("SIMULATED \u00b7 ") + job.meshStats->summary());
    // A shown version reads with its own figures; without a record of them, the job's.
    job.meshStats = core::MeshStats{3600, 2048, 4'000'000};
    // The shown version replaces the first and last figures, while the texture size of 2048 still
    // comes from the job. When the triangle count is missing, as in the next check, the given size
    // is ignored too and the job's summary is used whole.
    EXPECT_EQ(ui::ResultTexts::metadataText(job, 2200, 1'000'000),
              QStringLiteral("SIMULATED \u00b7 ") + (core::MeshStats{2200, 2048, 1'000'000}).summary());
    EXPECT_EQ(ui::ResultTexts::metadataText(job, std::nullopt, 1'000'000),
              QStringLiteral("SIMULATED \u00b7 ") + job.meshStats->summary());

    // The label comes from the folder that holds the file, and the match is exact: `high_quality`
    // has a name, while `High_Quality` and numbered folders such as `simplified_2` fall back to
    // "This version".
    const std::pair<const char*, const char*> labels[] = {
        {"/j/optimized/retopo_medium/model.usdz", "Retopology (quads)"}, {"/j/optimized/web_app/model.usdz", "Web/App"},
        {"/j/optimized/ar_usdz/model.usdz", "AR/USDZ"},     {"/j/optimized/high_quality/model.usdz", "High Quality"},
        {"/j/optimized/High_Quality/model.usdz", "This version"}, {"/j/optimized/simplified_2/model.usdz", "This version"},
    };
    for (const auto& [path, label] : labels)
        EXPECT_EQ(ui::ResultTexts::versionLabel(QString::fromLatin1(path)), QString::fromLatin1(label)) << path;
}

// The Look tab's texture note says what really happened to the model: only a generation
// whose engine paints texture, made without one, was set to geometry only.
TEST(ResultTexts, TheTextureNoteSaysWhatHappenedToThisModel)
{
    const QString geometryOnly = QStringLiteral("This model was generated as geometry only (Texture set to Geometry only), so it "
                                                "has no texture. Regenerate with Texture on to paint it.");
    const QString engineNote = QStringLiteral("This engine is geometry only, so the model has no texture. Textured shows plain surface.");
    struct Case {
        const char* name;
        std::optional<QString> generator;
        int textureSize;
        bool imported;
        QString note;
    };
    // The first two rows share one engine and differ only in texture size, so the size alone
    // brings up the note. The others have no texture either, but their reason lies in the engine
    // or in the import, and so the answer differs.
    const Case cases[] = {
        {"painted", QStringLiteral("stability-triposr"), 1024, false, QString()},
        {"texture off", QStringLiteral("stability-triposr"), 0, false, geometryOnly},
        {"photo scan in vertex colours", QStringLiteral("apple-object-capture"), 0, false, QString()},
        {"geometry-only engine", QStringLiteral("stepfun-step1x-3d"), 0, false, engineNote},
        {"opened model", std::nullopt, 0, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::GenerationJob job;
        job.generatorID = c.generator;
        // Leaves the field unset for generated models instead of storing false, as a job has it
        // when nobody sets it.
        job.imported = c.imported ? std::optional(true) : std::nullopt;
        job.meshStats = core::MeshStats{8276, c.textureSize, 1000};
        EXPECT_EQ(ui::LookContent::textureNote(job), c.note);
    }
}

TEST(MarqueeText, LongLinesSweepAndShortOnesStayStill)
{
    ui::MarqueeText text(QStringLiteral("short"), 640, 10, ui::ThemeColor::inkTertiary);
    EXPECT_FALSE(text.isTooWide());
    EXPECT_EQ(text.sweepSeconds(), 0);
    const qreal charWidth = text.textWidth() / 5;
    // Uses the average width of the five letters in "short" to find how many letters reach about
    // 110 pixels past the edge. An overflow of exactly 110 would take 110 / 22 = 5 seconds.
    text.setText(QString(int(std::ceil((640 + 110) / charWidth)), QLatin1Char('x')));
    EXPECT_TRUE(text.isTooWide());
    EXPECT_NEAR(text.sweepSeconds(), (text.textWidth() - 640) / 22.0, 1e-9);
    // A line only a little too wide still takes two and a half seconds to sweep.
    ui::MarqueeText nearlyFits(QStringLiteral("short"), 640, 10, ui::ThemeColor::inkTertiary);
    nearlyFits.setText(QString(int(std::ceil((640 + 10) / charWidth)), QLatin1Char('x')));
    ASSERT_TRUE(nearlyFits.isTooWide());
    // Makes sure that the minimum is what gets tested. 2.5 seconds cover 55 pixels, so an overflow
    // of 10 would need only 0.45 seconds and is raised to 2.5, while one beyond 55 would pass for
    // another reason.
    ASSERT_LT(nearlyFits.textWidth() - 640, 2.5 * 22);
    EXPECT_EQ(nearlyFits.sweepSeconds(), 2.5);
    // The width asked of the layout stays at 640 however long the text is.
    EXPECT_EQ(text.sizeHint().width(), 640);
    text.show();
    EXPECT_TRUE(text.isSweeping());
    // The desktop asks for less motion: the line stops at its start, and moves again when
    // motion is allowed.
    ui::MotionPreference::instance().setReduceMotion(true);
    EXPECT_FALSE(text.isSweeping());
    EXPECT_EQ(text.shift(), 0);
    // New text normally decides afresh whether to sweep, so this checks that a change of text does
    // not start the motion again while it is reduced.
    text.setText(text.text() + QStringLiteral("y"));
    EXPECT_FALSE(text.isSweeping());
    // The preference is one object for the whole process, so it has to be switched back for the
    // tests that follow as well as for the check below.
    ui::MotionPreference::instance().setReduceMotion(false);
    EXPECT_TRUE(text.isSweeping());
    text.setText(QStringLiteral("short again"));
    EXPECT_FALSE(text.isSweeping());
}
