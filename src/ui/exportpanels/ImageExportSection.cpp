/*
 * Shows the choices for exporting still pictures of a model, previews the result and writes the
 * files. The choose and set methods write to m_settings, then refreshControls copies that state
 * back into the widgets, and a new render starts when the pictures would differ. The single
 * preview and the batch previews each pass through a pause timer, a token check and a background
 * render, while a polling timer follows the user's camera moves. Exports run in the background too
 * and may outlive the page, so their callbacks reach it through a QPointer.
 */
#include "ui/exportpanels/ImageExportSection.h"

#include "ui/exportpanels/Background.h"
#include "ui/exportpanels/PanelWidgets.h"
#include "ui/exportpanels/PreviewTile.h"
#include "ui/exportpanels/SectionBlock.h"
#include "ui/exportpanels/SharedExporter.h"
#include "ui/shell/ExportSectionHost.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SwitchRow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include "app/AppModel.h"
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "export/ExportDestinations.h"
#include "export/ExportError.h"
#include "export/ExportManager.h"
#include "viewer/ModelPreviewController.h"

#include <QColorDialog>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sculptory::ui {

using exporting::RenderAngle;
using exporting::RenderBackground;

namespace {

// How long after a click on an angle card a rotation is still not taken for the user's own turn.
constexpr auto kAngleCardGrace = std::chrono::milliseconds(1200);
// The dot product of two unit directions is the cosine of the angle between them, and acos(0.9994)
// is about 2°. A smaller product therefore means a turn of more than about 2°.
constexpr float kRotationDot = 0.9994f;
// The share by which the camera distance must change to count as a zoom: from 2.00 to 2.05 is 2.5%
// and counts, from 2.00 to 2.03 is 1.5% and does not.
constexpr float kZoomFraction = 0.02f;

QString backgroundName(RenderBackground background)
{
    switch (background) {
    case RenderBackground::transparent:
        return QStringLiteral("Transparent");
    case RenderBackground::dark:
        return QStringLiteral("Dark");
    case RenderBackground::light:
        return QStringLiteral("Light");
    }
    // Reached only by a value outside the three enumerators. The switch has no default case, so a
    // compiler can warn when an enumerator is added without a name here.
    return {};
}

// The grid has no parent yet. The caller must add it to a layout, which then owns it.
QGridLayout* cardGrid()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    return grid;
}

// Qt::Popup makes the frame a window of its own that closes on a click outside it, yet the parent
// still owns and deletes it.
QFrame* popupFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent, Qt::Popup);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    return frame;
}

void showUnder(QFrame* popup, QWidget* anchor)
{
    // The size must be settled first, because the width centres the popup. With an anchor 100 wide
    // whose left edge is at global x 300 and a popup 160 wide, the centre is 350 and the popup
    // starts at 350 - 80 = 270, 4 pixels below the anchor.
    popup->adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    popup->move(below.x() - popup->width() / 2, below.y() + 4);
    popup->show();
}

} // namespace

