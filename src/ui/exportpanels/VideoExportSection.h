#pragma once

#include "ui/exportpanels/ClipRules.h"

#include "export/VideoExportSettings.h"

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <map>

class QAbstractButton;
class QLabel;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::exporting {
class ExportManager;
}

namespace sculptory::ui {

class CardButton;
class ClipPreview;
class DropdownField;
class PageFooter;
class ExportPage;
class ExportSectionHost;
class MotionCard;
class SwatchButton;
class SwitchRow;

// The Video page of the export sheet: motion, direction, length, easing, start angle, file
// format, resolution, lighting, background and seamless loop, a live preview of the clip made
// of frames the exporter itself renders, and the render button. The choices start from their
// defaults every time the page is shown and are never stored; the source-photo and watermark
// switches are the application's preferences. While shown, the page tells the sheet's viewer
// which clip it sets up (its lighting and aspect).
class VideoExportSection : public QWidget {
    Q_OBJECT

public:
    VideoExportSection(app::AppModel& model, ExportSectionHost& host, QWidget* parent = nullptr);
    ~VideoExportSection() override;

    exporting::VideoMotion motion() const { return m_motion; }
    const exporting::VideoExportSettings& settings() const { return m_settings; }
    ClipFileFormat fileFormat() const { return m_fileFormat; }
    QString summary() const;
    bool canRender() const;
    const QList<QImage>& previewFrames() const;
    int previewRequests() const { return m_previewToken; }
    int previewRendersStarted() const { return m_previewRendersStarted; }

    // The choices, as the controls set them.
    void chooseMotion(exporting::VideoMotion motion);
    void setClockwise(bool clockwise);
    void setSeconds(double seconds);
    void setEasing(exporting::VideoEasing easing);
    void setStartAngle(float radians);
    void chooseFormat(ClipFileFormat format);
    void setResolution(exporting::VideoResolution resolution);
    void setLighting(exporting::VideoLighting lighting);
    void setBackground(exporting::VideoBackgroundStyle style);
    void setSeamlessLoop(bool on);

    // The footer's action.
    void render();

    // How many preview frames are rendered, and their longer side (90 and 520 pixels unless
    // changed before the page is shown, as tests and benchmarks do to keep renders short).
    void setPreviewFrameSpec(int count, double longSide);
    int previewFrameCount() const { return m_previewFrameCount; }
    double previewLongSide() const { return m_previewLongSide; }

    // Parts for tests.
    MotionCard* motionCard(exporting::VideoMotion motion) const { return m_motionCards.at(motion); }
    MotionCard* clockwiseCard() const { return m_clockwise; }
    MotionCard* reverseCard() const { return m_reverse; }
    QWidget* directionRow() const { return m_directionBlock; }
    DropdownField* durationField() const { return m_duration; }
    DropdownField* easingField() const { return m_easing; }
    DropdownField* lightingField() const { return m_lighting; }
    CardButton* startCard(int index) const { return m_startCards.at(std::size_t(index)); }
    QAbstractButton* formatPill(ClipFileFormat format) const { return m_pills.at(format); }
    QLabel* gifNote() const { return m_gifNote; }
    CardButton* resolutionCard(exporting::VideoResolution resolution) const { return m_resolutionCards.at(resolution); }
    SwatchButton* backgroundSwatch(exporting::VideoBackgroundStyle style) const { return m_swatches.at(style); }
    SwitchRow* seamlessRow() const { return m_seamlessRow; }
    SwitchRow* sourcePhotoRow() const { return m_badgeRow; }
    SwitchRow* watermarkRow() const { return m_watermarkRow; }
    ClipPreview* clipPreview() const { return m_preview; }
    PageFooter* footer() const { return m_footer; }

signals:
    void previewFramesChanged();
    // A render ended: written, cancelled or failed.
    void renderFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildOptions();
    void refreshControls();
    // The clip changed: tell the viewer, then render new preview frames.
    void clipChanged();
    void updateScrub();
    void refreshPreview();

    app::AppModel& m_model;
    ExportSectionHost& m_host;
    exporting::ExportManager& m_exporter;
    exporting::VideoMotion m_motion = exporting::VideoMotion::turntable;
    exporting::VideoExportSettings m_settings;
    ClipFileFormat m_fileFormat = ClipFileFormat::mp4;
    QList<QImage> m_badges;
    int m_previewToken = 0;
    int m_previewRendersStarted = 0;
    int m_previewFrameCount = ClipPreviewRules::kFrames;
    double m_previewLongSide = ClipPreviewRules::kLongSide;
    QTimer m_previewPause;
    bool m_appeared = false;

    ExportPage* m_page = nullptr;
    ClipPreview* m_preview = nullptr;
    std::map<exporting::VideoMotion, MotionCard*> m_motionCards;
    QWidget* m_directionBlock = nullptr;
    MotionCard* m_clockwise = nullptr;
    MotionCard* m_reverse = nullptr;
    DropdownField* m_duration = nullptr;
    DropdownField* m_easing = nullptr;
    DropdownField* m_lighting = nullptr;
    std::vector<CardButton*> m_startCards;
    std::map<ClipFileFormat, QAbstractButton*> m_pills;
    QLabel* m_gifNote = nullptr;
    std::map<exporting::VideoResolution, CardButton*> m_resolutionCards;
    std::map<exporting::VideoBackgroundStyle, SwatchButton*> m_swatches;
    SwitchRow* m_seamlessRow = nullptr;
    SwitchRow* m_badgeRow = nullptr;
    SwitchRow* m_watermarkRow = nullptr;
    PageFooter* m_footer = nullptr;
};

} // namespace sculptory::ui
