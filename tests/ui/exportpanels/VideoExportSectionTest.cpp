// The Video page driven as a person would: its choices and what the sheet's viewer is told,
// the clip preview rendered by the exporter itself (one render per burst of changes), the
// scrubber, clips written through the export manager and read back by ffprobe, and
// screenshots in light and dark.

#include "ExportPanelsFixture.h"

#include "../../export/VideoProbe.h"

#include "ui/exportpanels/ClipPreview.h"
#include "ui/exportpanels/MotionCard.h"
#include "ui/exportpanels/PanelWidgets.h"
#include "ui/exportpanels/VideoExportSection.h"
#include "ui/theme/DropdownField.h"
#include "ui/theme/SwitchRow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ToggleSwitch.h"

#include "core/AppSettings.h"
#include "export/ExportManager.h"
#include "export/TurntableVideoExporter.h"

#include <QLabel>
#include <QThreadPool>

namespace sculptory::testing {
namespace {

using exporting::VideoBackgroundStyle;
using exporting::VideoLighting;
using exporting::VideoMotion;
using exporting::VideoResolution;
using ui::ClipFileFormat;
using ui::VideoExportSection;

void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Opens a drop-down and picks the row with `title`.
void pick(ui::DropdownField* field, const QString& title)
{
    click(field);
    ASSERT_TRUE(waitFor([&] { return field->popup() && field->popup()->isVisible(); }, 3000));
    for (QAbstractButton* row : field->popup()->findChildren<QAbstractButton*>())
        if (row->text() == title) {
            click(row);
            return;
        }
    for (QLabel* label : field->popup()->findChildren<QLabel*>())
        if (label->text() == title) {
            QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
            return;
        }
    FAIL() << "no row " << title.toStdString();
}

class VideoExportTest : public ExportPanelsFixture {
protected:
    static constexpr int kShortFrames = 16;
    static constexpr double kShortSide = 160;

    // The page with a short preview (16 frames of 160 pixels) that keeps the tests quick; the
    // benchmark renders the real one.
    VideoExportSection& show(bool imported = false)
    {
        job = finishedJob(true, imported);
        VideoExportSection& page = showPage<VideoExportSection>(
            job, [&](VideoExportSection& page) { page.setPreviewFrameSpec(kShortFrames, kShortSide); });
        EXPECT_TRUE(waitFor([&] { return !page.previewFrames().isEmpty(); }, 60000));
        return page;
    }