// Builds the widgets and connects them but starts no render; the first one waits for showEvent.
ImageExportSection::ImageExportSection(app::AppModel& model, ExportSectionHost& host, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_host(host)
    , m_exporter(sharedExporter(model))
{
    setObjectName(QStringLiteral("imageExportSection"));
    // Both pause timers are single-shot, so starting one again during its pause pushes the render
    // back. The camera poll keeps its repeating default and starts when the page is shown.
    m_previewPause.setSingleShot(true);
    m_previewPause.setInterval(kPreviewDebounceMs);
    m_batchPause.setSingleShot(true);
    m_batchPause.setInterval(kBatchDebounceMs);
    m_orbitPoll.setInterval(kCameraWatchMs);
    connect(&m_orbitPoll, &QTimer::timeout, this, &ImageExportSection::watchCamera);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new ExportPage(host.livePreview(), parent, false, this);
    layout->addWidget(m_page);
    m_page->previewContent()->addWidget(buildPreviewCard());
    m_page->options()->addWidget(buildOptions());
    m_page->options()->addStretch(1);
    m_footer = new PageFooter(QStringLiteral("square.and.arrow.up"), [this] { m_host.close(); }, m_page);
    m_page->setFooter(m_footer);
    // The mode is read at the click, so one footer button serves both kinds of export.
    connect(m_footer, &PageFooter::triggered, this, [this] {
        if (m_settings.batch)
            exportBatch();
        else
            exportPNG();
    });

    // The two preferences may also change in the Settings window.
    core::AppSettings& settings = model.settings();
    // The page's own badge and watermark switches write to these settings as well, so this signal
    // is the one route by which a change from either window reaches the controls and the previews.
    connect(&settings, &core::AppSettings::sourceBadgeExportsChanged, this, [this] {
        refreshControls();
        lookChanged();
    });
    connect(&settings, &core::AppSettings::watermarkExportsChanged, this, [this] {
        refreshControls();
        lookChanged();
    });
    // Comes last because it touches the widgets made by both build methods and the footer.
    refreshControls();
}

ImageExportSection::~ImageExportSection() = default;

// MARK: Layout

QWidget* ImageExportSection::buildOptions()
{
    // The column is created without a parent; adding it to the page's options layout in the
    // constructor gives it an owner.
    auto* options = new QWidget;
    auto* column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* sizeBlock = new SectionBlock(QStringLiteral("Size"), options);
    auto* sizeGrid = cardGrid();
    for (std::size_t i = 0; i < kAllStillSizes.size(); ++i) {
        const StillSize size = kAllStillSizes[i];
        auto* card = new CardButton(cardTitle(size), m_settings.cardSubtitle(size), sizeBlock);
        // Choosing comes first, so the popover opens on a card that is already selected. A second
        // click on the custom card changes no setting, as chooseSize returns early, but it still
        // opens the editor.
        connect(card, &QAbstractButton::clicked, this, [this, size] {
            chooseSize(size);
            if (size == StillSize::custom)
                openSizePopover();
        });
        m_sizeCards[size] = card;
        // Three cards to a row: index 4 lands in row 1, column 1.
        sizeGrid->addWidget(card, int(i / 3), int(i % 3));
    }
    sizeBlock->content()->addLayout(sizeGrid);
    column->addWidget(sizeBlock);

    auto* angleBlock = new SectionBlock(QStringLiteral("Angle"), options);
    m_angleTitle = angleBlock->titleLabel();
    auto* angleGrid = cardGrid();
    for (std::size_t i = 0; i < exporting::kAllRenderAngles.size(); ++i) {
        const RenderAngle angle = exporting::kAllRenderAngles[i];
        auto* card = new CardButton(cardTitle(angle), cardSubtitle(angle), angleBlock);
        connect(card, &QAbstractButton::clicked, this, [this, angle] { chooseAngle(angle); });
        m_angleCards[angle] = card;
        angleGrid->addWidget(card, int(i / 4), int(i % 4));
    }
    m_currentCard = new CardButton(QStringLiteral("Current"), QStringLiteral("Your view"), angleBlock);
    m_currentCard->setToolTip(QStringLiteral("Export from the angle you rotated the preview to"));
    connect(m_currentCard, &QAbstractButton::clicked, this, &ImageExportSection::chooseCurrent);
    // Row 1, column 3 is the place of index 7 in a grid four wide, so it is free for this card
    // only while there are at most seven preset angles. An eighth would land in the same cell (7 /
    // 4 = 1, 7 % 4 = 3).
    angleGrid->addWidget(m_currentCard, 1, 3);
    // Equal stretch keeps the four columns sharing the width evenly, also in batch mode, when the
    // "Current" card is hidden.
    for (int c = 0; c < 4; ++c)
        angleGrid->setColumnStretch(c, 1);
    angleBlock->content()->addLayout(angleGrid);
    column->addWidget(angleBlock);

    auto* backgroundBlock = new SectionBlock(QStringLiteral("Background"), options);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(7);
    swatchRow->addStretch(1);
    for (const RenderBackground background : exporting::kAllRenderBackgrounds) {
        SwatchButton::Fill fill;
        if (background == RenderBackground::transparent)
            fill = [](QPainter& painter, const QRectF& rect) { Checkerboard::paint(painter, rect, 5); };
        else {
            const QColor colour = background == RenderBackground::dark ? QColor::fromRgbF(0.09f, 0.09f, 0.09f)
                                                                       : QColor::fromRgbF(0.96f, 0.96f, 0.96f);
            // The colour is captured by value because the fill runs at paint time, long after this
            // loop variable is gone.
            fill = [colour](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, colour); };
        }
        auto* swatch = new SwatchButton(backgroundName(background), fill, backgroundBlock);
        connect(swatch, &QAbstractButton::clicked, this, [this, background] { chooseBackground(background); });
        m_swatches[background] = swatch;
        swatchRow->addWidget(swatch);
    }
    // Unlike the preset swatches, this fill reads m_settings at paint time, so a repaint is enough
    // to show a newly picked colour.
    m_customSwatch = new SwatchButton(
        QStringLiteral("Custom colour"),
        [this](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, m_settings.customColor); }, backgroundBlock);
    m_customSwatch->setSymbol(QStringLiteral("eyedropper"));
    // The custom colour becomes the background at the click, even before a new one is picked. When
    // it is active already, the click just opens the popover.
    connect(m_customSwatch, &QAbstractButton::clicked, this, [this] {
        chooseCustomBackground();
        openColourPopover();
    });
    swatchRow->addWidget(m_customSwatch);
    swatchRow->addStretch(1);
    backgroundBlock->content()->addLayout(swatchRow);
    column->addWidget(backgroundBlock);

    auto* switches = new QWidget(options);
    auto* stack = new QVBoxLayout(switches);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* formatRow = new QHBoxLayout;
    formatRow->setContentsMargins(0, 6, 0, 6);
    formatRow->addWidget(themedLabel(QStringLiteral("Format"), 12.5, ThemeColor::ink, QFont::Medium, switches));
    formatRow->addStretch(1);
    // The segment values are the JPEG flag itself: false for PNG, true for JPEG. That is why the
    // handler passes the value straight to setJpeg and refreshControls selects by s.jpeg.
    m_format = new SegmentedControl({{false, QStringLiteral("PNG"), {}}, {true, QStringLiteral("JPEG"), {}}}, true, switches);
    m_format->setFixedWidth(130);
    m_format->setAccessibleName(QStringLiteral("Format"));
    connect(m_format, &SegmentedControl::activated, this, [this](const QVariant& value) { setJpeg(value.toBool()); });
    formatRow->addWidget(m_format);
    stack->addLayout(formatRow);

    m_shadowRow = new SwitchRow(QStringLiteral("Shadow"), QStringLiteral("A soft shadow under the model"), switches);
    connect(m_shadowRow, &SwitchRow::toggled, this, &ImageExportSection::setShadow);
    m_batchRow = new SwitchRow(QStringLiteral("Several angles"), QStringLiteral("Pick any of the angles above"), switches);
    connect(m_batchRow, &SwitchRow::toggled, this, &ImageExportSection::setBatch);
    m_combineRow = new SwitchRow(QStringLiteral("Combine into one image"), QString(), switches);
    connect(m_combineRow, &SwitchRow::toggled, this, &ImageExportSection::setCombineBatch);
    // A job that does not say whether it was imported counts as not imported, which leaves the
    // badge switch enabled.
    const bool imported = m_host.job().imported.value_or(false);
    m_badgeRow = new SwitchRow(QStringLiteral("Include original photo"),
                               imported ? QStringLiteral("Imported, so there is no source photo")
                                        : QStringLiteral("Small inset in the corner"),
                               switches);
    m_badgeRow->setSwitchEnabled(!imported);
    // The badge and watermark choices live in the app settings and not in m_settings. Nothing is
    // refreshed here, because the change signal connected in the constructor does that.
    connect(m_badgeRow, &SwitchRow::toggled, this, [this](bool on) { m_model.settings().setSourceBadgeExports(on); });
    m_watermarkRow = new SwitchRow(QStringLiteral("Sculptory watermark"), QStringLiteral("Default set in Settings"), switches);
    connect(m_watermarkRow, &SwitchRow::toggled, this, [this](bool on) { m_model.settings().setWatermarkExports(on); });
    for (SwitchRow* row : {m_shadowRow, m_batchRow, m_combineRow, m_badgeRow, m_watermarkRow})
        stack->addWidget(row);
    column->addWidget(switches);
    return options;
}

