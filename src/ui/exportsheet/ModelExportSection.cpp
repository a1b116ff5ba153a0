/*
 * Runs the model export page: the user picks a format and options, sees the outcome in a thumbnail
 * and the live view, then saves. Setters store a choice in a member, and the option widgets are
 * rebuilt from those members. Thumbnail requests go to a preview pipeline, while optimising and
 * converting the copy run on a worker pool and report back through future watchers. A signature of
 * the settings ties an optimised copy to the choices that made it. The sheet's material, live view
 * and preview override are borrowed and must be given back on leaving.
 */
#include "ui/exportsheet/ModelExportSection.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "core/ErrorCatalog.h"
#include "core/LongWorkPool.h"
#include "export/ExportDestinations.h"
#include "export/ExportManager.h"
#include "export/ModelExport.h"
#include "export/VersionOptimizer.h"
#include "mesh/RetopoActivity.h"
#include "export/PrintPlacement.h"
#include "ui/exportsheet/ExportPane.h"
#include "ui/exportsheet/ExportPreviewPipeline.h"
#include "ui/exportsheet/ExportSheet.h"
#include "ui/exportsheet/LivePreview.h"
#include "ui/exportsheet/ModelExportRules.h"
#include "ui/exportsheet/PrintQualitySlider.h"
#include "ui/inspector/InspectorControls.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/Icons.h"
#include "ui/theme/PillGroup.h"
#include "ui/theme/ReturnKey.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"
#include "ui/theme/ToggleSwitch.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace sculptory::ui {

using exporting::ExportFormat;
namespace Rules = ModelExportRules;