    core::GenerationJob job;
};

TEST_F(VideoExportTest, DefaultsChoicesAndTheViewersClip)
{
    VideoExportSection& page = show();
    {
        // The preview a page renders unless told otherwise (tests here render a shorter one).
        FakeExportHost other(job);
        VideoExportSection unshown(*model, other);
        EXPECT_EQ(unshown.previewFrameCount(), 90);
        EXPECT_DOUBLE_EQ(unshown.previewLongSide(), 520);
    }
    EXPECT_TRUE(page.motionCard(VideoMotion::turntable)->isSelected());
    EXPECT_TRUE(page.clockwiseCard()->isSelected());
    EXPECT_EQ(page.durationField()->currentTitle(), QStringLiteral("4 s"));
    EXPECT_EQ(page.easingField()->currentTitle(), QStringLiteral("Smooth"));
    EXPECT_TRUE(page.startCard(1)->isSelected());
    EXPECT_TRUE(page.resolutionCard(VideoResolution::square1080)->isSelected());
    EXPECT_EQ(page.lightingField()->currentTitle(), QStringLiteral("Studio"));
    EXPECT_TRUE(page.backgroundSwatch(VideoBackgroundStyle::studioDark)->isSelected());
    EXPECT_TRUE(page.seamlessRow()->isChecked());
    EXPECT_FALSE(page.gifNote()->isVisible());
    EXPECT_EQ(page.footer()->summary(), QStringLiteral("MP4 · 1080×1080 · 4s"));
    EXPECT_EQ(page.footer()->actionButton()->text(), QStringLiteral("Render Video…"));
    EXPECT_TRUE(page.footer()->actionButton()->isEnabled());
    EXPECT_FALSE(host->pathEditing);
    EXPECT_FALSE(host->viewport->isVisible()) << "the clip fills the preview column";
    ASSERT_TRUE(host->scrub.has_value());
    EXPECT_DOUBLE_EQ(host->scrub->aspect, 1.0);
    EXPECT_EQ(page.previewFrames().size(), kShortFrames);

    // Push in has no direction; Orbit brings it back with the direction kept.
    click(page.reverseCard());
    click(page.motionCard(VideoMotion::dolly));
    EXPECT_FALSE(page.directionRow()->isVisible());
    EXPECT_EQ(page.settings().motion, VideoMotion::dolly);
    click(page.motionCard(VideoMotion::orbit));
    EXPECT_TRUE(page.directionRow()->isVisible());
    EXPECT_TRUE(page.reverseCard()->isSelected());
    EXPECT_EQ(host->scrub->motion, viewer::VideoMotion::orbit);

    // The None background makes the MP4 a MOV; GIF stays GIF and shows its note.
    click(page.backgroundSwatch(VideoBackgroundStyle::transparent));
    EXPECT_EQ(page.footer()->summary(), QStringLiteral("MOV · 1080×1080 · 4s"));
    EXPECT_TRUE(host->scrub->isTransparent);
    click(page.formatPill(ClipFileFormat::gif));
    EXPECT_TRUE(page.gifNote()->isVisible());
    EXPECT_EQ(page.footer()->actionButton()->text(), QStringLiteral("Render GIF…"));
    click(page.resolutionCard(VideoResolution::landscape1080));
    pick(page.durationField(), QStringLiteral("10 s"));
    EXPECT_EQ(page.footer()->summary(), QStringLiteral("GIF · 640×360 · 10s")) << "the size the GIF is written at";
    pick(page.lightingField(), QStringLiteral("Bright"));
    EXPECT_DOUBLE_EQ(host->scrub->lightingIntensity, 1.6);
    EXPECT_NEAR(host->scrub->aspect, 1920.0 / 1080.0, 1e-9);
    click(page.formatPill(ClipFileFormat::mov));
    EXPECT_FALSE(page.gifNote()->isVisible());
    click(page.startCard(3));
    EXPECT_TRUE(page.startCard(3)->isSelected());
    EXPECT_FALSE(page.startCard(1)->isSelected());

    // The source photo and the watermark both render the preview again: it shows what the
    // file will carry, and the file takes both from the preferences.
    QTest::qWait(400);
    const int requests = page.previewRequests();
    click(page.watermarkRow()->toggle());
    EXPECT_EQ(page.previewRequests(), requests + 1);
    click(page.sourcePhotoRow()->toggle());
    EXPECT_EQ(page.previewRequests(), requests + 2);
    click(page.formatPill(ClipFileFormat::gif));
    EXPECT_EQ(page.previewRequests(), requests + 2) << "the format changes no frame";

    // Leaving the page stops the viewer's preview and clears the clip.
    sheet.reset();
    EXPECT_FALSE(host->scrub.has_value());
}

TEST_F(VideoExportTest, ImportedJobHasNoSourcePhoto)
{
    VideoExportSection& page = show(true);
    EXPECT_FALSE(page.sourcePhotoRow()->toggle()->isEnabled());
    EXPECT_EQ(page.sourcePhotoRow()->subtitle(), QStringLiteral("Imported, so there is no source photo"));
}

TEST_F(VideoExportTest, PreviewRendersOncePerBurstAndScrubs)
{
    VideoExportSection& page = show();
    QTest::qWait(300);
    const int before = page.previewRendersStarted();
    int arrivals = 0;
    QObject::connect(&page, &VideoExportSection::previewFramesChanged, [&] { ++arrivals; });
    click(page.resolutionCard(VideoResolution::portrait1080));
    QTest::qWait(60);
    click(page.backgroundSwatch(VideoBackgroundStyle::white));
    ASSERT_TRUE(waitFor([&] { return arrivals > 0; }, 60000));
    QTest::qWait(400);
    EXPECT_EQ(page.previewRendersStarted(), before + 1) << "only the last change of a burst renders";
    EXPECT_EQ(arrivals, 1);
    ASSERT_FALSE(page.previewFrames().isEmpty());
    exporting::VideoExportSettings portrait;
    portrait.resolution = VideoResolution::portrait1080;
    EXPECT_EQ(page.previewFrames()[0].size(),
              exporting::TurntableVideoExporter::previewSize(portrait.exporterOptions({}, {}), kShortSide));
    // A white clip: the frame's corner is white.
    EXPECT_GT(page.previewFrames()[0].pixelColor(2, 2).lightnessF(), 0.95);
    EXPECT_EQ(page.clipPreview()->filmstrip().size(), 8);

    // A drag on the track pauses and holds the clip where the pointer is; play resumes there.
    ui::ClipPreview* preview = page.clipPreview();
    ui::ScrubTrack* track = preview->track();
    EXPECT_TRUE(preview->isPlaying());
    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(track->width() / 4, 15));
    QTest::mouseMove(track, QPoint(track->width() / 2, 15));
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() / 2, 15));
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_NEAR(preview->position(), 0.5, 0.02);
    EXPECT_EQ(preview->playButton()->accessibleName(), QStringLiteral("Play"));
    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(track->width() + 40, 15));
    EXPECT_DOUBLE_EQ(preview->position(), 0.999);
    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(track->width() / 2, 15));
    const int held = preview->shownFrame();
    QTest::qWait(300);
    EXPECT_EQ(preview->shownFrame(), held);
    click(preview->playButton());
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_NEAR(preview->fraction(), 0.5, 0.05) << "playing resumes from the held position";
}