QWidget* ImageExportSection::buildPreviewCard()
{
    // The three views of the result (one picture, one combined sheet, a grid of tiles) sit in the
    // same block, and refreshPreviews decides which of them is visible.
    auto* block = new SectionBlock(QStringLiteral("Saves as"));
    m_cardTitle = block->titleLabel();
    const double aspect = m_settings.aspect();
    m_singleTile = new PreviewTile(aspect, 150, 10, 8, block);
    m_combinedTile = new PreviewTile(1, 420, 10, 8, block);
    m_batchGrid = new QWidget(block);
    m_batchLayout = new QGridLayout(m_batchGrid);
    m_batchLayout->setContentsMargins(0, 0, 0, 0);
    m_batchLayout->setHorizontalSpacing(8);
    m_batchLayout->setVerticalSpacing(8);
    block->content()->addWidget(m_singleTile);
    block->content()->addWidget(m_combinedTile);
    block->content()->addWidget(m_batchGrid);
    return block;
}

void ImageExportSection::rebuildBatchGrid()
{
    // The tiles are rebuilt only when the chosen angles differ in number, identity or order.
    // Otherwise the widgets stay and just their pictures are updated, so a finished render does
    // not tear the grid down.
    const std::vector<RenderAngle> angles = m_settings.chosenBatch();
    bool same = angles.size() == m_batchTiles.size();
    for (std::size_t i = 0; same && i < angles.size(); ++i)
        same = m_batchTiles[i].first == angles[i];
    if (!same) {
        // takeAt removes the layout item but deletes neither it nor its widget, so both are
        // deleted here. Deleting a cell also deletes the tile inside it, which leaves the pointers
        // in m_batchTiles dangling until the clear below.
        while (QLayoutItem* item = m_batchLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_batchTiles.clear();
        for (std::size_t i = 0; i < angles.size(); ++i) {
            auto* cell = new QWidget(m_batchGrid);
            auto* stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            auto* tile = new PreviewTile(m_settings.aspect(), 220, 8, 6, cell);
            stack->addWidget(tile);
            stack->addWidget(themedLabel(cardTitle(angles[i]), 10.5, ThemeColor::inkSecondary, QFont::Normal, cell), 0,
                             Qt::AlignHCenter);
            // Two cells to a row: the third angle (index 2) starts row 1.
            m_batchLayout->addWidget(cell, int(i / 2), int(i % 2));
            m_batchTiles.emplace_back(angles[i], tile);
        }
    }
    // Pictures are matched by angle and not by position, because m_batchPreviews may still hold
    // the result for an earlier choice. If a third angle is added to two finished ones, the two
    // keep their pictures and the new tile shows as rendering until the next result arrives.
    for (const auto& [angle, tile] : m_batchTiles) {
        QImage image;
        for (const auto& [shown, picture] : m_batchPreviews)
            if (shown == angle) {
                image = picture;
                break;
            }
        tile->setAspect(m_settings.aspect());
        tile->setImage(image);
        tile->setRendering(image.isNull());
        tile->setCheckerboard(m_settings.isTransparent());
    }
}

QString ImageExportSection::previewCardTitle() const
{
    // The combine switch keeps its value while batch mode is off, so the mode has to be tested
    // before it.
    if (!m_settings.batch)
        return QStringLiteral("Saves as");
    if (!m_settings.combineBatch)
        return QStringLiteral("Saves as · %1 images").arg(m_settings.chosenBatch().size());
    return QStringLiteral("Saves as · combined image");
}

void ImageExportSection::refreshPreviews()
{
    m_cardTitle->setText(previewCardTitle().toUpper());
    const bool batch = m_settings.batch;
    const bool combined = batch && m_settings.combineBatch;
    // Exactly one of the three views is visible: the single tile outside batch mode, the sheet in
    // batch mode with combining on, and the grid in batch mode with combining off.
    m_singleTile->setVisible(!batch);
    m_combinedTile->setVisible(combined);
    m_batchGrid->setVisible(batch && !combined);
    m_singleTile->setAspect(m_settings.aspect());
    m_singleTile->setImage(m_exportPreview);
    m_singleTile->setRendering(m_previewRendering);
    m_singleTile->setCheckerboard(m_settings.isTransparent());
    m_combinedTile->setImage(m_sheetPreview);
    m_combinedTile->setRendering(m_sheetPreview.isNull());
    m_combinedTile->setCheckerboard(m_settings.isTransparent());
    if (batch)
        rebuildBatchGrid();
    m_page->setFilesFillColumn(batch);
}

void ImageExportSection::refreshControls()
{
    // Copies the whole state into the controls and changes no setting, so a method that changed
    // something can call it without knowing which controls depend on that. It ends with
    // refreshPreviews, which draws the pictures already at hand and starts no render.
    const StillSettings& s = m_settings;
    for (const auto& [size, card] : m_sizeCards) {
        card->setSelected(s.size == size);
        card->setSubtitle(s.cardSubtitle(size));
    }
    for (const auto& [angle, card] : m_angleCards) {
        // In batch mode several cards can be selected at once. In single mode the stored angle is
        // marked only while the preview has not been turned away from it; after that the "Current"
        // card takes the mark.
        const bool selected = s.batch ? s.hasBatchAngle(angle) : (!m_angleIsCurrent && s.angle == angle);
        card->setSelected(selected);
        card->setTitle(s.batch && selected ? QStringLiteral("✓ ") + cardTitle(angle) : cardTitle(angle));
    }
    m_currentCard->setVisible(!s.batch);
    m_currentCard->setSelected(m_angleIsCurrent);
    m_angleTitle->setText(
        (s.batch ? QStringLiteral("Angles · %1 selected").arg(s.chosenBatch().size()) : QStringLiteral("Angle")).toUpper());
    for (const auto& [background, swatch] : m_swatches)
        swatch->setSelected(!s.customActive && s.background == background);
    m_customSwatch->setSelected(s.customActive);
    // The fill can change while the selected state stays the same, so a repaint is asked for
    // explicitly.
    m_customSwatch->update();
    // at() throws if there is no such swatch, so kAllRenderBackgrounds, from which buildOptions
    // fills the map, must contain transparent.
    SwatchButton* transparent = m_swatches.at(RenderBackground::transparent);
    transparent->setEnabled(!s.jpeg);
    transparent->setToolTip(s.jpeg ? QStringLiteral("JPEG can't be transparent. Choose PNG for a transparent background.")
                                   : QStringLiteral("Transparent"));
    m_format->setSelection(s.jpeg);
    m_shadowRow->setChecked(s.shadow);
    m_batchRow->setChecked(s.batch);
    m_combineRow->setVisible(s.batch);
    m_combineRow->setChecked(s.combineBatch);
    m_combineRow->setSubtitle(QStringLiteral("One sheet with all %1 angles").arg(s.chosenBatch().size()));
    m_badgeRow->setChecked(m_model.settings().sourceBadgeExports());
    m_watermarkRow->setChecked(m_model.settings().watermarkExports());

    m_footer->setSummary(s.sizeSummary() + QStringLiteral(" · ") + s.backgroundWord());
    m_footer->setTitle(s.exportButtonTitle());
    m_footer->setWorking(m_working);
    // The button is off while an export is marked as working, which prevents a second start from
    // this page, and when the job has no model to render.
    m_footer->setActionEnabled(!m_working && m_host.job().displayModelURL().has_value());
    refreshPreviews();
}

void ImageExportSection::openSizePopover()
{
    // The popover is built at the first opening and reused after that; the fields are null until
    // then, which setCustomSize checks before touching them.
    if (!m_sizePopover) {
        m_sizePopover = popupFrame(this);
        m_sizePopover->setObjectName(QStringLiteral("customSizePopover"));
        auto* lines = new QVBoxLayout(m_sizePopover);
        lines->setContentsMargins(14, 14, 14, 14);
        lines->setSpacing(10);
        lines->addWidget(themedLabel(QStringLiteral("Custom size"), 12.5, ThemeColor::ink, QFont::DemiBold, m_sizePopover));
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto field = [this](const QString& name, int value) {
            auto* box = new QSpinBox(m_sizePopover);
            box->setAccessibleName(name);
            box->setToolTip(name);
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            // Wider than the allowed sides, so that any typed number is taken and then clamped.
            box->setRange(0, 999999);
            box->setGroupSeparatorShown(true);
            box->setFixedWidth(70);
            box->setValue(value);
            return box;
        };
        m_widthField = field(QStringLiteral("Width"), m_settings.customWidth);
        m_heightField = field(QStringLiteral("Height"), m_settings.customHeight);
        row->addWidget(m_widthField);
        row->addWidget(themedLabel(QStringLiteral("×"), 12, ThemeColor::inkTertiary, QFont::Normal, m_sizePopover));
        row->addWidget(m_heightField);
        row->addWidget(themedLabel(QStringLiteral("px"), 12, ThemeColor::inkTertiary, QFont::Normal, m_sizePopover));
        lines->addLayout(row);
        lines->addWidget(
            themedLabel(QStringLiteral("64 to 8192 pixels each side."), 10.5, ThemeColor::inkTertiary, QFont::Normal, m_sizePopover));
        // The kept values are written back here as well as in setCustomSize, because that method
        // returns early when nothing changed. With a kept width of 64, a typed 10 is clamped to
        // 64, equals the kept value and leaves by the early return, and without these lines the
        // field would go on showing 10.
        auto commit = [this] {
            setCustomSize(m_widthField->value(), m_heightField->value());
            m_widthField->setValue(m_settings.customWidth);
            m_heightField->setValue(m_settings.customHeight);
        };
        // editingFinished comes on Return or when the field loses focus, not on each keystroke, so
        // half-typed numbers do not start renders.
        connect(m_widthField, &QSpinBox::editingFinished, this, commit);
        connect(m_heightField, &QSpinBox::editingFinished, this, commit);
    }
    // Refilled at each opening, since a reused popover may still hold older text.
    m_widthField->setValue(m_settings.customWidth);
    m_heightField->setValue(m_settings.customHeight);
    showUnder(m_sizePopover, m_sizeCards.at(StillSize::custom));
    m_widthField->setFocus();
    m_widthField->selectAll();
}

void ImageExportSection::openColourPopover()
{
    if (!m_colourPopover) {
        m_colourPopover = popupFrame(this);
        m_colourPopover->setObjectName(QStringLiteral("colourPopover"));
        auto* layout = new QHBoxLayout(m_colourPopover);
        layout->setContentsMargins(14, 14, 14, 14);
        auto* well = new SwatchButton(
            QStringLiteral("Background colour"),
            [this](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, m_settings.customColor); },
            m_colourPopover);
        well->setFixedSize(44, 24);
        layout->addWidget(well);
        connect(well, &QAbstractButton::clicked, this, [this] {
            // An open Qt popup holds the mouse and keyboard grab, so it is hidden before the modal
            // dialog opens.
            m_colourPopover->hide();
            QColorDialog dialog(m_settings.customColor, window());
            dialog.setWindowTitle(QStringLiteral("Background colour"));
            dialog.setOption(QColorDialog::ShowAlphaChannel, false);
            // Colours are applied while the user is still choosing, so the previews follow the
            // dialog. The accepted colour then usually equals the last one applied, and
            // setCustomColor returns early.
            connect(&dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) { setCustomColor(colour); });
            if (dialog.exec() == QDialog::Accepted)
                setCustomColor(dialog.selectedColor());
        });
    }
    showUnder(m_colourPopover, m_customSwatch);
}