namespace {

// One format: its name with the PICK and BETA badges over its blurb, on a rounded card.
class FormatCardButton : public QAbstractButton {
public:
    // The card takes its state once and has no setters; a change of selection shows up because
    // rebuildOptions makes new cards.
    FormatCardButton(ExportFormat format, QString blurb, bool recommended, bool available, bool current, QWidget* parent)
        : QAbstractButton(parent), m_format(format), m_blurb(std::move(blurb)), m_recommended(recommended),
          m_available(available), m_current(current)
    {
        // ModelExportSection::formatCard finds the card by this name, so both places must build it
        // alike.
        setObjectName(QStringLiteral("formatCard-") + exporting::fileExtension(format));
        setAccessibleName(exporting::displayName(format) + QStringLiteral(", ") + m_blurb);
        // An unavailable card is only drawn differently. It stays enabled and still emits clicks,
        // which ModelExportSection::select ignores.
        setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height is top margin, title, gap, blurb and bottom margin, 50 in all. paintEvent uses
    // the same figures: its blurb starts at 8 + 18 + 2 = 28, so change both together.
    QSize sizeHint() const override { return {140, 8 + 18 + 2 + 14 + 8}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_available ? 1.0 : 0.5);
        painter.setBrush(Theme::color(m_current ? ThemeColor::accentSoft : ThemeColor::card));
        painter.setPen(m_current ? QPen(Theme::color(ThemeColor::accent), 2) : QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        // The inset of 1 keeps the outer half of the 2-wide selection border inside the widget,
        // where it would otherwise be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);

        QFont name = font();
        setTextSize(name, 12.5);
        name.setWeight(QFont::DemiBold);
        painter.setFont(name);
        painter.setPen(Theme::color(m_available ? ThemeColor::ink : ThemeColor::inkTertiary));
        const QString title = exporting::displayName(m_format);
        const QRectF titleRect(10, 8, width() - 20, 18);
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
        // The badges follow the measured title. Each call of the helper below moves x on by the
        // badge's width plus 4, so a card with both badges sets them side by side.
        qreal x = 10 + QFontMetricsF(name).horizontalAdvance(title) + 4;
        const auto badge = [&](const QString& text, ThemeColor ink, ThemeColor fill, qreal fillAlpha) {
            QFont small = font();
            setTextSize(small, 8);
            small.setBold(true);
            const qreal w = QFontMetricsF(small).horizontalAdvance(text) + 8;
            const QRectF box(x, 8 + 3, w, 12);
            QColor back = Theme::color(fill);
            // The fill is scaled by its own alpha. BETA uses one colour for text and fill, so
            // without the 0.14 the text would vanish into its background.
            back.setAlphaF(back.alphaF() * fillAlpha);
            painter.setPen(Qt::NoPen);
            painter.setBrush(back);
            painter.drawRoundedRect(box, 6, 6);
            painter.setFont(small);
            painter.setPen(Theme::color(ink));
            painter.drawText(box, Qt::AlignCenter, text);
            x += w + 4;
        };
        if (m_recommended)
            badge(QStringLiteral("PICK"), ThemeColor::accent, ThemeColor::accentSoft, 1);
        if (m_format == ExportFormat::threeMF)
            badge(QStringLiteral("BETA"), ThemeColor::warning, ThemeColor::warning, 0.14);

        // The badges may have changed the painter's font and pen, so both are set again for the
        // blurb.
        QFont blurb = font();
        setTextSize(blurb, 10);
        painter.setFont(blurb);
        painter.setPen(Theme::color(ThemeColor::inkTertiary));
        painter.drawText(QRectF(10, 28, width() - 20, 14), Qt::AlignLeft | Qt::AlignVCenter, m_blurb);
    }

private:
    ExportFormat m_format;
    QString m_blurb;
    bool m_recommended;
    bool m_available;
    bool m_current;
};

// The export thumbnail on a checkerboard, with a spinner while it is not ready.
class ThumbBox : public QWidget {
public:
    // The pipeline is held by reference and asked for its picture at paint time, so it must
    // outlive the painting of this box. The spinner has to exist before the first refresh, which
    // shows or hides it and moves it.
    ThumbBox(ExportPreviewPipeline& pipeline, QWidget* parent) : QWidget(parent), m_pipeline(pipeline)
    {
        setObjectName(QStringLiteral("exportThumbBox"));
        setFixedHeight(150);
        m_spinner = new BusySpinner(this);
        connect(&pipeline, &ExportPreviewPipeline::changed, this, [this] { refresh(); });
        repaintWithTheme(this);
        refresh();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = square();
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        // Clipping to the rounded shape trims the corners of the checkerboard and the picture,
        // which are drawn into the full square.
        painter.setClipPath(clip);
        painter.fillRect(box, Theme::color(ThemeColor::inset));
        Checkerboard::paint(painter, box, 8);
        if (!m_pipeline.thumbnail().isNull())
            paintFitted(painter, m_pipeline.thumbnail(), box);
        // The clip is lifted before the outline so that it cannot shave the border's edge. The
        // half-pixel inset then puts the 1-wide line on pixel centres.
        painter.setClipping(false);
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void resizeEvent(QResizeEvent*) override { placeSpinner(); }

private:
    QRectF square() const
    {
        // The largest square that fits, centred across and aligned to the top: a box of 300 by 150
        // gives a side of 150 starting at x = 75.
        const qreal side = std::min<qreal>(width(), height());
        return {(width() - side) / 2, 0, side, side};
    }
    void placeSpinner()
    {
        const QRectF box = square();
        m_spinner->move(int(box.center().x() - m_spinner->width() / 2.0), int(box.center().y() - m_spinner->height() / 2.0));
    }
    void refresh()
    {
        // The spinner also shows during a rebuild, over the previous picture if the pipeline still
        // holds one, so the box need not go blank in between.
        m_spinner->setVisible(m_pipeline.isBuilding() || m_pipeline.thumbnail().isNull());
        placeSpinner();
        update();
    }

    ExportPreviewPipeline& m_pipeline;
    BusySpinner* m_spinner = nullptr;
};

// The optimised copy's file the viewer shows and "Optimize & Export" reveals.
std::optional<QString> optimizedFile(const mesh::SmartOptimizer::OptimizeResult& result)
{
    // USDZ is preferred to OBJ, and the result is none when neither was written. A GLB is not
    // considered here, though exportOptimized can still use it as a source.
    return result.usdzPath ? result.usdzPath : result.objPath;
}

QLabel* wrapped(const QString& text, qreal size, ThemeColor color, QWidget* parent)
{
    QLabel* label = themedLabel(text, size, color, QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

// A switch row with an icon and a title, its subtitle under it.
QWidget* switchWithIcon(const QString& icon, const QString& title, const QString& help, const QString& subtitle,
                        bool on, const QString& objectName, std::function<void(bool)> changed, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(iconLabel(icon, ThemeColor::inkSecondary, 14, box));
    QLabel* label = themedLabel(title, 12.5, ThemeColor::ink, QFont::Medium, box);
    label->setToolTip(help);
    row->addWidget(label);
    row->addStretch(1);
    auto* toggle = new ToggleSwitch(box);
    toggle->setObjectName(objectName);
    toggle->setToolTip(help);
    // The state is set before the signal is connected. The other way round, building a switch that
    // is on would call the setter, which rebuilds the options and builds the switch again.
    toggle->setChecked(on);
    // With the box as context object, the callback is disconnected when the box is destroyed, so a
    // discarded row cannot call back.
    QObject::connect(toggle, &QAbstractButton::toggled, box, std::move(changed));
    row->addWidget(toggle);
    column->addLayout(row);
    column->addWidget(themedLabel(subtitle, 10.5, ThemeColor::inkTertiary, QFont::Normal, box));
    return box;
}

} // namespace

// Builds the parts that last as long as the section: pipeline, pane, preview card and footer. The
// options are left as an empty host, because rebuildOptions replaces them as a whole on each
// change. The initial previews start only at the end, when the widgets they update exist.
ModelExportSection::ModelExportSection(ExportSheet& sheet, QWidget* header, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_header(header)
{
    setObjectName(QStringLiteral("modelExportSection"));
    m_pipeline = new ExportPreviewPipeline(sheet.job(), sheet.controller(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The live view belongs to the sheet and is only on loan to this pane; releaseLivePreview
    // gives it back.
    m_pane = new ExportPane(sheet.takeLivePreview(), false, this);
    column->addWidget(m_pane);

    // The preview card.
    auto* card = new InspectorSection(Rules::previewTitle(std::nullopt), m_pane);
    // The title label is looked up before the thumbnail and the note join the card, so the search
    // cannot find the note's label instead.
    m_previewTitle = card->findChild<QLabel*>();
    m_thumbBox = new ThumbBox(*m_pipeline, card);
    card->content()->addWidget(m_thumbBox);
    // What the print-ready solid leaves out, shown before the export writes it.
    m_droppedNote = themedLabel(QString(), 10, ThemeColor::warning, QFont::Normal, card);
    m_droppedNote->setObjectName(QStringLiteral("printPreviewDroppedNote"));
    m_droppedNote->setVisible(false);
    card->content()->addWidget(m_droppedNote);
    m_pane->previewContent()->addWidget(card);
    connect(m_pipeline, &ExportPreviewPipeline::changed, this, &ModelExportSection::refreshPreviewCard);

    if (m_header)
        m_pane->options()->addWidget(m_header);
    // This empty host marks the place in the layout, below the header if there is one.
    // rebuildOptions reads its index and puts the real options there.
    m_optionsHost = new QWidget(m_pane);
    m_pane->options()->addWidget(m_optionsHost);

    // The footer row.
    auto* footer = new QWidget(m_pane);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_stat = themedLabel(Rules::statLine(sheet.job()), 10, ThemeColor::inkTertiary, QFont::Normal, footer);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setTextSize(mono, 10);
    m_stat->setFont(mono);
    m_stat->setObjectName(QStringLiteral("exportStatLine"));
    row->addWidget(m_stat);
    row->addStretch(1);
    row->addSpacing(8);
    m_spinner = new BusySpinner(footer);
    row->addWidget(m_spinner);
    m_cancel = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12, footer);
    m_cancel->setObjectName(QStringLiteral("exportCancel"));
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_sheet.close(); });
    row->addWidget(m_cancel);
    m_export = new ThemedButton(ThemedButton::Kind::accent, QString(), 12.5, footer);
    m_export->setObjectName(QStringLiteral("exportAction"));
    m_export->setIcon(Icons::icon(QStringLiteral("square.and.arrow.up"), ThemeColor::panel));
    m_export->setDefault(true);
    bindReturnKey(m_export);
    // The choice is read at the time of the click, so the button needs no new connection when the
    // optimise switch changes. Closing the advanced part does not clear that switch, so the route
    // stays the same while its card is hidden.
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_optimize)
            runOptimize(true);
        else
            runExport();
    });
    row->addWidget(m_export);
    m_pane->footer()->addWidget(footer);