struct ClipCase {
    const char* name;
    ClipFileFormat format;
    VideoBackgroundStyle background;
    const char* container;
    const char* brand; // the movie's major brand; empty for a GIF
    const char* codec;
    const char* extension;
};

class VideoRenderTest : public VideoExportTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(VideoRenderTest, WritesTheClipAsChosen)
{
    const ClipCase& c = GetParam();
    VideoExportSection& page = show();
    click(page.formatPill(c.format));
    click(page.resolutionCard(VideoResolution::square720));
    click(page.backgroundSwatch(c.background));
    pick(page.durationField(), QStringLiteral("2 s"));
    click(page.motionCard(VideoMotion::spiral));
    bool finished = false;
    QObject::connect(&page, &VideoExportSection::renderFinished, [&] { finished = true; });
    click(page.footer()->actionButton());
    EXPECT_FALSE(page.canRender());
    EXPECT_FALSE(page.footer()->actionButton()->isEnabled());
    EXPECT_TRUE(page.footer()->isWorking());
    // A change while the clip renders does not reach the file.
    click(page.resolutionCard(VideoResolution::landscape1080));
    ASSERT_TRUE(waitFor([&] { return finished; }, 180000));
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().message().toStdString();
    EXPECT_TRUE(page.footer()->actionButton()->isEnabled());
    const QStringList files = exportedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Teapot turntable "))) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QLatin1String(c.extension))) << files[0].toStdString();