// MARK: Choices

void ImageExportSection::chooseSize(StillSize size)
{
    // An unchanged value returns early, here and in the setters below. A control that merely
    // reports the value refreshControls gave it therefore starts no render.
    if (size == m_settings.size)
        return;
    m_settings.size = size;
    sizeChanged();
}

void ImageExportSection::setCustomSize(int width, int height)
{
    // Clamping comes before the comparison, so a number that clamps to the side already kept
    // counts as no change.
    width = clampCustomSide(width);
    height = clampCustomSide(height);
    if (width == m_settings.customWidth && height == m_settings.customHeight)
        return;
    m_settings.customWidth = width;
    m_settings.customHeight = height;
    // The editor shows what was kept, so that leaving it does not commit older text.
    if (m_widthField) {
        m_widthField->setValue(width);
        m_heightField->setValue(height);
    }
    sizeChanged();
}

void ImageExportSection::chooseAngle(RenderAngle angle)
{
    if (m_settings.batch) {
        // In batch mode a card adds or removes its angle and leaves the camera alone. A false
        // result means the choice stayed as it was, so there is nothing to redraw.
        if (m_settings.toggleBatchAngle(angle)) {
            refreshControls();
            renderBatchPreviews();
        }
        return;
    }
    // The grace period starts before the camera is moved. With a click at 0 s, a rotation noticed
    // at 0.8 s does not switch to "Current", while one noticed at 1.3 s does.
    m_ignoreOrbitUntil = Clock::now() + kAngleCardGrace;
    m_angleIsCurrent = false;
    // Clicking the angle already stored still has an effect: the user may have turned the preview
    // since, and the click brings the camera back to the preset.
    if (angle == m_settings.angle) {
        syncPreviewAngle();
        renderExportPreview();
        refreshControls();
        return;
    }
    m_settings.angle = angle;
    syncPreviewAngle();
    renderExportPreview();
    refreshControls();
}