    // The figures in the footer follow what the viewer shows, so they are worked out again
    // whenever the sheet swaps the file on view.
    connect(&m_sheet, &ExportSheet::previewOverrideChanged, this, &ModelExportSection::refreshStatLine);
    // Closing the sheet is leaving too; the sheet itself goes a moment later.
    connect(&m_sheet, &QDialog::finished, this, &ModelExportSection::invalidatePreview);
    // The print detail is a stored setting, not a member here. The slider writes the setting, and
    // this signal brings the change back to redraw the caption and rebuild the preview at the new
    // resolution. A change made elsewhere takes the same path.
    connect(&m_sheet.model().settings(), &core::AppSettings::printQualityRawChanged, this, [this] {
        rebuildOptions();
        requestPreview();
    });

    // Coming on screen: the material follows the export, and both previews start.
    m_savedMaterial = m_sheet.material();
    if (!m_selected)
        m_selected = Rules::recommendedFormat(m_sheet.job());
    applyMaterial();
    rebuildOptions();
    requestPreview();
    m_pipeline->renderThumb();
    m_pipeline->startWatch();
}

ModelExportSection::~ModelExportSection()
{
    // Covers a section destroyed without an earlier release; after one, the call does nothing.
    releaseLivePreview();
}

void ModelExportSection::releaseLivePreview()
{
    // The release may be asked for directly and again by the destructor. A second pass would reset
    // a material that the sheet may have changed since.
    if (m_released)
        return;
    m_released = true;
    // The optimised copy is shown only while its card is: leaving the section shows the
    // job's own model again.
    invalidatePreview();
    // The saved material is what the user had before the section, not the clay an untextured
    // format may have set.
    m_sheet.setMaterial(m_savedMaterial.value_or(render::PreviewMode::textured));
    m_pipeline->abandon();
    m_pane->releaseLivePreview(&m_sheet);
}

ExportFormat ModelExportSection::currentFormat() const
{
    return Rules::currentFormat(m_selected, m_sheet.job());
}

void ModelExportSection::select(ExportFormat format)
{
    if (!exporting::isAvailable(format, m_sheet.job()))
        return; // an unavailable card does nothing
    // The material, options and preview depend on the format, so all three are refreshed after it
    // is stored. An optimised copy is kept: the format is not part of its signature, and
    // exportOptimized converts the copy if needed.
    m_selected = format;
    applyMaterial();
    rebuildOptions();
    requestPreview();
}

void ModelExportSection::setGeometryOnly(bool on)
{
    // The flag outlives a change of format. With STL, PLY or 3MF the switch is not shown, and it
    // returns with its old state for GLB, USDZ or OBJ.
    m_geometryOnly = on;
    applyMaterial();
    rebuildOptions();
    requestPreview();
}

void ModelExportSection::setShowAdvanced(bool show)
{
    m_showAdvanced = show;
    // Only closing drops the copy, since its comparison switch disappears with the card. The
    // preset, strength, target and optimise switch keep their values for the next opening.
    if (!show)
        invalidatePreview(); // the optimise card leaves the screen
    rebuildOptions();
}

void ModelExportSection::setOptimize(bool on)
{
    m_optimize = on;
    // Switching on needs no clearing: no copy is made until a preview or an export asks for one.
    if (!on)
        invalidatePreview();
    rebuildOptions();
}

void ModelExportSection::setOptimizeTarget(mesh::OptimizePreset preset)
{
    m_preset = preset;
    // The copy was made for the old preset, so it leaves the viewer before the options are drawn
    // again. The strength setter works the same way.
    invalidatePreview();
    rebuildOptions();
}

void ModelExportSection::setOptimizeStrength(mesh::OptimizeStrength strength)
{
    m_strength = strength;
    invalidatePreview();
    rebuildOptions();
}

void ModelExportSection::setTriangleTargetText(const QString& text)
{
    // Equal text changes nothing, so a copy made for it is kept.
    if (text == m_targetText)
        return;
    m_targetText = text;
    invalidatePreview();
    // Only texts and enabled states are refreshed here. A full rebuild would replace the field
    // being typed in and lose its focus and cursor.
    refreshOptimizeState();
}

void ModelExportSection::setShowingOriginal(bool original)
{
    // The comparison only swaps the file on view. The copy stays in m_lastResult, so switching
    // back needs no second run. Without a copy the flag is stored and the viewer is left alone.
    m_showingOriginal = original;
    if (!m_lastResult)
        return;
    if (original)
        m_sheet.setPreviewOverride(std::nullopt);
    else
        m_sheet.setPreviewOverride(optimizedFile(*m_lastResult));
}

bool ModelExportSection::isUpToDate() const
{
    // The typed target is compared as a ratio, not as text: "20000" and "+20000" match, and so do
    // two targets that are both raised to the 1 percent floor. The result is tested first, so a
    // cleared signature never counts as a match.
    return m_lastResult
        && m_lastSignature == Rules::settingsSignature(m_preset, m_strength, Rules::customKeepRatio(m_targetText, m_sheet.job()));
}

void ModelExportSection::applyMaterial()
{
    // A textured export returns to the saved material rather than the current one, which may still
    // be the clay of the format picked before.
    const bool untextured = Rules::exportUntextured(m_geometryOnly, currentFormat());
    m_sheet.setMaterial(untextured ? render::PreviewMode::clay : m_savedMaterial.value_or(render::PreviewMode::textured));
}

void ModelExportSection::requestPreview()
{
    const ExportFormat format = currentFormat();
    ExportPreviewPipeline::Request request;
    request.solidify = Rules::currentSolidifies(format);
    request.geometryOnly = m_geometryOnly;
    // Untextured is the wider flag: STL, PLY and 3MF set it even when geometry only is off, so the
    // pipeline gets both.
    request.untextured = Rules::exportUntextured(m_geometryOnly, format);
    request.resolution = core::printResolution(m_sheet.model().settings().printQuality());
    m_pipeline->refresh(request);
}

QWidget* ModelExportSection::formatCard(ExportFormat format) const
{
    // The card is found by object name in the current host. The next rebuild replaces all cards,
    // so callers should look it up again rather than keep the pointer. A format without a card
    // gives null.
    return m_optionsHost ? m_optionsHost->findChild<QWidget*>(QStringLiteral("formatCard-") + exporting::fileExtension(format))
                         : nullptr;
}

QWidget* ModelExportSection::formatSection(QWidget* parent)
{
    auto* section = new InspectorSection(QStringLiteral("Format"), parent);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const core::GenerationJob& job = m_sheet.job();
    // The recommended card gets the PICK badge whether or not it is selected, so the two are
    // worked out separately.
    const std::optional<ExportFormat> recommended = Rules::recommendedFormat(job);
    const ExportFormat current = currentFormat();
    int index = 0;
    for (const auto& [format, blurb] : Rules::formatCards()) {
        auto* card = new FormatCardButton(format, blurb, format == recommended, exporting::isAvailable(format, job),
                                          format == current, section);
        // A plain copy is made because a lambda cannot portably capture a structured binding
        // before C++20.
        const ExportFormat picked = format;
        connect(card, &QAbstractButton::clicked, this, [this, picked] { select(picked); });
        // Two cards to a row: index 3 lands in row 1, column 1, and six cards fill three rows.
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    section->content()->addLayout(grid);
    return section;
}

// Builds the card from the stored settings. The problem text, the preview button and the result
// block are stored in members but left unfinished here; refreshOptimizeState, called at the end of
// rebuildOptions, sets their texts and visibility.
QWidget* ModelExportSection::optimiseCard(QWidget* parent)
{
    auto* card = new InspectorCard(parent);
    card->setObjectName(QStringLiteral("optimiseCard"));
    card->content()->addWidget(switchWithIcon(
        QStringLiteral("bolt.fill"), QStringLiteral("Optimize on export"),
        QStringLiteral("Shrink the mesh and textures on export for a smaller file. A preset picks sensible targets. The original is untouched."),
        QStringLiteral("Shrink mesh & textures"), m_optimize, QStringLiteral("optimizeSwitch"),
        [this](bool on) { setOptimize(on); }, card));
    // While the switch is off the card ends here and the three member pointers stay null, as
    // rebuildOptions left them.
    if (!m_optimize)
        return card;

    std::vector<PillGroup::Item> presetItems;
    // The enum travels through the pill group as an int inside a QVariant and is cast back in the
    // handler, so the two conversions must stay a pair.
    for (const mesh::OptimizePreset preset : mesh::kAllOptimizePresets)
        presetItems.push_back({QVariant::fromValue(int(preset)), Rules::presetTitle(preset)});
    auto* presets = new PillGroup(presetItems, card);
    presets->setObjectName(QStringLiteral("optimizePresets"));
    presets->setSelection(QVariant::fromValue(int(m_preset)));
    connect(presets, &PillGroup::activated, this,
            [this](const QVariant& v) { setOptimizeTarget(mesh::OptimizePreset(v.toInt())); });
    card->content()->addWidget(presets);
    std::vector<PillGroup::Item> strengthItems;
    for (const mesh::OptimizeStrength strength : mesh::kAllOptimizeStrengths)
        strengthItems.push_back({QVariant::fromValue(int(strength)), Rules::strengthTitle(strength)});
    auto* strengths = new PillGroup(strengthItems, card);
    strengths->setObjectName(QStringLiteral("optimizeStrengths"));
    strengths->setSelection(QVariant::fromValue(int(m_strength)));
    connect(strengths, &PillGroup::activated, this,
            [this](const QVariant& v) { setOptimizeStrength(mesh::OptimizeStrength(v.toInt())); });
    card->content()->addWidget(strengths);
    if (m_strength == mesh::OptimizeStrength::aggressive)
        card->content()->addWidget(wrapped(QStringLiteral("May visibly change the shape. Preview before exporting."), 10,
                                           ThemeColor::warning, card));

    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(6);
    targetRow->addWidget(themedLabel(QStringLiteral("Target"), 11, ThemeColor::inkSecondary, QFont::Normal, card));
    // The typed text is restored from the member, as the field itself does not survive a rebuild.
    auto* field = new QLineEdit(m_targetText, card);
    field->setObjectName(QStringLiteral("triangleTarget"));
    field->setPlaceholderText(Rules::defaultTargetPlaceholder(m_sheet.job(), m_strength));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setTextSize(mono, 11);
    field->setFont(mono);
    field->setFixedWidth(84);
    // textEdited reports the user's typing only, not text set by code.
    connect(field, &QLineEdit::textEdited, this, &ModelExportSection::setTriangleTargetText);
    targetRow->addWidget(field);
    targetRow->addWidget(themedLabel(QStringLiteral("triangles"), 11, ThemeColor::inkSecondary, QFont::Normal, card));
    targetRow->addStretch(1);
    card->content()->addLayout(targetRow);

    // The label is made empty even without a problem, so that typing can bring up a warning
    // without a rebuild.
    m_problem = wrapped(QString(), 10, ThemeColor::warning, card);
    m_problem->setObjectName(QStringLiteral("triangleTargetProblem"));
    card->content()->addWidget(m_problem);

    m_previewButton = new ThemedButton(ThemedButton::Kind::quiet, QString(), 12, card);
    m_previewButton->setObjectName(QStringLiteral("previewOptimized"));
    m_previewButton->setIcon(Icons::icon(QStringLiteral("eye"), ThemeColor::inkSecondary));
    connect(m_previewButton, &QPushButton::clicked, this, [this] { runOptimize(false); });
    card->content()->addWidget(m_previewButton);

    m_resultBlock = new QWidget(card);
    m_resultBlock->setObjectName(QStringLiteral("optimizeResult"));
    auto* result = new QVBoxLayout(m_resultBlock);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(4);
    // The figures are written in at build time. A new result therefore needs rebuildOptions;
    // refreshOptimizeState can only show or hide the block.
    if (m_lastResult) {
        const auto& r = *m_lastResult;
        const QString sizes = Rules::optimizeResultLine(r.beforeTriangles, r.afterTriangles, r.beforeBytes, r.afterBytes);
        QLabel* line = themedLabel(sizes, 10, ThemeColor::success, QFont::Normal, m_resultBlock);
        line->setObjectName(QStringLiteral("optimizeResultSizes"));
        line->setFont(mono);
        result->addWidget(line);
        // A run can succeed without touching the mesh, and then the triangle figures alone would
        // not explain the outcome.
        if (!r.simplified)
            result->addWidget(wrapped(QStringLiteral("The mesh couldn't be simplified safely, so only the textures were reduced."),
                                      10, ThemeColor::warning, m_resultBlock));
        auto* original = new QCheckBox(QStringLiteral("Show the original for comparison"), m_resultBlock);
        original->setObjectName(QStringLiteral("showOriginal"));
        original->setChecked(m_showingOriginal);
        connect(original, &QCheckBox::toggled, this, &ModelExportSection::setShowingOriginal);
        result->addWidget(original);
    }
    card->content()->addWidget(m_resultBlock);
    return card;
}

// Throws the option widgets away and builds them anew from the members, so each change of format,
// switch or setting can alter which cards appear. Any state a control must keep has to be in a
// member before this is called. Header, preview card and footer are not rebuilt.
void ModelExportSection::rebuildOptions()
{
    QVBoxLayout* options = m_pane->options();
    // The index is read before the host is removed, so the new host can take exactly the same
    // place.
    const int at = options->indexOf(m_optionsHost);
    options->removeWidget(m_optionsHost);
    // Deletion waits for the event loop, so the old host is hidden at once and does not show
    // beside the new one.
    m_optionsHost->hide();
    m_optionsHost->deleteLater(); // the control that asked may still be on the stack
    m_optionsHost = new QWidget(m_pane);
    m_optionsHost->setObjectName(QStringLiteral("modelExportOptions"));
    auto* column = new QVBoxLayout(m_optionsHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    const core::GenerationJob& job = m_sheet.job();
    const ExportFormat current = currentFormat();
    column->addWidget(formatSection(m_optionsHost));

    // Only STL and 3MF are rebuilt as a solid, so the grid detail has no effect on the other
    // formats and is not offered for them.
    if (Rules::currentSolidifies(current)) {
        auto* section = new InspectorSection(QStringLiteral("Print detail"), m_optionsHost);
        const core::PrintQuality quality = m_sheet.model().settings().printQuality();
        auto* slider = new PrintQualitySlider(section);
        slider->setQuality(quality);
        connect(slider, &PrintQualitySlider::qualityPicked, this,
                [this](core::PrintQuality tier) { m_sheet.model().settings().setPrintQualityRaw(core::toRaw(tier)); });
        section->content()->addWidget(slider);
        QLabel* caption = wrapped(Rules::printDetailCaption(quality), 10.5, ThemeColor::inkTertiary, section);
        caption->setObjectName(QStringLiteral("printDetailCaption"));
        section->content()->addWidget(caption);
        column->addWidget(section);
    }
    // Without a GLB the note takes the place of the texture switch. With one, the switch appears
    // just for the three formats that can carry a texture, as the others drop it anyway.
    if (!job.glbPath) {
        QLabel* note = wrapped(exporting::glbUnavailableReason(job), 10, ThemeColor::inkTertiary, m_optionsHost);
        note->setObjectName(QStringLiteral("noGlbNote"));
        column->addWidget(note);
    } else if (current == ExportFormat::glb || current == ExportFormat::usdz || current == ExportFormat::obj) {
        auto* card = new InspectorCard(m_optionsHost);
        card->content()->addWidget(switchWithIcon(
            QStringLiteral("cube.transparent"), QStringLiteral("Geometry only"),
            QStringLiteral("Export the shape with no texture, for 3D printing, retexturing, or a clay reference. The original is untouched."),
            QStringLiteral("Export without texture"), m_geometryOnly, QStringLiteral("geometryOnlySwitch"),
            [this](bool on) { setGeometryOnly(on); }, card));
        column->addWidget(card);
    }

    auto* disclosure = new QPushButton(m_optionsHost);
    disclosure->setObjectName(QStringLiteral("advancedDisclosure"));
    disclosure->setFlat(true);
    disclosure->setCursor(Qt::PointingHandCursor);
    disclosure->setAccessibleName(m_showAdvanced ? QStringLiteral("Hide advanced options") : QStringLiteral("Show advanced options"));
    auto* disclosureRow = new QHBoxLayout(disclosure);
    disclosureRow->setContentsMargins(0, 2, 0, 2);
    disclosureRow->setSpacing(6);
    disclosureRow->addWidget(iconLabel(m_showAdvanced ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                       ThemeColor::inkTertiary, 10, disclosure));
    QLabel* advanced = themedLabel(QStringLiteral("ADVANCED"), 10, ThemeColor::inkTertiary, QFont::DemiBold, disclosure);
    QFont spaced = advanced->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    advanced->setFont(spaced);
    disclosureRow->addWidget(advanced);
    disclosureRow->addStretch(1);
    disclosure->setMinimumHeight(18);
    disclosure->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The handler flips the current member, not a value fixed at build time. It ends in a rebuild
    // that discards this very button, which is why the old host is deleted later rather than at
    // once.
    connect(disclosure, &QPushButton::clicked, this, [this] { setShowAdvanced(!m_showAdvanced); });
    column->addWidget(disclosure);

    // The old labels and buttons are about to be deleted, so the pointers to them are cleared
    // first. optimiseCard sets them again if its controls are shown, and refreshOptimizeState
    // skips those that stay null.
    m_problem = nullptr;
    m_previewButton = nullptr;
    m_resultBlock = nullptr;
    if (m_showAdvanced) {
        // The optimiser needs a GLB to start from, so without one the reason takes the card's
        // place.
        if (!job.glbPath)
            column->addWidget(wrapped(QStringLiteral("Optimize works from a GLB. ") + exporting::glbUnavailableReason(job),
                                      10.5, ThemeColor::inkTertiary, m_optionsHost));
        else
            column->addWidget(optimiseCard(m_optionsHost));
        // The hint about retopology is shown only where it could be followed: with a GLB and with
        // the tools present.
        if (job.glbPath && mesh::Retopologizer::isAvailable(m_sheet.model().retopoActivity().tools())) {
            auto* note = new QWidget(m_optionsHost);
            note->setObjectName(QStringLiteral("retopologyNote"));
            auto* row = new QHBoxLayout(note);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(iconLabel(QStringLiteral("square.grid.3x3"), ThemeColor::inkTertiary, 11, note), 0, Qt::AlignTop);
            row->addWidget(wrapped(QStringLiteral("Clean quads (retopology) moved to the Shape tab, where it saves a new version."),
                                   10.5, ThemeColor::inkTertiary, note),
                           1);
            column->addWidget(note);
        }
    }
    options->insertWidget(at, m_optionsHost);
    // This last step completes the new widgets with texts and enabled states and also refreshes
    // the footer, so callers of rebuildOptions need not.
    refreshOptimizeState();
}

void ModelExportSection::refreshOptimizeState()
{
    // The light refresh, used while typing: it changes existing widgets and creates none. Each
    // pointer is tested because the optimise card may be closed or switched off.
    const std::optional<QString> problem = Rules::triangleTargetProblem(m_targetText, m_sheet.job());
    const bool current = isUpToDate();
    if (m_problem) {
        m_problem->setText(problem.value_or(QString()));
        m_problem->setVisible(problem.has_value());
    }
    if (m_previewButton) {
        m_previewButton->setText(current ? QStringLiteral("Preview is up to date") : QStringLiteral("Preview optimized"));
        // The preview is blocked while a run is under way, when the copy already fits the
        // settings, and when the target cannot be used. An empty target is no problem, so it
        // leaves the button usable.
        m_previewButton->setEnabled(!m_optimizing && !current && !problem);
    }
    // The block holds the figures of the last run, so it is hidden as soon as the settings no
    // longer match that run.
    if (m_resultBlock)
        m_resultBlock->setVisible(current);
    refreshFooter();
}

void ModelExportSection::refreshFooter()
{
    const ExportFormat current = currentFormat();
    const std::optional<QString> reason = Rules::disabledReason(m_selected, m_sheet.job());
    // A bad target blocks the export only while optimising is on, since a plain export never reads
    // the field.
    const bool problem = m_optimize && Rules::triangleTargetProblem(m_targetText, m_sheet.job()).has_value();
    m_export->setText(Rules::exportTitle(m_optimize, current));
    // One button starts both kinds of export, so either kind of running work disables it. This is
    // also what keeps a second click from starting a second run.
    m_export->setEnabled(!reason && !m_optimizing && !m_exporting && !problem);
    m_export->setToolTip(reason.value_or(QString()));
    m_spinner->setVisible(m_optimizing || m_exporting);
}

void ModelExportSection::refreshPreviewCard()
{
    if (m_previewTitle)
        m_previewTitle->setText(Rules::previewTitle(m_pipeline->printPreviewTriangles()).toUpper());
    // The pipeline's count of left-out pieces is turned into text, and an empty text means there
    // is nothing to report, so note and tooltip disappear together.
    const QString dropped = exporting::looseSpecksText(m_pipeline->printPreviewDroppedPieces());
    m_droppedNote->setText(dropped);
    // The limit comes from the solidifier's own constant as a percentage, so the tooltip follows
    // if that constant changes.
    m_droppedNote->setToolTip(dropped.isEmpty() ? QString()
                                                : QStringLiteral("Floating bits smaller than %1 % of the model are not printed.")
                                                      .arg(mesh::MeshSolidify::kSpeckFraction * 100));
    m_droppedNote->setVisible(!dropped.isEmpty());
}

void ModelExportSection::refreshStatLine()
{
    std::optional<core::MeshStats> shownCopy;
    const std::optional<QString> shown = m_sheet.previewOverride();
    // The copy's figures are used only when the file on view is the copy itself. The test of shown
    // matters: a copy with neither USDZ nor OBJ gives none, and two empty optionals compare equal,
    // which would put the copy's figures under the original model.
    if (m_lastResult && shown && shown == optimizedFile(*m_lastResult))
        shownCopy = core::MeshStats{m_lastResult->afterTriangles, m_lastResult->afterTexture, m_lastResult->afterBytes};
    m_stat->setText(Rules::statLine(m_sheet.job(), shownCopy));
}

void ModelExportSection::invalidatePreview()
{
    // The result is cleared before the override, so refreshStatLine, which listens for the
    // override change, no longer finds a copy. Without a result the sheet is left alone, which
    // makes repeated calls harmless. A run already in progress is not stopped here.
    const bool hadResult = m_lastResult.has_value();
    m_lastResult.reset();
    m_lastSignature.clear();
    m_showingOriginal = false;
    if (hadResult)
        m_sheet.setPreviewOverride(std::nullopt);
}

void ModelExportSection::runOptimize(bool exportCopy)
{
    // A copy that fits the settings is exported as it is, so previewing first and exporting
    // afterwards costs one optimiser run, not two.
    if (exportCopy && isUpToDate()) {
        exportOptimized(*m_lastResult);
        return;
    }
    // The flag is set before the rebuild, so the new controls come up disabled and the footer
    // shows its spinner.
    m_optimizing = true;
    rebuildOptions();
    // The settings, the time and the whole job are copied here on the interface thread, because
    // the worker must not read the section or the sheet while the user can change them.
    const mesh::OptimizePreset preset = m_preset;
    const mesh::OptimizeStrength strength = m_strength;
    const std::optional<float> ratio = Rules::customKeepRatio(m_targetText, m_sheet.job());
    // The signature is taken at the start. If a setting changes during the run, the finished copy
    // no longer matches and isUpToDate reports false.
    const QString signature = Rules::settingsSignature(preset, strength, ratio);
    const QDateTime now = QDateTime::currentDateTime();
    const core::GenerationJob job = m_sheet.job();

    using Optimized = core::Result<mesh::SmartOptimizer::OptimizeResult>;
    // The watcher is a child of the section, so if the section goes first, the callback never runs
    // on a dead object. It is connected before the future is set, so that even a very quick run is
    // noticed.
    auto* watcher = new QFutureWatcher<Optimized>(this);
    connect(watcher, &QFutureWatcher<Optimized>::finished, this, [this, watcher, signature, exportCopy] {
        watcher->deleteLater();
        const Optimized outcome = watcher->result();
        m_optimizing = false;
        if (!outcome) {
            m_sheet.showError(outcome.error());
        } else {
            // The result is stored before the override is set, because refreshStatLine compares
            // the file on view with m_lastResult when the sheet reports the change.
            m_lastResult = outcome.value();
            m_lastSignature = signature;
            m_showingOriginal = false;
            const std::optional<QString> file = optimizedFile(*m_lastResult);
            m_sheet.setPreviewOverride(file);
        }
        // Runs after success and failure alike: it writes in the new figures and enables the
        // controls again. m_optimizing has to be cleared before it.
        rebuildOptions();
        emit optimizeFinished();
        // Exporting waits until the copy is stored and on view; a failed run ends with its error
        // message.
        if (outcome && exportCopy)
            exportOptimized(*m_lastResult);
    });
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [job, preset, strength, ratio, now] {
        mesh::SmartOptimizer::Options options;
        options.preset = preset;
        options.strength = strength;
        options.customKeepRatio = ratio;
        options.createdAt = now;
        // Previews and exports alike are made in the preview folder: the preset's own folder
        // holds the copy the generation made, which the viewer and the image and video
        // exports show, and an export must leave it as it is.
        return exporting::VersionOptimizer::preview(job, options);
    }));
}

void ModelExportSection::exportOptimized(const mesh::SmartOptimizer::OptimizeResult& result)
{
    // A conversion that is still running blocks a second one, whichever way the call came.
    if (m_exporting)
        return;
    const ExportFormat format = currentFormat();
    // The copy's own file in that format when the optimiser wrote one, else one to convert.
    std::optional<QString> copy = format == ExportFormat::glb ? result.glbPath : std::nullopt;
    for (const std::optional<QString>& written : {result.usdzPath, result.glbPath, result.objPath})
        copy = copy ? copy : written;
    // The optimiser reported success but named no file, so there is nothing to convert.
    if (!copy) {
        m_sheet.showError(core::ErrorCatalog::exportFailed(QStringLiteral("The optimized copy could not be written.")));
        return;
    }
    const core::GenerationJob& job = m_sheet.job();
    // The timestamp sets apart copies of the same job exported at different times, and the
    // extension follows the chosen format.
    const QString name = QStringLiteral("%1 optimized %2.%3")
                             .arg(exporting::ExportDestinations::safeFileName(job.name),
                                  exporting::ExportDestinations::timestampSuffix(), exporting::fileExtension(format));
    const std::optional<QString> target = m_sheet.exporter().destinationURL(name);
    if (!target)
        return; // the save panel was cancelled
    // The flag is set only after the destination is known, so a cancelled panel leaves the footer
    // as it was.
    m_exporting = true;
    refreshFooter();
    const int resolution = core::printResolution(m_sheet.model().settings().printQuality());
    using Written = core::Result<exporting::PrintReport>;
    auto* watcher = new QFutureWatcher<Written>(this);
    // The exporter is held weakly because the conversion can take a while; the callback records
    // the export only if it still exists.
    QPointer<exporting::ExportManager> exporter(&m_sheet.exporter());
    connect(watcher, &QFutureWatcher<Written>::finished, this, [this, watcher, exporter, target = *target] {
        watcher->deleteLater();
        const Written written = watcher->result();
        m_exporting = false;
        refreshFooter();
        // The end is signalled on failure too, with no path, so a listener is not left waiting.
        if (!written) {
            m_sheet.showError(written.error());
            emit exportFinished(std::nullopt);
            return;
        }
        if (exporter)
            exporter->noteExport(target, false, {}, exporting::looseSpecksText(written->droppedPieces));
        emit exportFinished(target);
    });
    // The worker gets its own values. The loose pieces are worked out here, before the work
    // starts, so the reference to the job never crosses to the other thread.
    watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [source = *copy, format, target = *target, resolution,
                                                                loosePieces = exporting::loosePiecesOf(job)] {
        return exporting::ModelExport::convertFile(source, format, target, resolution, loosePieces);
    }));
}