    const VideoProbe probe = probeVideo(exportsFolder + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(probe.ok) << probe.output.toStdString();
    EXPECT_TRUE(probe.container.contains(QLatin1String(c.container))) << probe.container.toStdString();
    EXPECT_EQ(probe.brand, QLatin1String(c.brand));
    EXPECT_EQ(probe.codec, QLatin1String(c.codec));
    exporting::VideoExportSettings chosen;
    chosen.resolution = VideoResolution::square720;
    chosen.seconds = 2;
    chosen.background = c.background;
    const exporting::VideoOptions options = chosen.exporterOptions({}, {});
    if (c.format == ClipFileFormat::gif) {
        const QSize size = exporting::TurntableVideoExporter::gifSize(options);
        EXPECT_EQ(QSize(probe.width, probe.height), size);
        EXPECT_EQ(probe.frames, exporting::TurntableVideoExporter::gifFrameCount(options));
    } else {
        EXPECT_EQ(QSize(probe.width, probe.height), QSize(720, 720));
        EXPECT_EQ(probe.frames, 60);
    }
    EXPECT_NEAR(probe.duration, 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoRenderTest,
                         ::testing::Values(ClipCase{"mp4", ClipFileFormat::mp4, VideoBackgroundStyle::black, "mp4", "isom", "h264", ".mp4"},
                                           ClipCase{"mov", ClipFileFormat::mov, VideoBackgroundStyle::black, "mov", "qt  ", "h264", ".mov"},
                                           ClipCase{"gif", ClipFileFormat::gif, VideoBackgroundStyle::white, "gif", "", "gif", ".gif"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt's global thread pool with the one thread it has on a one-core machine, while it lives.
class OneCoreGlobalPool {
public:
    OneCoreGlobalPool() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
    ~OneCoreGlobalPool() { QThreadPool::globalInstance()->setMaxThreadCount(m_saved); }
    OneCoreGlobalPool(const OneCoreGlobalPool&) = delete;
    OneCoreGlobalPool& operator=(const OneCoreGlobalPool&) = delete;

private:
    const int m_saved = QThreadPool::globalInstance()->maxThreadCount();
};

// A long clip shows how far it is and the frames as they are written, and Cancel Render stops
// it without leaving a file. On one core too: Qt's raster painter spreads large fills over its
// global pool and waits for them, so a render holding that pool's only thread froze the window
// until the clip was done.
TEST_F(VideoExportTest, ALongRenderShowsItsProgressAndFramesAndStopsOnCancel)
{
    const OneCoreGlobalPool oneCore;
    VideoExportSection& page = show();
    click(page.resolutionCard(VideoResolution::square720));
    pick(page.durationField(), QStringLiteral("20 s"));
    const QString summary = page.footer()->summary();
    EXPECT_FALSE(page.footer()->stopButton()->isVisible());
    bool finished = false;
    QObject::connect(&page, &VideoExportSection::renderFinished, [&] { finished = true; });
    click(page.footer()->actionButton());
    ASSERT_TRUE(waitFor([&] { return finished || page.footer()->summary().startsWith(QStringLiteral("Frame ")); }, 120000))
        << page.footer()->summary().toStdString();
    ASSERT_FALSE(finished) << "the window showed nothing of the render until it was over";
    EXPECT_TRUE(page.footer()->summary().contains(QStringLiteral(" of 600 \u00B7 about "))) << page.footer()->summary().toStdString();
    EXPECT_TRUE(page.footer()->stopButton()->isVisible());
    EXPECT_TRUE(page.footer()->isWorking());
    EXPECT_FALSE(page.footer()->actionButton()->isEnabled());
    // The preview shows the clip as it is written: a frame of the file, not of the loop.
    ASSERT_TRUE(waitFor([&] { return !page.clipPreview()->renderedFrame().isNull(); }, 30000));
    EXPECT_EQ(page.clipPreview()->renderedFrame().size(), QSize(360, 360));
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("video-rendering"));
    });

    click(page.footer()->stopButton());
    ASSERT_TRUE(waitFor([&] { return finished; }, 20000));
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().message().toStdString();
    EXPECT_EQ(exportedFiles(), QStringList());
    EXPECT_EQ(QDir(exportsFolder).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no partial copy either";
    EXPECT_EQ(page.footer()->summary(), summary);
    EXPECT_FALSE(page.footer()->stopButton()->isVisible());
    EXPECT_TRUE(page.clipPreview()->renderedFrame().isNull());
    EXPECT_TRUE(page.footer()->actionButton()->isEnabled());
}

TEST_F(VideoExportTest, ScreenshotsInBothAppearances)
{
    VideoExportSection& page = show();
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("video-default"));
    });
    click(page.formatPill(ClipFileFormat::gif));
    click(page.motionCard(VideoMotion::dolly));
    click(page.backgroundSwatch(VideoBackgroundStyle::transparent));
    click(page.resolutionCard(VideoResolution::landscape1080));
    ASSERT_TRUE(waitFor([&] { return !page.previewFrames().isEmpty() && page.previewFrames()[0].width() == int(kShortSide)
                                     && page.previewFrames()[0].height() < int(kShortSide); },
                        60000));
    page.clipPreview()->scrubTo(0.3);
    inBothAppearances([&](bool) {
        QTest::qWait(50);
        saveViewScreenshot(*sheet, QStringLiteral("exportpanels"), QStringLiteral("video-gif-transparent"));
    });
}

} // namespace
} // namespace sculptory::testing
