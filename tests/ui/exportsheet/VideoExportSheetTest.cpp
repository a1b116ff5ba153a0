// The turntable video sheet: its summary and preview rules, an animated preview rendered with
// the clip's overlays, and an export that closes the sheet and writes a movie ffprobe reads.

#include "ExportSheetFixture.h"

#include "export/VideoProbe.h"
#include "ui/exportsheet/VideoExportSheet.h"
#include "ui/exportsheet/VideoSheetRules.h"
#include "ui/theme/FlowChips.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>

namespace sculptory::testing {
namespace {

using namespace exporting;
namespace Rules = ui::VideoSheetRules;

// Exercises the sheet's rules as plain functions, with no widget, job or renderer, so a failure
// here points at the arithmetic or the comparison and not at the interface.
TEST(VideoSheetRules, SummaryFrameIndexAndSignature)
{
    VideoExportSettings settings;
    EXPECT_EQ(Rules::summary(settings), "MP4 · 1080×1080 · 4s · 30 fps");
    // Of the four fields changed here, the transparent background is the one that turns MP4 into
    // MOV; the others alter the size, the length and the frame rate in the text.
    settings.background = VideoBackgroundStyle::transparent;
    settings.resolution = VideoResolution::landscape1080;
    settings.seconds = 7;
    settings.fps = 60;
    EXPECT_EQ(Rules::summary(settings), "MOV · 1920×1080 · 7s · 60 fps");

    // 120 frames, one turn in four seconds: frame 30 after a second, frame 0 again after four.
    EXPECT_EQ(Rules::previewFrameIndex(1.0, 120, 1, 4), 30);
    // Playback loops: after four seconds the turn is complete, and the index wraps to 0. An index
    // of 120 would lie one past the last frame.
    EXPECT_EQ(Rules::previewFrameIndex(4.0, 120, 1, 4), 0);
    // With no frames rendered yet the result is 0, not a division or remainder by zero. The caller
    // still has to check that a frame 0 exists.
    EXPECT_EQ(Rules::previewFrameIndex(1.0, 0, 1, 4), 0);
    // A negative time is held at the start. Three seconds back is three quarters of a turn, so
    // wrapping it would give 30 and a plain remainder would give -90, which is no index.
    EXPECT_EQ(Rules::previewFrameIndex(-3, 120, 1, 4), 0);
    EXPECT_EQ(Rules::previewFrameIndex(std::numeric_limits<double>::infinity(), 120, 1, 4), 0);
    // One second is 30 frames here, so this time amounts to about 3e31 frames, far beyond an int.
    // The position has to be wrapped while it is still a double, before it becomes an index.
    EXPECT_EQ(Rules::previewFrameIndex(1e30, 120, 1, 4), 0);
    // Both timing values are raised to their lower limits before use: 1 s × 0.05 turns / 1 s × 120
    // frames = 6. Unlimited, 0.01 turns in half a second would give 2.4.
    EXPECT_EQ(Rules::previewFrameIndex(1.0, 120, 0.01, 0.5), 6); // turns 0.05, seconds 1
    // NaN ends at the same lower limits, hence the same 6. Comparisons with NaN are false, so a
    // change to the order of a clamp's arguments can let it through.
    EXPECT_EQ(Rules::previewFrameIndex(1.0, 120, std::nan(""), std::nan("")), 6);
    EXPECT_EQ(Rules::wholeSeconds(7.4), 7);
    EXPECT_EQ(Rules::wholeSeconds(7.5), 8);
    // Halves round up, and the length is capped at 20 seconds.
    EXPECT_EQ(Rules::wholeSeconds(25), 20);

    // Timing never re-renders; what the frames show does.
    VideoExportSettings base;
    VideoExportSettings timing = base;
    timing.seconds = 12;
    timing.turns = 2;
    timing.fps = 60;
    EXPECT_EQ(Rules::previewSignature(base), Rules::previewSignature(timing));
    VideoExportSettings captioned = base;
    captioned.caption.seed = true;
    EXPECT_NE(Rules::previewSignature(base), Rules::previewSignature(captioned));
    VideoExportSettings colour = base;
    colour.customColor = Qt::red; // only counts on the custom background
    EXPECT_EQ(Rules::previewSignature(base), Rules::previewSignature(colour));
    // Both copies move to the custom background together, so the colour remains the one difference
    // between them and must account for the changed signature by itself.
    colour.background = base.background = VideoBackgroundStyle::custom;
    EXPECT_NE(Rules::previewSignature(base), Rules::previewSignature(colour));
}

class VideoExportSheetTest : public ExportSheetFixture {};

// Follows one sheet from its first preview to a finished file. The steps build on each other: the
// render count taken early is the baseline for later checks, and the settings carried forward
// decide what the movie must contain.
TEST_F(VideoExportSheetTest, PreviewPlaysAndExportWritesAMovieFfprobeReads)
{
    VideoExportSettings settings;
    settings.watermark = false;
    settings.sourceBadge = true;
    settings.seconds = 2;
    settings.resolution = VideoResolution::square720;
    std::vector<core::AppError> errors;
    auto* video = new ui::VideoExportSheet(job, *model->findChild<ExportManager*>(), settings,
                                           [&errors](const core::AppError& error) { errors.push_back(error); });
    // Closing the sheet destroys it, which lets the guard below turn null and prove the close. The
    // raw pointer must not be used after the export click has been processed.
    video->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ui::VideoExportSheet> guard(video);
    video->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    EXPECT_EQ(video->summaryText(), "MP4 · 720×720 · 2s · 30 fps");
    EXPECT_EQ(video->previewBoxSize(), QSize(268, 268));
    ASSERT_TRUE(waitFor([&] { return video->renderToken() == 1; }, 10000)); // after the badges are read

    // A caption chip re-renders; the length only changes the speed.
    const int renders = video->renderToken();
    video->setShowMore(true);
    QCoreApplication::processEvents();
    // Deferred deletions are not handled by processEvents when no event loop is running, so they
    // are flushed by hand. Otherwise findChild could return a widget that has been replaced and is
    // waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* seed = video->findChild<QAbstractButton*>(QStringLiteral("captionChip-Seed"));
    ASSERT_TRUE(seed);
    QTest::mouseClick(seed, Qt::LeftButton);
    // The token rises during the click itself, before any frame is ready, so it counts renders
    // asked for and not renders finished.
    EXPECT_EQ(video->renderToken(), renders + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* caption = video->findChild<QLabel*>(QStringLiteral("captionPreview"));
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->text().startsWith(QStringLiteral("Along the top: "))) << caption->text().toStdString();
    // Starts from the sheet's current settings, not from the local ones above. Those lack the seed
    // caption, and applying them would change the preview signature and start a render that the
    // next check forbids.
    VideoExportSettings longer = video->settings();
    longer.seconds = 6;
    video->setSettings(longer);
    EXPECT_EQ(video->renderToken(), renders + 1);
    longer.resolution = VideoResolution::landscape1080;
    // The spy is connected before the change that starts the last render, so its signal cannot be
    // missed. No events run between the two lines, so a render already under way cannot land in
    // between either.
    QSignalSpy landed(video, &ui::VideoExportSheet::framesChanged);
    video->setSettings(longer);
    // The box keeps its width and takes its height from the clip's shape: 268 × 1080 / 1920 =
    // 150.75, rounded to 151.
    EXPECT_EQ(video->previewBoxSize(), QSize(268, 151));
    // Only the newest settings' frames land, however the renders overlap.
    ASSERT_TRUE(waitFor([&] { return landed.count() > 0; }, 300000)); // two renders of 120 frames
    EXPECT_EQ(landed.count(), 1);
    // Fatal on purpose, because the lines below call front(), which is undefined on an empty list.
    ASSERT_EQ(video->frames().size(), 120);
    // Tells the two shapes apart: frames left over from the square render would be as wide as they
    // are high.
    EXPECT_GT(video->frames().front().width(), video->frames().front().height());
    EXPECT_LE(video->frames().front().width(), 360);
    inBothAppearances([&](bool) { saveViewScreenshot(*video, QStringLiteral("exportsheet"), QStringLiteral("video-sheet-more")); });

    // Export closes the sheet at once and writes the clip where exports go.
    longer.resolution = VideoResolution::square720;
    longer.seconds = 2;
    video->setSettings(longer);
    QTest::mouseClick(video->exportButton(), Qt::LeftButton);
    // From here on the sheet is gone; what remains to be checked goes through the export manager,
    // which belongs to the model and outlives it.
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }, 5000));
    // Both conditions matter: a file in the folder does not by itself show that the manager has
    // finished with it.
    ASSERT_TRUE(waitFor([&] { return exported().size() == 1 && !model->findChild<ExportManager*>()->isRenderingVideo(); }, 240000));
    EXPECT_TRUE(errors.empty());
    const VideoProbe probe = probeVideo(QDir(exports).filePath(exported().front()));
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_EQ(probe.codec, "h264");
    EXPECT_EQ(probe.width, 720);
    // Two seconds at the default 30 frames a second.
    EXPECT_EQ(probe.frames, 60);
}