void ImageExportSection::chooseCurrent()
{
    // Neither the camera nor m_settings.angle changes. The render reads the live camera, which is
    // already where the user left it.
    m_angleIsCurrent = true;
    renderExportPreview();
    refreshControls();
}

void ImageExportSection::chooseBackground(RenderBackground background)
{
    // The transparent swatch is disabled for JPEG, but this method can also be reached without it,
    // so the rule is kept here too.
    if (background == RenderBackground::transparent && m_settings.jpeg)
        return;
    // Must be worked out before the two assignments. An active custom colour counts as a
    // difference: with dark stored underneath it, choosing dark leaves the stored background equal
    // but still changes the picture.
    const bool changed = m_settings.background != background || m_settings.customActive;
    m_settings.background = background;
    m_settings.customActive = false;
    if (changed)
        lookChanged();
    else
        refreshControls();
}

void ImageExportSection::chooseCustomBackground()
{
    if (m_settings.customActive)
        return;
    m_settings.customActive = true;
    lookChanged();
}

void ImageExportSection::setCustomColor(const QColor& colour)
{
    // Alpha is forced to 1 before the comparison, so a colour that differs from the kept one only
    // in alpha causes no render.
    const QColor opaque = QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), 1.0f);
    if (opaque == m_settings.customColor)
        return;
    m_settings.customColor = opaque;
    lookChanged();
}

void ImageExportSection::setJpeg(bool jpeg)
{
    if (jpeg == m_settings.jpeg)
        return;
    // Switching the format can replace the background, and only then do the pictures change.
    // Otherwise the format matters just for encoding, which the previews do not do, so updating
    // the controls is enough.
    const RenderBackground before = m_settings.background;
    m_settings.setJpeg(jpeg);
    if (m_settings.background != before)
        lookChanged();
    else
        refreshControls();
}

void ImageExportSection::setShadow(bool on)
{
    if (on == m_settings.shadow)
        return;
    m_settings.shadow = on;
    lookChanged();
}

void ImageExportSection::setBatch(bool on)
{
    if (on == m_settings.batch)
        return;
    m_settings.batch = on;
    // Tiles are rendered only in batch mode, so turning it on has to ask for them, and turning it
    // off drops the ones shown.
    if (on)
        renderBatchPreviews();
    else
        m_batchPreviews.clear();
    refreshControls();
    emit batchPreviewsChanged();
}

void ImageExportSection::setCombineBatch(bool on)
{
    if (on == m_settings.combineBatch)
        return;
    m_settings.combineBatch = on;
    refreshControls();
}

// MARK: Reactions

void ImageExportSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first appearance points the camera at the chosen angle and asks for the previews. Later
    // ones only restart the watch, so a view the user has turned and the pictures already rendered
    // are kept.
    if (m_appeared) {
        startOrbitWatch();
        return;
    }
    m_appeared = true;
    m_host.setFramingAspect(m_settings.aspect());
    syncPreviewAngle();
    renderExportPreview();
    renderBatchPreviews();
    startOrbitWatch();
}

void ImageExportSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the camera polling stops here. A pending preview or a running export goes on.
    m_orbitPoll.stop();
}

void ImageExportSection::sizeChanged()
{
    // The one step that lookChanged lacks: a new size can change the aspect, and the live
    // preview's framing has to follow it.
    m_host.setFramingAspect(m_settings.aspect());
    refreshControls();
    renderExportPreview();
    renderBatchPreviews();
}

void ImageExportSection::lookChanged()
{
    refreshControls();
    renderExportPreview();
    renderBatchPreviews();
}

void ImageExportSection::syncPreviewAngle()
{
    // Turns the live preview to the stored angle. The callers start the render themselves, because
    // the lines below keep the camera watch from noticing this move.
    m_host.controller().pointCamera(exporting::direction(m_settings.angle), distanceScale(m_settings.angle));
    // This page's own move is no turn of the user's: the camera watch goes on from the new
    // view. (A watch tick that came only after a slow render would otherwise see the move
    // once the card's grace was over and mark the angle "Current".)
    m_lastSeenDir = m_host.controller().viewDirection();
    m_lastSeenDist = m_host.controller().viewDistance();
}

QList<QImage> ImageExportSection::badgeImages() const
{
    if (!m_model.settings().sourceBadgeExports())
        return {};
    return exporting::ExportManager::sourceBadgeImages(m_host.job());
}