// Exports the job's own model, without optimising. Here the exporter runs the work and calls back,
// unlike exportOptimized, which starts the worker itself.
void ModelExportSection::runExport()
{
    if (m_exporting)
        return;
    const ExportFormat format = currentFormat();
    const int resolution = core::printResolution(m_sheet.model().settings().printQuality());
    m_exporting = true;
    refreshFooter();
    // The callback may arrive after the section or the sheet has closed, so both are held weakly
    // and tested separately.
    QPointer<ModelExportSection> self(this);
    QPointer<ExportSheet> sheet(&m_sheet);
    m_sheet.exporter().exportModel(m_sheet.job(), format, resolution, m_geometryOnly,
                                   [self, sheet](core::Result<std::optional<QString>> outcome) {
                                       // The error is shown before the section is tested: if the
                                       // user has moved on to another section, the sheet can still
                                       // report the failure.
                                       if (!outcome && sheet)
                                           sheet->showError(outcome.error());
                                       if (!self)
                                           return;
                                       self->m_exporting = false;
                                       self->refreshFooter();
                                       // A successful outcome can itself hold no path, and an
                                       // error is passed on as none too, so a listener sees a path
                                       // only when there is one to report.
                                       emit self->exportFinished(outcome ? outcome.value() : std::nullopt);
                                   });
}

} // namespace sculptory::ui

#include "moc_ModelExportSection.cpp"