// "More options" over a 720-pixel window: the panel is held to 320 points and scrolls inside,
// so the sheet never grows past the window; icon segments, the tooltips and the wrapping
// caption chips as laid out.
TEST_F(VideoExportSheetTest, MoreOptionsScrollInsideASheetThatFitsA720PixelWindow)
{
    QWidget window;
    window.resize(1100, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* video = new ui::VideoExportSheet(job, *model->findChild<ExportManager*>(), VideoExportSettings{},
                                           [](const core::AppError&) {}, &window);
    video->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    auto* more = video->findChild<QPushButton*>(QStringLiteral("moreOptions"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->toolTip(), "Lighting, rotation, frame rate, spin, watermark, and burn-in details");
    const int closedHeight = video->height();
    EXPECT_EQ(video->optionsScroll()->verticalScrollBar()->maximum(), 0) << "closed, the panel shows all of itself";

    QTest::mouseClick(more, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Looked up afresh because opening the panel may have replaced the button, leaving the earlier
    // pointer dangling once deferred deletions have run.
    more = video->findChild<QPushButton*>(QStringLiteral("moreOptions"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->toolTip(), "Hide the extra options");
    EXPECT_LE(video->optionsScroll()->height(), 320);
    EXPECT_GT(video->optionsScroll()->verticalScrollBar()->maximum(), 0) << "the open panel scrolls inside";
    EXPECT_GT(video->height(), closedHeight);
    EXPECT_LE(video->height(), window.height()) << "the sheet fits the window it opens over";

    // Lighting, rotation and spin are icon segments that name their choice.
    const std::pair<const char*, QStringList> icons[] = {
        {"videoLighting", {"sun.min", "sun.max", "sun.max.fill"}},
        {"videoRotation", {"tortoise.fill", "figure.walk", "hare.fill"}},
        {"videoSpin", {"arrow.clockwise", "arrow.counterclockwise"}},
    };
    for (const auto& [name, symbols] : icons) {
        SCOPED_TRACE(name);
        auto* control = video->findChild<ui::SegmentedControl*>(QString::fromLatin1(name));
        ASSERT_TRUE(control);
        QStringList shown;
        for (const auto& item : control->items()) {
            shown << item.icon;
            EXPECT_TRUE(item.title.isEmpty());
        }
        EXPECT_EQ(shown, symbols);
    }
    EXPECT_EQ(video->findChild<ui::SegmentedControl*>(QStringLiteral("videoLighting"))->accessibleDescription(), "Studio");
    EXPECT_EQ(video->findChild<ui::SegmentedControl*>(QStringLiteral("videoSpin"))->toolTip(), "Which way the model turns");

    // The eight caption chips wrap onto lines inside the panel.
    auto* chips = video->findChild<QWidget*>(QStringLiteral("captionChips"));
    ASSERT_TRUE(chips);
    ASSERT_TRUE(qobject_cast<ui::FlowChipsLayout*>(chips->layout()));
    const QList<QAbstractButton*> buttons = chips->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 8);
    // Collects distinct vertical positions: chips on one line share a y, so the size of the set is
    // the number of lines.
    QSet<int> lines;
    for (QAbstractButton* chip : buttons) {
        lines << chip->y();
        EXPECT_TRUE(chips->rect().contains(chip->geometry())) << chip->text().toStdString();
        EXPECT_EQ(chip->size(), chip->sizeHint()) << "a chip is never squeezed";
    }
    EXPECT_GE(lines.size(), 2);

    video->optionsScroll()->verticalScrollBar()->setValue(video->optionsScroll()->verticalScrollBar()->maximum());
    inBothAppearances([&](bool) { saveViewScreenshot(*video, QStringLiteral("exportsheet"), QStringLiteral("video-sheet-more-scrolled")); });

    // Return exports from anywhere in the sheet: the sheet closes and the clip starts.
    QPointer<ui::VideoExportSheet> guard(video);
    video->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(video));
    // The key goes to the More options button, not to the export button, to show that Return on
    // another control still exports and does not merely press that control.
    QTest::keyClick(more, Qt::Key_Return);
    // This sheet was not told to delete itself on close, so a hidden sheet counts as closed as
    // well as a destroyed one.
    ASSERT_TRUE(waitFor([&] { return !guard || !guard->isVisible(); }, 5000));
    ExportManager& exporter = *model->findChild<ExportManager*>();
    EXPECT_TRUE(exporter.isRenderingVideo());
    exporter.cancelVideoRender();
    // Cancelling takes effect later, so the folder is read only after the manager reports that it
    // has stopped. A cancelled clip must leave no file behind.
    ASSERT_TRUE(waitFor([&] { return !exporter.isRenderingVideo(); }, 60000));
    EXPECT_EQ(exported(), QStringList());
}

TEST_F(VideoExportSheetTest, TransparentBackgroundNotesAMovAndScreenshots)
{
    // The sheet has no parent, so the unique_ptr owns it; setting WA_DeleteOnClose here as well
    // would risk deleting it twice.
    auto video = std::make_unique<ui::VideoExportSheet>(job, *model->findChild<ExportManager*>(), VideoExportSettings{},
                                                        [](const core::AppError&) {});
    video->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video.get()));
    auto* none = video->findChild<QAbstractButton*>(QStringLiteral("swatch-transparent"));
    ASSERT_TRUE(none);
    QTest::mouseClick(none, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(video->summaryText().startsWith(QStringLiteral("MOV")));
    EXPECT_TRUE(video->findChild<QLabel*>(QStringLiteral("transparencyNote")));
    QSignalSpy landed(video.get(), &ui::VideoExportSheet::framesChanged);
    // Waits for a second render request as well as for landed frames, so that the screenshot shows
    // a filled preview.
    ASSERT_TRUE(waitFor([&] { return video->renderToken() >= 2 && landed.count() > 0; }, 90000));
    inBothAppearances([&](bool) { saveViewScreenshot(*video, QStringLiteral("exportsheet"), QStringLiteral("video-sheet-transparent")); });
}

} // namespace
} // namespace sculptory::testing