StillRendering::Request ImageExportSection::baseRequest() const
{
    // Gathers what the previews and the exports have in common, at the full export size. Callers
    // must check that the job has a model, as the path is empty without one. They replace the size
    // for previews and add the framing, and for a single picture also the camera direction.
    StillRendering::Request request;
    request.modelPath = m_host.job().displayModelURL().value_or(QString());
    request.size = m_settings.outPixels();
    request.angle = m_settings.angle;
    request.background = m_settings.background;
    // The custom colour stays unset unless its swatch is active, while the preset background is
    // filled in either way.
    if (m_settings.customActive)
        request.customColor = m_settings.customColor;
    request.shadow = m_settings.shadow;
    request.look = m_host.exportLook();
    request.badges = badgeImages();
    request.watermark = m_model.settings().watermarkExports();
    return request;
}

void ImageExportSection::renderExportPreview()
{
    if (!m_host.job().displayModelURL()) {
        m_exportPreview = QImage();
        refreshPreviews();
        emit exportPreviewChanged();
        return;
    }
    // The token marks the newest request. If request 5 is still rendering when a change makes
    // request 6, the result of 5 finds a different number on its return and is dropped, so an
    // older picture cannot replace a newer one.
    const int token = ++m_previewToken;
    StillRendering::Request request = baseRequest();
    request.size = previewPixelSize(m_settings.aspect(), kPreviewLongSide);
    m_pendingPreview = request;
    // This render will cover the moves seen so far, so the camera watch need not ask for another
    // one on their account.
    m_movedSinceRender = false;
    m_previewRendering = true;
    refreshPreviews();
    // A burst of changes restarts the pause; only the last request of the burst renders.
    m_previewPause.disconnect(this);
    // Each request connects a handler with its own token. The old handler has to be disconnected
    // first, or one timeout would run a handler for each request made so far.
    connect(&m_previewPause, &QTimer::timeout, this, [this, token, aspect = m_settings.aspect()] {
        if (token != m_previewToken || !m_pendingPreview)
            return;
        StillRendering::Request request = *m_pendingPreview;
        m_pendingPreview.reset();
        viewer::ModelPreviewController& controller = m_host.controller();
        // The camera is read when the pause ends and not when the request was made, so a move
        // during the pause is in the picture.
        request.viewDirection = controller.viewDirection();
        request.viewUp = controller.viewUp();
        request.framedHeight = controller.framedWorldHeight(aspect, kFramingInset);
        request.framedOffset = controller.framedOffset(aspect);
        // The view being rendered becomes the baseline of the camera watch, so this same view is
        // not seen as a move on the next tick.
        m_lastSeenDir = request.viewDirection;
        m_lastSeenDist = controller.viewDistance();
        ++m_previewRendersStarted;
        emit previewRenderStarted();
        // The background part works on its own copy of the request and touches no widget. The
        // second function receives the picture and updates the page.
        runInBackground(
            this, [request] { return StillRendering::renderStamped(request); },
            [this, token](QImage image) {
                if (token != m_previewToken)
                    return; // overtaken by a newer request
                m_exportPreview = image;
                m_previewRendering = false;
                refreshPreviews();
                emit exportPreviewChanged();
            });
    });
    m_previewPause.start();
}

void ImageExportSection::renderBatchPreviews()
{
    if (!m_settings.batch || !m_host.job().displayModelURL()) {
        m_batchPreviews.clear();
        refreshPreviews();
        emit batchPreviewsChanged();
        return;
    }
    // A separate token from the single preview's, so a new request for one does not discard the
    // result of the other.
    const int token = ++m_batchToken;
    StillRendering::Request request = baseRequest();
    request.size = previewPixelSize(m_settings.aspect(), kTileLongSide);
    // Only the framed height comes from the live camera. The directions are left out, because
    // renderBatch is given the list of angles.
    request.framedHeight = m_host.controller().framedWorldHeight(m_settings.aspect(), kFramingInset);
    m_pendingBatch = request;
    // The angles and the sheet background are kept next to the request, so the handler uses the
    // choices as they were when it was made.
    m_pendingAngles = m_settings.chosenBatch();
    m_pendingSheetBackground = m_settings.backgroundColor();
    refreshPreviews();
    // As in renderExportPreview, the old handler must go before a new one is connected.
    m_batchPause.disconnect(this);
    connect(&m_batchPause, &QTimer::timeout, this, [this, token] {
        if (token != m_batchToken || !m_pendingBatch)
            return;
        const StillRendering::Request request = *m_pendingBatch;
        const std::vector<RenderAngle> angles = m_pendingAngles;
        const QColor background = m_pendingSheetBackground;
        m_pendingBatch.reset();
        ++m_batchRendersStarted;
        struct Pictures {
            StillRendering::AngleImages tiles;
            QImage sheet;
        };
        runInBackground(
            this,
            [request, angles, background] {
                Pictures pictures;
                // The renders stay unstamped because they are used twice. Each tile gets its own
                // stamp, while combinedSheet takes the badges and the watermark itself; giving it
                // stamped pictures would bring the marks in a second time.
                const StillRendering::AngleImages plain = StillRendering::renderBatch(request, angles);
                for (const auto& [angle, image] : plain)
                    pictures.tiles.emplace_back(angle, StillRendering::stamp(image, request.badges, request.watermark));
                // The combined sheet comes from the same renders, so switching to it needs no render.
                pictures.sheet = StillRendering::combinedSheet(plain, background, request.badges, request.watermark);
                return pictures;
            },
            [this, token](Pictures pictures) {
                if (token != m_batchToken)
                    return;
                m_batchPreviews = std::move(pictures.tiles);
                m_sheetPreview = pictures.sheet;
                refreshPreviews();
                emit batchPreviewsChanged();
            });
    });
    m_batchPause.start();
}

void ImageExportSection::startOrbitWatch()
{
    // The present view becomes the baseline, so whatever the camera did while the page was hidden
    // is not taken for a turn by the user.
    m_orbitPoll.stop();
    m_lastSeenDir = m_host.controller().viewDirection();
    m_lastSeenDist = m_host.controller().viewDistance();
    m_movedSinceRender = false;
    m_orbitPoll.start();
}

