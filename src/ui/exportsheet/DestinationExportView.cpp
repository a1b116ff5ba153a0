/*
 * Lays out the export page for the stored destination and turns the choices made on it into one
 * export run. Changing a choice stores it and calls `refresh`, which builds the option cards and
 * the footer again from `choice()`, so these widgets are a view of the fields and settings. A new
 * destination or version first goes through `syncFormat`, because the formats on offer depend on
 * both. With the Custom destination `m_section` takes the place of `m_pane`, and the pane, options
 * host and footer pointers are null. A run starts in `exportNow`; one that goes through the event
 * loop ends in `finishRun`.
 */
#include "ui/exportsheet/DestinationExportView.h"

#include "core/AppSettings.h"
#include "core/ExportDestination.h"
#include "core/UserDefaults.h"
#include "export/ExportDestinations.h"
#include "export/ExportManager.h"
#include "storage/ModelManifest.h"
#include "ui/exportsheet/DestinationExportRun.h"
#include "ui/exportsheet/DestinationGrid.h"
#include "ui/exportsheet/ExportPane.h"
#include "ui/exportsheet/ExportSheet.h"
#include "ui/exportsheet/LicencePopover.h"
#include "ui/exportsheet/LivePreview.h"
#include "ui/exportsheet/ModelExportSection.h"
#include "ui/exportsheet/PrintQualitySlider.h"
#include "ui/inspector/InspectorControls.h"
#include "ui/inspector/ModelStagePlan.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/SwitchRow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sculptory::ui {

using exporting::ExportFormat;

