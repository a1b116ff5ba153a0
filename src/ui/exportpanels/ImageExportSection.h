#pragma once

#include "ui/exportpanels/StillRendering.h"
#include "ui/exportpanels/StillSettings.h"

#include <QImage>
#include <QTimer>
#include <QVector3D>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>

class QFrame;
class QGridLayout;
class QLabel;
class QSpinBox;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::exporting {
class ExportManager;
}

namespace sculptory::ui {

class CardButton;
class PageFooter;
class ExportPage;
class ExportSectionHost;
class PreviewTile;
class SegmentedControl;
class SwatchButton;
class SwitchRow;

// The Image page of the export sheet: size, angle (or a batch of angles, written as separate
// files or one combined sheet), background, format, shadow, source photo and watermark, with
// live previews of what an export writes. Its choices start from their defaults every time
// the page is shown and are never stored; the source-photo and watermark switches are the
// application's preferences.
//
// Previews render off the GUI thread after a short pause in the changes; every request takes
// a new token, and a picture whose token is no longer the newest is dropped, so an older
// request never replaces a newer one. While the page is shown it watches the sheet's camera:
// once the user has turned or zoomed it and let go, the single preview renders again.
class ImageExportSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPreviewDebounceMs = 160;
    static constexpr int kBatchDebounceMs = 180;
    static constexpr int kPreviewLongSide = 384;
    static constexpr int kTileLongSide = 400;
    static constexpr int kCameraWatchMs = 250;
    static constexpr double kFramingInset = 20;

    ImageExportSection(app::AppModel& model, ExportSectionHost& host, QWidget* parent = nullptr);
    ~ImageExportSection() override;

    const StillSettings& settings() const { return m_settings; }
    bool angleIsCurrent() const { return m_angleIsCurrent; }
    bool isWorking() const { return m_working; }

    // The choices, as the controls set them.
    void chooseSize(StillSize size);
    void setCustomSize(int width, int height);
    void chooseAngle(exporting::RenderAngle angle);
    void chooseCurrent();
    void chooseBackground(exporting::RenderBackground background);
    void chooseCustomBackground();
    void setCustomColor(const QColor& colour);
    void setJpeg(bool jpeg);
    void setShadow(bool on);
    void setBatch(bool on);
    void setCombineBatch(bool on);

    // The previews on screen.
    const QImage& exportPreview() const { return m_exportPreview; }
    bool previewRendering() const { return m_previewRendering; }
    const StillRendering::AngleImages& batchPreviews() const { return m_batchPreviews; }
    const QImage& sheetPreview() const { return m_sheetPreview; }
    QString previewCardTitle() const;
    // How many preview renders have begun (after their pause), for tests and benchmarks.
    int previewRendersStarted() const { return m_previewRendersStarted; }
    int batchRendersStarted() const { return m_batchRendersStarted; }

    // The footer's action: one still, or the batch.
    void exportPNG();
    void exportBatch();

    // Parts for tests.
    CardButton* sizeCard(StillSize size) const { return m_sizeCards.at(size); }
    CardButton* angleCard(exporting::RenderAngle angle) const { return m_angleCards.at(angle); }
    CardButton* currentCard() const { return m_currentCard; }
    QLabel* angleSectionTitle() const { return m_angleTitle; }
    SwatchButton* backgroundSwatch(exporting::RenderBackground background) const { return m_swatches.at(background); }
    SwatchButton* customSwatch() const { return m_customSwatch; }
    SegmentedControl* formatControl() const { return m_format; }
    SwitchRow* shadowRow() const { return m_shadowRow; }
    SwitchRow* batchRow() const { return m_batchRow; }
    SwitchRow* combineRow() const { return m_combineRow; }
    SwitchRow* sourcePhotoRow() const { return m_badgeRow; }
    SwitchRow* watermarkRow() const { return m_watermarkRow; }
    PageFooter* footer() const { return m_footer; }
    ExportPage* page() const { return m_page; }
    PreviewTile* singleTile() const { return m_singleTile; }
    PreviewTile* combinedTile() const { return m_combinedTile; }
    QWidget* batchGrid() const { return m_batchGrid; }
    QFrame* customSizePopover() const { return m_sizePopover; }
    QSpinBox* customWidthField() const { return m_widthField; }
    QSpinBox* customHeightField() const { return m_heightField; }
    QFrame* colourPopover() const { return m_colourPopover; }

signals:
    void exportPreviewChanged();
    void batchPreviewsChanged();
    void previewRenderStarted();
    // An export ended: written, cancelled or failed.
    void exportFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;

    QWidget* buildOptions();
    QWidget* buildPreviewCard();
    void openSizePopover();
    void openColourPopover();
    void refreshControls();
    void rebuildBatchGrid();
    void refreshPreviews();

    // Reactions to a change of what the pictures show.
    void sizeChanged();
    void lookChanged();
    void syncPreviewAngle();
    void renderExportPreview();
    void renderBatchPreviews();
    void startOrbitWatch();
    void watchCamera();

    StillRendering::Request baseRequest() const;
    QList<QImage> badgeImages() const;
    void reportFailure(const QString& explanation);
    void setWorking(bool working);

    app::AppModel& m_model;
    ExportSectionHost& m_host;
    exporting::ExportManager& m_exporter;
    StillSettings m_settings;
    bool m_angleIsCurrent = false;
    Clock::time_point m_ignoreOrbitUntil{};
    bool m_working = false;
    bool m_appeared = false;

    QImage m_exportPreview;
    bool m_previewRendering = false;
    int m_previewToken = 0;
    StillRendering::AngleImages m_batchPreviews;
    QImage m_sheetPreview;
    int m_batchToken = 0;
    int m_previewRendersStarted = 0;
    int m_batchRendersStarted = 0;
    QTimer m_previewPause;
    QTimer m_batchPause;
    std::optional<StillRendering::Request> m_pendingPreview;
    std::optional<StillRendering::Request> m_pendingBatch;
    std::vector<exporting::RenderAngle> m_pendingAngles;
    QColor m_pendingSheetBackground;

    QTimer m_orbitPoll;
    std::optional<QVector3D> m_lastSeenDir;
    std::optional<float> m_lastSeenDist;
    bool m_movedSinceRender = false;

    ExportPage* m_page = nullptr;
    std::map<StillSize, CardButton*> m_sizeCards;
    std::map<exporting::RenderAngle, CardButton*> m_angleCards;
    CardButton* m_currentCard = nullptr;
    QLabel* m_angleTitle = nullptr;
    std::map<exporting::RenderBackground, SwatchButton*> m_swatches;
    SwatchButton* m_customSwatch = nullptr;
    SegmentedControl* m_format = nullptr;
    SwitchRow* m_shadowRow = nullptr;
    SwitchRow* m_batchRow = nullptr;
    SwitchRow* m_combineRow = nullptr;
    SwitchRow* m_badgeRow = nullptr;
    SwitchRow* m_watermarkRow = nullptr;
    PageFooter* m_footer = nullptr;
    QLabel* m_cardTitle = nullptr;
    PreviewTile* m_singleTile = nullptr;
    PreviewTile* m_combinedTile = nullptr;
    QWidget* m_batchGrid = nullptr;
    QGridLayout* m_batchLayout = nullptr;
    std::vector<std::pair<exporting::RenderAngle, PreviewTile*>> m_batchTiles;
    QFrame* m_sizePopover = nullptr;
    QSpinBox* m_widthField = nullptr;
    QSpinBox* m_heightField = nullptr;
    QFrame* m_colourPopover = nullptr;
};

} // namespace sculptory::ui