void ImageExportSection::watchCamera()
{
    // Runs at each poll. Without a view direction there is nothing to compare, and the state is
    // left as it is.
    const std::optional<QVector3D> direction = m_host.controller().viewDirection();
    if (!direction)
        return;
    const std::optional<float> distance = m_host.controller().viewDistance();
    // The baseline moves on below only when a move counts, so slow turns add up: at 0.5° a tick
    // the fourth tick reaches 2°, which is past the limit.
    const bool rotated = !m_lastSeenDir || QVector3D::dotProduct(*m_lastSeenDir, *direction) < kRotationDot;
    bool moved = rotated;
    // A relative change makes the limit the same for near and far views. The floor of 0.01 keeps a
    // distance at or near zero from being the divisor.
    if (m_lastSeenDist && distance)
        moved = rotated || std::abs(*distance - *m_lastSeenDist) / std::max(*m_lastSeenDist, 0.01f) > kZoomFraction;
    if (moved) {
        m_lastSeenDir = direction;
        m_lastSeenDist = distance;
        m_movedSinceRender = true;
        // Only a rotation outside the grace period selects "Current". A zoom alone keeps the
        // preset card selected, though it still leads to a new render.
        if (rotated && Clock::now() > m_ignoreOrbitUntil && !m_angleIsCurrent) {
            m_angleIsCurrent = true;
            refreshControls();
        }
        // While the camera keeps moving no render is asked for; the request waits for a tick
        // without movement.
        return;
    }
    // The first still tick after a move asks for one render, and clearing the flag keeps the
    // following still ticks from asking again.
    if (m_movedSinceRender) {
        m_movedSinceRender = false;
        renderExportPreview();
    }
}

// MARK: Export

void ImageExportSection::setWorking(bool working)
{
    // The footer takes its busy state and its button from m_working, so the flag shows only after
    // the controls are refreshed.
    m_working = working;
    refreshControls();
}

void ImageExportSection::reportFailure(const QString& explanation)
{
    m_host.showError(exporting::exportFailed(explanation));
}

void ImageExportSection::exportPNG()
{
    // Writes the single picture, as PNG or JPEG, in two steps: render and encode in the
    // background, then choose the target and write in the callback.
    const core::GenerationJob job = m_host.job();
    if (!job.displayModelURL())
        return;
    setWorking(true);
    StillRendering::Request request = baseRequest();
    const double aspect = m_settings.aspect();
    viewer::ModelPreviewController& controller = m_host.controller();
    // The camera is read at the click, for a preset angle as well as for "Current", so the file
    // shows what the live preview shows at that moment.
    request.viewDirection = controller.viewDirection();
    request.viewUp = controller.viewUp();
    request.framedHeight = controller.framedWorldHeight(aspect, kFramingInset);
    request.framedOffset = controller.framedOffset(aspect);
    // The format and the file name are fixed together now, so a format change during the render
    // cannot part the extension from the bytes.
    const bool jpeg = m_settings.jpeg;
    const QString name = m_settings.singleFileName(job.name, exporting::ExportDestinations::timestampSuffix());
    struct Encoded {
        QImage image;
        QByteArray bytes;
    };
    // The export goes on when the sheet closes: its end is handled by the export manager's
    // lifetime, and it reaches this page only while the page is there.
    QPointer<ImageExportSection> self(this);
    // The callback is tied to the exporter, not to this page. The host pointer is used in it only
    // after self has been found alive.
    exporting::ExportManager* exporter = &m_exporter;
    ExportSectionHost* host = &m_host;
    runInBackground(
        exporter,
        [request, jpeg] {
            Encoded encoded;
            encoded.image = StillRendering::renderStamped(request);
            encoded.bytes = StillRendering::encode(encoded.image, jpeg);
            return encoded;
        },
        [self, exporter, host, name](Encoded encoded) {
            auto fail = [&](const core::AppError& error) {
                if (self)
                    host->showError(error);
            };
            if (self)
                self->setWorking(false);
            // The guard emits exportFinished on whichever return is taken, so success, an error
            // and a missing target all end with the signal if the page still exists.
            auto finish = qScopeGuard([&] {
                if (self)
                    emit self->exportFinished();
            });
            // The render is checked before the encoding, so that a failed render is reported as
            // such and not as an encoding error.
            if (encoded.image.isNull())
                return fail(exporting::exportFailed(QStringLiteral("Could not render this model.")));
            if (encoded.bytes.isEmpty())
                return fail(exporting::exportFailed(QStringLiteral("Could not encode the image.")));
            // No target ends the export without an error message.
            const std::optional<QString> target = exporter->destinationURL(name);
            if (!target)
                return;
            if (const core::Status written = exporting::writeExportFile(*target, encoded.bytes); !written)
                return fail(written.error());
            // Reached only after the file has been written, so a failed write is not noted as an
            // export.
            exporter->noteExport(*target, false, encoded.image);
        });
}