namespace {

QLabel* noteLabel(const QString& text, qreal size, QWidget* parent)
{
    QLabel* label = themedLabel(text, size, ThemeColor::inkTertiary, QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

// The stretch pushes the menu to the right edge. Adding the menu to the layout also makes `row`
// its parent, whatever parent it was created with.
QWidget* menuRow(const QString& title, QToolButton* menu, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(themedLabel(title, 11.5, ThemeColor::inkSecondary, QFont::Normal, row));
    layout->addStretch(1);
    layout->addWidget(menu);
    return row;
}

} // namespace

// The version starts as the one the sheet is previewing, if there is one. The sheet is kept by
// reference and used again in the destructor, so it has to outlive this view.
DestinationExportView::DestinationExportView(ExportSheet& sheet, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_versionPath(sheet.previewOverride())
{
    setObjectName(QStringLiteral("destinationExportView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_grid = new DestinationGrid(this);
    connect(m_grid, &DestinationGrid::picked, this, &DestinationExportView::pickDestination);

    core::AppSettings& settings = m_sheet.model().settings();
    // The slider and caption are updated in place, since a full refresh would replace the very
    // slider whose pick led here. Both are guarded pointers, which become null once their card is
    // deleted, so other formats and the Custom layout need no special case.
    connect(&settings, &core::AppSettings::printQualityRawChanged, this, [this] {
        const core::PrintQuality quality = m_sheet.model().settings().printQuality();
        if (m_slider)
            m_slider->setQuality(quality);
        if (m_printCaption)
            m_printCaption->setText(printDetailCaption(quality));
    });
    // The cards or the footer show these three settings, so a change made elsewhere has to rebuild
    // them. In the Custom layout the same slot only updates the grid.
    for (auto signal : {&core::AppSettings::includeSourceWith3DChanged, &core::AppSettings::askWhereToSaveExportsChanged,
                        &core::AppSettings::remindEngineLicenseOnExportChanged})
        connect(&settings, signal, this, &DestinationExportView::refresh);
    buildLayout();
}

// The pane is a child widget and dies with this view, so the preview has to be handed back before
// the base destructor deletes the children.
DestinationExportView::~DestinationExportView()
{
    // The live preview belongs to the sheet.
    if (m_pane)
        m_pane->releaseLivePreview(&m_sheet);
}

// Read from the defaults on every call instead of being cached in a field. A missing or unknown
// stored value comes back as the game engine destination.
ExportDestination DestinationExportView::destination() const
{
    return effectiveDestination(m_sheet.model().defaults().stringValue(QString::fromLatin1(kExportDestinationKey)));
}

// The value is stored first because `destination()`, and through it every step below, reads it
// back from the defaults. Only a move into or out of Custom needs another layout: going from
// printing to web keeps the pane, going from web to Custom replaces it.
void DestinationExportView::pickDestination(ExportDestination destination)
{
    m_sheet.model().defaults().setValue(QString::fromLatin1(kExportDestinationKey), toRaw(destination));
    if ((destination == ExportDestination::custom) != (m_layoutDestination == ExportDestination::custom)) {
        buildLayout();
        return;
    }
    syncFormat();
    refresh();
}

// Tears down whichever layout is present and builds the one for the current destination. The
// deletes are immediate, so each pointer is cleared at once; `refresh` and `finishRun` test these
// pointers to learn which layout is up.
void DestinationExportView::buildLayout()
{
    const ExportDestination current = destination();
    // The grid sits inside the old pane or section and would be deleted with it. Taking it out
    // first also keeps alive the card whose click may have led here.
    m_grid->setParent(this);
    if (m_pane) {
        // The preview goes back to the sheet before the pane is deleted, so it survives and can be
        // taken again for the next layout.
        m_pane->releaseLivePreview(&m_sheet);
        delete m_pane;
        m_pane = nullptr;
        m_optionsHost = nullptr;
        m_footer = nullptr;
    }
    if (m_section) {
        m_section->releaseLivePreview();
        delete m_section;
        m_section = nullptr;
    }
    m_layoutDestination = current;
    m_grid->refresh(current, m_sheet.job());
    // Qt hides a widget when its parent changes, so the grid has to be shown again explicitly.
    m_grid->show();

    // The section gets the grid and does the rest of the page itself. No footer, version list or
    // format is prepared on this path.
    if (current == ExportDestination::custom) {
        m_section = new ModelExportSection(m_sheet, m_grid, this);
        m_column->addWidget(m_section);
        return;
    }
    m_pane = new ExportPane(m_sheet.takeLivePreview(), false, this);
    m_pane->options()->addWidget(m_grid);
    // An empty placeholder that marks where the option cards belong; `rebuildOptions` looks up its
    // position and puts the real column there.
    m_optionsHost = new QWidget(m_pane);
    m_pane->options()->addWidget(m_optionsHost);
    m_footer = new ExportFooter([this] { m_sheet.close(); }, m_pane);
    connect(m_footer, &ExportFooter::triggered, this, &DestinationExportView::exportNow);
    m_pane->footer()->addWidget(m_footer);
    m_column->addWidget(m_pane);
    // The page comes into view: read the versions again and pick a format.
    loadVersions();
    // Has to follow `loadVersions`, because the chosen version is looked up in that list, and
    // precede `refresh`, which draws the chosen format.
    syncFormat();
    refresh();
}

// Called only while the pane layout is being built, so a version saved later shows up after the
// next layout, not after a plain refresh.
void DestinationExportView::loadVersions()
{
    m_versions = mesh::ModelVersions::list(m_sheet.job());
}

// Resolves the chosen path against the loaded list. A path that is no longer listed gives no
// version, which the rest of the page treats as the generated model.
std::optional<mesh::ModelVersion> DestinationExportView::version() const
{
    if (!m_versionPath)
        return std::nullopt;
    for (const mesh::ModelVersion& v : m_versions) {
        if (v.url == *m_versionPath)
            return v;
    }
    return std::nullopt;
}

DestinationChoice DestinationExportView::choice() const
{
    return {destination(), version(), m_sheet.job()};
}

// Keeps the format while it still fits and otherwise takes the first that does. With USDZ chosen,
// a switch to printing gives 3MF if the job can supply it, else STL, else no format, which
// disables the export button.
void DestinationExportView::syncFormat()
{
    m_format = choice().syncFormat(m_format);
}

// The format is taken as given, without a check against the offer; the format menu prevents a bad
// pick by disabling the entries that are not available.
void DestinationExportView::setFormat(std::optional<ExportFormat> format)
{
    m_format = format;
    refresh();
}

// No path means the generated model. The format is synced before the redraw because a saved
// version may lack a file in the current format.
void DestinationExportView::setVersionPath(const std::optional<QString>& path)
{
    m_versionPath = path;
    syncFormat();
    refresh();
}

void DestinationExportView::setGeometryOnly(bool on)
{
    m_geometryOnly = on;
    refresh();
}

// No ratio means full detail. The ratio is kept when the format changes to one that cannot be
// simplified; `exportRequest` leaves it out of the run in that case.
void DestinationExportView::setSimplifyRatio(std::optional<float> ratio)
{
    m_simplifyRatio = ratio;
    refresh();
}

void DestinationExportView::refresh()
{
    m_grid->refresh(destination(), m_sheet.job());
    if (!m_pane)
        return;
    rebuildOptions();
    refreshFooter();
}

// The menu is a child of the button, so it and its actions disappear with the card they belong to.
QToolButton* DestinationExportView::menuButton(const QString& objectName, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(label);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMenu(new QMenu(button));
    return button;
}

void DestinationExportView::rebuildOptions()
{
    QVBoxLayout* options = m_pane->options();
    // The position has to be read while the old host is still in the layout. Afterwards the lookup
    // would give -1 and the new column would land at the end.
    const int at = options->indexOf(m_optionsHost);
    // A menu of the old column may be what asked for the change: let it finish first.
    options->removeWidget(m_optionsHost);
    m_optionsHost->hide();
    m_optionsHost->deleteLater();
    m_optionsHost = new QWidget(m_pane);
    m_optionsHost->setObjectName(QStringLiteral("destinationOptions"));
    auto* column = new QVBoxLayout(m_optionsHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(firstCard(m_optionsHost));
    column->addWidget(secondCard(m_optionsHost));
    if (QWidget* reminder = licenceReminder(m_optionsHost))
        column->addWidget(reminder);
    options->insertWidget(at, m_optionsHost);
}

// Holds the version, format and third rows. All of them work from a single `choice()`, so the
// formats listed and the row below them agree on the same version and destination.
QWidget* DestinationExportView::firstCard(QWidget* parent)
{
    auto* card = new InspectorCard(parent);
    const DestinationChoice now = choice();
    const std::optional<mesh::ModelVersion> chosen = now.version;

    if (!m_versions.empty()) {
        QToolButton* menu = menuButton(QStringLiteral("versionMenu"), chosen ? chosen->title : QStringLiteral("Generated model"), card);
        menu->menu()->addAction(QStringLiteral("Generated model"), this, [this] { setVersionPath(std::nullopt); });
        menu->menu()->addSeparator();
        for (const mesh::ModelVersion& v : m_versions) {
            // Copied for the lambda, since `v` refers into `m_versions` and that list can be
            // replaced while the menu still exists.
            const QString path = v.url;
            menu->menu()->addAction(literalText(v.title + QStringLiteral(" · ") + v.detail()), this, [this, path] { setVersionPath(path); });
        }
        card->content()->addWidget(menuRow(QStringLiteral("Version"), menu, card));
    }

    // Offered formats that have no file for this job stay in the menu but are disabled, so the
    // user sees what the destination takes. With fewer than two on offer there is nothing to
    // choose and the whole menu is disabled.
    const std::vector<ExportFormat> offered = now.offeredFormats();
    QToolButton* formatMenu = menuButton(QStringLiteral("formatMenu"), m_format ? upperExtension(*m_format) : QStringLiteral("None"), card);
    for (const ExportFormat f : offered) {
        QAction* item = formatMenu->menu()->addAction(upperExtension(f), this, [this, f] { setFormat(f); });
        item->setEnabled(now.available(f));
    }
    formatMenu->setEnabled(offered.size() >= 2);
    card->content()->addWidget(menuRow(QStringLiteral("Format"), formatMenu, card));

    const ThirdRow third = thirdRow(now, m_format);
    switch (third.kind) {
    case ThirdRow::Kind::nothing:
        break;
    case ThirdRow::Kind::note: {
        QLabel* note = noteLabel(third.note, 10.5, card);
        note->setObjectName(QStringLiteral("optionsNote"));
        card->content()->addWidget(note);
        break;
    }
    case ThirdRow::Kind::texture: {
        QToolButton* texture = menuButton(QStringLiteral("textureMenu"),
                                          m_geometryOnly ? QStringLiteral("Geometry only") : QStringLiteral("Embedded"), card);
        texture->menu()->addAction(QStringLiteral("Embedded"), this, [this] { setGeometryOnly(false); });
        texture->menu()->addAction(QStringLiteral("Geometry only"), this, [this] { setGeometryOnly(true); });
        const core::GenerationJob& job = m_sheet.job();
        // Without a GLB or a display model the menu still shows the current setting but cannot be
        // changed.
        texture->setEnabled(job.glbPath || job.displayModelURL());
        card->content()->addWidget(menuRow(QStringLiteral("Texture"), texture, card));
        break;
    }
    case ThirdRow::Kind::printDetail: {
        auto* block = new QWidget(card);
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        stack->addWidget(themedLabel(QStringLiteral("Print detail"), 11.5, ThemeColor::inkSecondary, QFont::Normal, block));
        const core::PrintQuality quality = m_sheet.model().settings().printQuality();
        m_slider = new PrintQualitySlider(block);
        m_slider->setQuality(quality);
        // The pick only writes the setting. The change signal connected in the constructor then
        // brings the slider and caption into line, as it does for a change made elsewhere.
        connect(m_slider, &PrintQualitySlider::qualityPicked, this,
                [this](core::PrintQuality tier) { m_sheet.model().settings().setPrintQualityRaw(core::toRaw(tier)); });
        stack->addWidget(m_slider);
        m_printCaption = noteLabel(printDetailCaption(quality), 10, block);
        m_printCaption->setObjectName(QStringLiteral("printDetailCaption"));
        stack->addWidget(m_printCaption);
        card->content()->addWidget(block);
        break;
    }
    }
    return card;
}

// When simplifying is not possible the row stays visible: the menu is disabled and the subtitle
// gives the reason. The menu label still shows the remembered target, which applies again once a
// suitable format is picked.
QWidget* DestinationExportView::secondCard(QWidget* parent)
{
    auto* card = new InspectorCard(parent);
    const DestinationChoice now = choice();
    const std::int64_t triangles = jobTriangles(now.job);
    const bool gate = canSimplify(now, m_format);

    auto* simplify = new QWidget(card);
    auto* row = new QHBoxLayout(simplify);
    row->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(themedLabel(QStringLiteral("Simplify"), 12.5, ThemeColor::ink, QFont::Medium, simplify));
    QLabel* subtitleLabel = noteLabel(simplifySubtitle(now, m_format, m_simplifyRatio), 10.5, simplify);
    subtitleLabel->setObjectName(QStringLiteral("simplifySubtitle"));
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    QToolButton* menu = menuButton(QStringLiteral("simplifyMenu"), simplifyMenuLabel(triangles, m_simplifyRatio), simplify);
    menu->menu()->addAction(QStringLiteral("Full detail"), this, [this] { setSimplifyRatio(std::nullopt); });
    menu->menu()->addSeparator();
    for (const ModelStagePlan::SimplifyTarget& target : ModelStagePlan::simplifyTargets(triangles)) {
        // The target is remembered as a ratio and not as a triangle count, because the ratio is
        // what the label and the export run work with.
        const float ratio = target.keepRatio;
        menu->menu()->addAction(simplifyItemLabel(target.triangles, ratio), this, [this, ratio] { setSimplifyRatio(ratio); });
    }
    menu->setEnabled(gate);
    row->addWidget(menu, 0, Qt::AlignVCenter);
    card->content()->addWidget(simplify);

    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::color(ThemeColor::hairline).name(QColor::HexArgb)));
    card->content()->addWidget(divider);

    const bool hasPhoto = m_sheet.job().inputImagePath.has_value();
    auto* source = new SwitchRow(QStringLiteral("Include source photo"),
                                 hasPhoto ? QStringLiteral("Saved next to the model file")
                                          : QStringLiteral("No source photo for this model"),
                                 card);
    source->setObjectName(QStringLiteral("includeSourceSwitch"));
    // Shows the stored preference even for a model without a photo; only the switch is disabled,
    // so the preference is kept for other models.
    source->setChecked(m_sheet.model().settings().includeSourceWith3D());
    source->setSwitchEnabled(hasPhoto);
    connect(source, &SwitchRow::toggled, this,
            [this](bool on) { m_sheet.model().settings().setIncludeSourceWith3D(on); });
    card->content()->addWidget(source);
    return card;
}

// Returns null, and the column then gets no reminder, unless the setting is on, the model was
// generated here and its generator has a licence note. An unset `imported` counts as not imported.
QWidget* DestinationExportView::licenceReminder(QWidget* parent)
{
    const core::GenerationJob& job = m_sheet.job();
    if (!m_sheet.model().settings().remindEngineLicenseOnExport() || job.imported.value_or(false) || !job.generatorID)
        return nullptr;
    const std::optional<storage::ModelManifest> row = storage::ModelManifest::generator(*job.generatorID);
    if (!row || row->licenseNote.isEmpty())
        return nullptr;
    return new LicenceReminder(licenceSentence(row->name), row->licenseNote, row->licenseURL, parent);
}

void DestinationExportView::refreshFooter()
{
    ExportLocation location;
    location.askWhereToSave = m_sheet.model().settings().askWhereToSaveExports();
    const auto custom = core::ExportDestination::shared().customDirectory();
    // A custom folder that is empty or not usable is left out, so the summary names the default
    // folder instead.
    if (custom && !custom->isEmpty() && exporting::ExportDestinations::isUsable(*custom))
        location.customDirectory = *custom;
    ExportFooter::Content content;
    content.summary = footerSummary(choice(), m_format, location);
    content.title = footerTitle(m_format);
    content.symbol = QStringLiteral("square.and.arrow.up");
    content.working = m_exporting;
    content.disabled = !m_format || m_exporting;
    m_footer->setContent(content);
}

// Does nothing without a format or while a run is in progress. A saved version is copied within
// this call; a generated model goes through the event loop and reports back through `done`.
void DestinationExportView::exportNow()
{
    if (!m_format || m_exporting)
        return;
    const DestinationChoice now = choice();
    const ExportFormat format = *m_format;
    exporting::ExportManager& exporter = m_sheet.exporter();
    if (now.version) {
        const DestinationExportRun::Outcome outcome = DestinationExportRun::exportVersion(exporter, now.job, *now.version, format);
        // A failure shows its error and then reports no path. A cancelled save panel also reports
        // no path, but without an error.
        if (!outcome) {
            fail(outcome.error());
            emit exportFinished(std::nullopt);
            return;
        }
        emit exportFinished(outcome.value());
        return;
    }

    core::AppSettings& settings = m_sheet.model().settings();
    // The choices are fixed here, before control returns to the event loop, so changing a menu
    // during the run does not affect the file being written.
    const ExportRequest request = exportRequest(now, format, settings.printQuality(), m_geometryOnly, m_simplifyRatio,
                                                settings.includeSourceWith3D());
    // Set before the run is queued, so a second click in between is turned away by the check at
    // the top and the footer already shows the work.
    m_exporting = true;
    refreshFooter();
    // The run may finish after the page has been closed. The guarded pointer lets `done` notice
    // that and drop the result.
    QPointer<DestinationExportView> self(this);
    const auto done = [self, request](DestinationExportRun::Outcome outcome) {
        if (!self)
            return;
        if (!outcome) {
            self->fail(outcome.error());
            self->finishRun(std::nullopt, false);
            return;
        }
        self->finishRun(outcome.value(), request.copySource);
    };
    // The click returns first; the run starts on the next turn of the event loop.
    QTimer::singleShot(0, this, [this, request, done] {
        // Copied when the run starts, so the run keeps working on one job whatever the sheet shows
        // later.
        const core::GenerationJob job = m_sheet.job();
        // `exportRequest` sets a ratio only when the format and job allow simplifying, so its
        // presence alone picks the route.
        if (request.keepRatio) {
            DestinationExportRun::exportSimplified(m_sheet.exporter(), job, request.format, *request.keepRatio,
                                                   request.geometryOnly, request.printResolution, this, done);
        } else {
            m_sheet.exporter().exportModel(job, request.format, request.printResolution, request.geometryOnly, done);
        }
    });
}

// Takes no path after a cancel or failure, and then no photo is copied. The busy flag is cleared
// before the signal goes out, so a listener already sees the run as over and can start another.
void DestinationExportView::finishRun(const std::optional<QString>& path, bool copySource)
{
    if (path && copySource)
        DestinationExportRun::copySourcePhoto(m_sheet.job(), *path);
    m_exporting = false;
    // The user may have switched to Custom during the run, which deletes the footer.
    if (m_footer)
        refreshFooter();
    emit exportFinished(path);
}

void DestinationExportView::fail(const core::AppError& error)
{
    m_sheet.showError(error);
}

} // namespace sculptory::ui

#include "moc_DestinationExportView.cpp"