void ImageExportSection::exportBatch()
{
    const core::GenerationJob job = m_host.job();
    if (!job.displayModelURL())
        return;
    const bool combine = m_settings.combineBatch;
    // A sheet of many large angles would not fit in memory: say so before rendering any.
    if (const QSize sheet = m_settings.sheetPixels(); combine && qint64(sheet.width()) * sheet.height() > kMaxSheetPixels) {
        // The test multiplies as qint64, since a sheet of 50,000 × 50,000 has 2,500,000,000
        // pixels, more than a 32-bit int can hold.
        reportFailure(QStringLiteral("The combined image of %1 × %2 pixels is too large. Choose a smaller size or fewer angles.")
                          .arg(sheet.width())
                          .arg(sheet.height()));
        return;
    }
    setWorking(true);
    StillRendering::Request request = baseRequest();
    // One framed height serves the whole batch. As in the batch previews, no camera direction is
    // set, because the angles are passed separately.
    request.framedHeight = m_host.controller().framedWorldHeight(m_settings.aspect(), kFramingInset);
    const std::vector<RenderAngle> angles = m_settings.chosenBatch();
    const QColor background = m_settings.backgroundColor();
    // A copy of the settings, because the file names are made after the render, when the page may
    // have changed or be gone.
    const StillSettings settingsAtStart = m_settings;
    QPointer<ImageExportSection> self(this);
    exporting::ExportManager* exporter = &m_exporter;
    ExportSectionHost* host = &m_host;
    // The first stage renders the angles without stamps. Its callback then starts a second
    // background stage that encodes either one sheet or separate files.
    runInBackground(
        exporter, [request, angles] { return StillRendering::renderBatch(request, angles); },
        [self, exporter, host, request, combine, background, settingsAtStart, job](StillRendering::AngleImages renders) {
            // Both helpers capture by value, because they are handed on to the callbacks of the
            // second stage, which run after this one has returned.
            auto fail = [self, host](const core::AppError& error) {
                if (self)
                    host->showError(error);
            };
            // A scope guard would signal too early here, as the work goes on in another stage. The
            // early exits therefore call this themselves, and the last callback puts it in a
            // guard.
            auto finished = [self] {
                if (self)
                    emit self->exportFinished();
            };
            // The page leaves its working state once the angles are rendered; encoding and writing
            // follow after that.
            if (self)
                self->setWorking(false);
            if (renders.empty()) {
                fail(exporting::exportFailed(QStringLiteral("Could not render this model.")));
                return finished();
            }
            // Taken once, so the files of one batch share the same time stamp.
            const QString stamp = exporting::ExportDestinations::timestampSuffix();
            // The format as it is now: a batch reads it when it encodes.
            const bool jpeg = self ? self->m_settings.jpeg : settingsAtStart.jpeg;
            // The names follow the settings at the start except for the format, which is the one
            // used for encoding, so extension and content agree.
            StillSettings naming = settingsAtStart;
            naming.jpeg = jpeg;
            if (combine) {
                struct Sheet {
                    QImage image;
                    QByteArray bytes;
                };
                // The sheet is built and encoded away from the interface thread, from the
                // unstamped renders, and gets its badges and watermark as a whole.
                runInBackground(
                    exporter,
                    [renders, background, request, jpeg] {
                        Sheet sheet;
                        sheet.image = StillRendering::combinedSheet(renders, background, request.badges, request.watermark);
                        sheet.bytes = StillRendering::encode(sheet.image, jpeg);
                        return sheet;
                    },
                    [exporter, fail, finished, name = naming.sheetFileName(job.name, stamp)](Sheet sheet) {
                        // This is the last stage, so the guard can now signal the end on each way
                        // out.
                        auto end = qScopeGuard(finished);
                        if (sheet.image.isNull())
                            return fail(exporting::exportFailed(QStringLiteral("Could not build the combined image.")));
                        if (sheet.bytes.isEmpty())
                            return fail(exporting::exportFailed(QStringLiteral("Could not encode the combined image.")));
                        const std::optional<QString> target = exporter->destinationURL(name);
                        if (!target)
                            return;
                        if (const core::Status written = exporting::writeExportFile(*target, sheet.bytes); !written)
                            return fail(written.error());
                        exporter->noteExport(*target, false, sheet.image);
                    });
                return;
            }
            // The folder is asked for after the renders have succeeded, so a model that cannot be
            // rendered leads to no such request. No folder ends the export without an error
            // message.
            const std::optional<QString> folder = exporter->destinationFolder();
            if (!folder)
                return finished();
            struct File {
                RenderAngle angle;
                QImage image;
                QByteArray bytes;
            };
            runInBackground(
                exporter,
                [renders, request, jpeg] {
                    std::vector<File> files;
                    // Separate files are stamped one by one. A picture that could not be encoded
                    // stays in the list with empty bytes, so the writing stage can count it.
                    for (const auto& [angle, plain] : renders) {
                        const QImage image = StillRendering::stamp(plain, request.badges, request.watermark);
                        files.push_back({angle, image, StillRendering::encode(image, jpeg)});
                    }
                    return files;
                },
                [exporter, fail, finished, folder = *folder, naming, stamp, job](std::vector<File> files) {
                    auto end = qScopeGuard(finished);
                    // Creates the folder together with any missing parents, and changes nothing if
                    // it exists.
                    QDir().mkpath(folder);
                    // Holds the first file that was really written, which need not be the first of
                    // the list. It stands for the whole batch in the single noteExport call.
                    std::optional<std::pair<QString, QImage>> first;
                    int failed = 0;
                    std::optional<core::AppError> firstError;
                    for (const File& file : files) {
                        // An encoding failure counts as a failed file but brings no error text of
                        // its own, and the remaining files are still tried.
                        if (file.bytes.isEmpty()) {
                            ++failed;
                            continue;
                        }
                        // The name is settled just before each write, when the earlier files of
                        // the batch are already in the folder.
                        const QString target = exporting::ExportDestinations::collisionFreeURL(
                            folder, naming.batchFileName(job.name, file.angle, stamp));
                        if (const core::Status written = exporting::writeExportFile(target, file.bytes); !written) {
                            ++failed;
                            // Only the first write error is kept, so the message stays short when
                            // many files fail for the same reason.
                            if (!firstError)
                                firstError = written.error();
                            continue;
                        }
                        if (!first)
                            first = std::pair(target, file.image);
                    }
                    // Partial success is both noted and reported: the files that were written
                    // count as an export even when others failed.
                    if (first)
                        exporter->noteExport(first->first, false, first->second);
                    // A file that could not be written is said, never skipped silently.
                    if (failed > 0) {
                        // With five files, one not encoded and one not written, this reads "2 of
                        // the 5 images could not be saved."
                        QString explanation = QStringLiteral("%1 of the %2 images could not be saved.")
                                                  .arg(failed)
                                                  .arg(files.size());
                        // The reason is added only if a write failed; when encoding alone failed,
                        // the count stands by itself.
                        if (firstError)
                            explanation += QLatin1Char(' ') + firstError->explanation();
                        fail(exporting::exportFailed(explanation));
                    }
                });
        });
}

} // namespace sculptory::ui

#include "moc_ImageExportSection.cpp"
