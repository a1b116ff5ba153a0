/*
 * Draws one engine as a row in the engine settings: name and status on the left, size next to
 * them, a control on the right. The row stores no status of its own. Each call to status() reads
 * the model afresh and lets EngineRowStatus::make turn the readings into text, tone, progress and
 * one action. refresh() and fillAction() rebuild the labels and the control from that result, and
 * run again when the watch or the theme changes. Getting, removing, opening and changing the
 * territory are left to the callbacks, while stopping and pack installs go straight to the model.
 */
#include "ui/settings/engines/EngineListRow.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "engines/EngineInstaller.h"
#include "generation/GenerationCoordinator.h"
#include "storage/ModelDownloadManager.h"
#include "ui/settings/SettingsSearch.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/settings/engines/EngineTexts.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/RoundGlyphButton.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

using Action = EngineRowStatus::Action;

// Builds the parts that last as long as the row: the info column, the size label and the action
// box. What changes with the status is added by refresh() and fillAction(). The watch is held by
// reference, so it must outlive the row; the search query may be null, and then the row neither
// tints nor listens for query changes.
EngineListRow::EngineListRow(app::AppModel& model, storage::ModelManifest manifest, EngineWatch& watch,
                             SearchQuery* search, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_manifest(std::move(manifest))
    , m_watch(watch)
    , m_search(search)
    , m_callbacks(std::move(callbacks))
{
    // Reads m_manifest, not the parameter, which was moved from in the initialiser list.
    setObjectName(QStringLiteral("engineRow-") + m_manifest.id);
    setAccessibleName(shortName(m_manifest.name));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(14);
    m_info = new QWidget(this);
    m_info->setCursor(Qt::PointingHandCursor);
    m_infoLayout = new QVBoxLayout(m_info);
    m_infoLayout->setContentsMargins(0, 0, 0, 0);
    m_infoLayout->setSpacing(3);
    // The stretch of 1 gives spare width to the info column, so the size and the action stay at
    // the right edge.
    layout->addWidget(m_info, 1);
    m_size = new ThemedLabel(QString(), pixelFont(11.5), ThemeColor::inkSecondary, this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setFont(pixelFont(11.5, QFont::Normal, true));
    m_size->setMinimumWidth(92); // wider when the text needs it: "0.0 / 11.0 GB" is never cut
    m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_size);
    m_actionBox = new QWidget(this);
    m_actionBox->setMinimumWidth(80);
    m_actionLayout = new QHBoxLayout(m_actionBox);
    m_actionLayout->setContentsMargins(0, 0, 0, 0);
    m_actionLayout->setSpacing(8);
    m_actionLayout->addStretch(1);
    layout->addWidget(m_actionBox);

    connect(&watch, &EngineWatch::changed, this, &EngineListRow::refresh);
    // A new query needs only a repaint, as paintEvent() works out the tint each time and the name
    // label holds the query itself. qOverload<>() picks the update() that takes no arguments.
    if (m_search)
        connect(m_search, &SearchQuery::changed, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, &EngineListRow::refresh);
    // Comes last because refresh() fills the layouts and the size label created above.
    refresh();
}

// An empty optional takes the pill away. An unchanged tag returns early, which spares a rebuild of
// the whole row.
void EngineListRow::setTag(const std::optional<QString>& tag)
{
    if (tag == m_tag)
        return;
    m_tag = tag;
    refresh();
}

// Collects what the decision needs and leaves the decision to EngineRowStatus::make. Units are
// mixed here: installedBytes is in bytes, while the size and memory values are in GB.
EngineRowStatus EngineListRow::status() const
{
    EngineRowStatus::Inputs in;
    in.availability = availability(m_model, m_manifest);
    in.tagline = m_manifest.tagline();
    in.isGeometryOnly = isGeometryOnly(m_manifest.engineKind);
    in.isBuiltIn = m_manifest.engineKind == core::EngineKind::objectCapture;
    in.approxSizeGB = m_manifest.approxSizeGB;
    in.installedBytes = installedBytes(m_model, m_manifest);
    in.neededGB = storage::ModelDownloadManager::neededRuntimeGB(m_manifest);
    in.minMemoryGB = m_manifest.minUnifiedMemoryGB;
    in.physicalGB = storage::ModelDownloadManager::physicalMemoryGB();
    // The fraction is set only while the pack is installing, so its absence tells make() that no
    // pack install is running. An engine kind may have no installer, hence the null test.
    if (const auto* installer = m_model.engineInstaller(m_manifest.engineKind); installer && installer->state().isInstalling())
        in.runtimeInstallFraction = installer->state().progress();
    return EngineRowStatus::make(in);
}

// Matches the short name and the tagline. The full name, shown only as a tooltip, is not searched.
bool EngineListRow::isTinted() const
{
    return m_search && SettingsSearch::anyContains({shortName(m_manifest.name), m_manifest.tagline()}, m_search->text());
}

// Rebuilds the row from a single status reading, so the text, size, action and dimming agree with
// each other. The labels are made anew each time and held only in local variables, so no member
// points at one that has been cleared.
void EngineListRow::refresh()
{
    const EngineRowStatus now = status();
    clearLayout(m_infoLayout);
    // Name line.
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(7);
    auto* name = new SearchText(shortName(m_manifest.name), m_search, ThemeColor::ink, 13, QFont::DemiBold, m_info);
    name->setObjectName(QStringLiteral("name"));
    name->setToolTip(m_manifest.name);
    nameLine->addWidget(name);
    if (m_tag) {
        auto* tag = new DetailPill(*m_tag, ThemeColor::accent, m_info);
        tag->setObjectName(QStringLiteral("tag"));
        nameLine->addWidget(tag);
    }
    nameLine->addStretch(1);
    m_infoLayout->addLayout(nameLine);
    // Status line.
    const ThemeColor tone = now.tone == EngineRowStatus::Tone::danger    ? ThemeColor::danger
                            : now.tone == EngineRowStatus::Tone::warning ? ThemeColor::warning
                                                                         : ThemeColor::inkSecondary;
    auto* subtitle = new ThemedLabel(now.subtitle, pixelFont(11.5), tone, m_info);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    m_infoLayout->addWidget(subtitle);
    // The bar exists only while the status carries a progress value; a later refresh without one
    // leaves it out.
    if (now.progress) {
        QProgressBar* bar = makeProgressBar(*now.progress, m_info);
        bar->setObjectName(QStringLiteral("progress"));
        bar->setMaximumWidth(240);
        m_infoLayout->addWidget(bar);
    }
    const QList<storage::ModelManifest> dependencies = requiredDependencies(m_model, m_manifest);
    // While the row asks for a change of territory answer, the licence line is left out.
    if (now.action != Action::changeTerritory) {
        if (const auto restriction = licenceRestrictionLine(m_manifest, dependencies)) {
            auto* line = new QHBoxLayout;
            line->setSpacing(4);
            auto* restrictionLabel =
                new SymbolLabel(QStringLiteral("exclamationmark.shield"), *restriction, ThemeColor::warning, 11, m_info);
            // As wide as its one line when the row has room, wrapping only when it has not: a
            // wrapping label left to its own size hint wraps at a fraction of the row.
            QLabel* text = restrictionLabel->textLabel();
            restrictionLabel->setMaximumWidth(restrictionLabel->sizeHint().width() - text->sizeHint().width()
                                              + text->fontMetrics().horizontalAdvance(text->text()) + 2);
            // The factor of 100 against 1 for the closing stretch lets the label grow to its
            // maximum width first; the stretch takes what is left, which keeps the dot and the
            // link right beside the text.
            line->addWidget(restrictionLabel, 100);
            // The dot stands with the link, not at the end of a text that may wrap: it can
            // never be left alone on a line of its own.
            auto* dot = new ThemedLabel(QStringLiteral("\u00B7"), pixelFont(11), ThemeColor::warning, m_info);
            dot->setObjectName(QStringLiteral("termsDot"));
            line->addWidget(dot);
            auto* read = new LinkText(QStringLiteral("Read terms"), 11, ThemeColor::accent, m_info);
            read->setObjectName(QStringLiteral("readTerms"));
            connect(read, &QAbstractButton::clicked, this, &EngineListRow::showTerms);
            line->addWidget(read);
            line->addStretch(1);
            m_infoLayout->addLayout(line);
        }
    }
    const auto* installer = m_model.engineInstaller(m_manifest.engineKind);
    // The update line is held back while the pack is installing, since the status already reports
    // that work.
    if (!installer || !installer->state().isInstalling()) {
        const auto update = m_model.packUpdate(m_manifest.engineKind);
        if (update.kind == sculptory::engines::EnginePackUpdate::Kind::updateAvailable) {
            auto* line = new ThemedLabel(QStringLiteral("Engine update ") + update.to + QStringLiteral(" is ready.")
                                             + EngineTexts::updateAdds(update.adds),
                                         pixelFont(10.5), ThemeColor::inkTertiary, m_info);
            line->setObjectName(QStringLiteral("updateLine"));
            line->setWordWrap(true);
            m_infoLayout->addWidget(line);
        }
    }
    // Qt creates children of an already visible parent hidden, which is the case whenever a
    // refresh runs with the row on screen.
    showAll(m_infoLayout);
    m_size->setText(now.size);
    fillAction(now);
    // The installed effect itself records whether the row is dimmed, so it is created or removed
    // only when that changes. The row owns it, and setting null deletes it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (now.dimmed && !effect) {
        effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.55);
        setGraphicsEffect(effect);
    } else if (!now.dimmed && effect) {
        setGraphicsEffect(nullptr);
    }
    update();
}

// Fills the action box for the given status. Clearing the layout also drops its stretch, so the
// stretch goes back in first to keep the control at the right.
void EngineListRow::fillAction(const EngineRowStatus& now)
{
    clearLayout(m_actionLayout);
    m_actionLayout->addStretch(1);
    QWidget* control = nullptr;
    switch (now.action) {
    case Action::remove: {
        // Added before the shared addWidget() below, so the update capsule stands to the left of
        // the more button.
        m_actionLayout->addWidget(new EngineUpdateCapsule(m_model, m_manifest.engineKind, m_watch, m_actionBox));
        auto* more = new RoundGlyphButton(RoundGlyphButton::Kind::more, m_actionBox);
        more->setObjectName(QStringLiteral("more"));
        connect(more, &QAbstractButton::clicked, this, [this, more] {
            // The menu's parent is the row, not the button, because a refresh replaces the button
            // while the menu may be open. popup() returns at once, so the menu has to delete
            // itself on closing.
            QMenu* menu = buildMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        control = more;
        break;
    }
    case Action::get:
    case Action::retry: {
        auto* button = makeCapsuleButton(now.action == Action::get ? QStringLiteral("Get") : QStringLiteral("Try again"),
                                         QString(), m_actionBox);
        // The callback is tested at the click, so a row given none simply does nothing.
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_callbacks.get)
                m_callbacks.get();
        });
        control = button;
        break;
    }
    case Action::installRuntime: {
        auto* button = makeCapsuleButton(QStringLiteral("Get"), QString(), m_actionBox);
        button->setToolTip(QStringLiteral("Installs the engine that runs ") + shortName(m_manifest.name)
                           + QStringLiteral(". Its files are already here."));
        // The files are present and only the pack is missing, so this goes to installPack()
        // instead of directly to the get callback.
        connect(button, &QAbstractButton::clicked, this, &EngineListRow::installPack);
        control = button;
        break;
    }
    case Action::stop: {
        auto* button = makeQuietButton(QStringLiteral("Stop"), m_actionBox);
        connect(button, &QAbstractButton::clicked, this, &EngineListRow::stop);
        control = button;
        break;
    }
    case Action::ready:
        control
            = new ThemedLabel(QStringLiteral("Ready"), pixelFont(12, QFont::Medium), ThemeColor::success, m_actionBox);
        break;
    case Action::changeTerritory: {
        auto* button = new LinkText(QStringLiteral("Change answer\u2026"), 12, ThemeColor::accent, m_actionBox);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_callbacks.changeTerritory)
                m_callbacks.changeTerritory();
        });
        control = button;
        break;
    }
    case Action::none: break;
    }
    if (control) {
        // The more button keeps the name it was given above; the other controls are all called
        // "action".
        control->setObjectName(control->objectName().isEmpty() ? QStringLiteral("action") : control->objectName());
        m_actionLayout->addWidget(control);
    }
    showAll(m_actionLayout);
}

// Builds a fresh menu from the status at this moment; both callers set it to delete itself on
// close. The entries do not follow later changes while it is open.
QMenu* EngineListRow::buildMenu(QWidget* parent)
{
    const EngineRowStatus now = status();
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Details\u2026"), this, [this] {
        if (m_callbacks.open)
            m_callbacks.open();
    });
    const auto folder = m_model.modelDownloads().installFolder(m_manifest);
    // Offered only when the manifest names a folder of its own and that folder exists on disk. The
    // lambda keeps its own copy of the path.
    if (folder && !m_manifest.installFolderName.isEmpty() && QFileInfo::exists(*folder))
        menu->addAction(QStringLiteral("Show in Folder"), this, [folder] { revealInFileManager(*folder); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Licence Summary\u2026"), this, &EngineListRow::showTerms);
    if (hasLicencePage(m_manifest))
        menu->addAction(QStringLiteral("Open Licence Page"), this, [this] { openLicencePage(m_manifest); });
    menu->addAction(QStringLiteral("Copy Name"), this, [this] {
        QApplication::clipboard()->setText(shortName(m_manifest.name));
    });
    const core::AppSettings& settings = m_model.settings();
    // Only an installed generator can become the default. With automatic choice on, the entry
    // appears even if this engine's ID is the stored one, since picking it also ends the automatic
    // choice; with it off, the entry is hidden for the engine already selected.
    if (m_manifest.role == storage::ModelRole::generator && now.action == Action::remove
        && (settings.autoEngine() || settings.selectedGeneratorID() != m_manifest.id)) {
        menu->addAction(QStringLiteral("Make Default for New Projects"), this, [this] {
            // Both settings change together: storing the ID alone would leave automatic choice
            // switched on.
            m_model.settings().setAutoEngine(false);
            m_model.settings().setSelectedGeneratorID(m_manifest.id);
        });
    }
    switch (now.action) {
    case Action::get:
    case Action::retry:
    case Action::installRuntime:
        menu->addSeparator();
        menu->addAction(now.action == Action::retry ? QStringLiteral("Try Again") : QStringLiteral("Get"), this,
                        &EngineListRow::runMenuGet);
        break;
    case Action::remove: {
        menu->addSeparator();
        QAction* remove = menu->addAction(QStringLiteral("Remove\u2026"), this, [this] {
            if (m_callbacks.remove)
                m_callbacks.remove();
        });
        // Removal is disabled while a generation is running, as judged when the menu is built.
        remove->setEnabled(!m_model.coordinator().phase().isGenerating());
        break;
    }
    case Action::stop:
        menu->addSeparator();
        menu->addAction(QStringLiteral("Stop Download"), this, &EngineListRow::stop);
        break;
    default: break;
    }
    return menu;
}

// Reads the status again instead of using the one the menu was built with, because a download may
// have finished while the menu stood open.
void EngineListRow::runMenuGet()
{
    if (status().action == Action::installRuntime)
        installPack();
    else if (m_callbacks.get)
        m_callbacks.get();
}

void EngineListRow::installPack()
{
    // A pack to be built here from sources not shown yet goes through Get, which shows them.
    if (m_model.packSourcesToConfirm(m_manifest.engineKind) && m_callbacks.get)
        m_callbacks.get();
    else
        m_model.installEnginePack(m_manifest.engineKind);
}

// Stops whatever is running for this engine: its own download, those of its required dependencies,
// and the pack. With two dependencies of which one is downloading, three rows are checked and one
// is cancelled.
void EngineListRow::stop()
{
    QList<storage::ModelManifest> rows{m_manifest};
    rows += requiredDependencies(m_model, m_manifest);
    for (const storage::ModelManifest& row : rows) {
        if (m_model.modelDownloads().state(row).isDownloading())
            m_model.modelDownloads().cancel(row);
    }
    // The pack is tracked by its installer, not by the download manager, so it needs its own check
    // and cancel.
    if (const auto* installer = m_model.engineInstaller(m_manifest.engineKind); installer && installer->state().isInstalling())
        cancelPackDownload(m_model, m_manifest.engineKind);
}

// Anchored to the info column, which lasts as long as the row, and not to the link that was
// clicked, which the next refresh replaces.
void EngineListRow::showTerms()
{
    EngineTermsPopover::showBelow(m_model, m_manifest, m_info);
}

// A search match wins over hovering, so the tint stays steady under the pointer. The fill lies
// beneath the labels, as Qt paints a parent before its children.
void EngineListRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isTinted())
        painter.fillRect(rect(), SettingsSearch::rowTint().resolve(Theme::instance().isDark()));
    else if (m_hovering)
        painter.fillRect(rect(), themeColor(ThemeColor::ink, 0.04));
}

void EngineListRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Accepting a left press keeps it from passing on to the parent widget; presses of other buttons
// are ignored and travel up.
void EngineListRow::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

// Where the button is released decides: over the info column the details open, over the size or
// the action box nothing happens, and dragging off the column before letting go cancels the click.
// Both the geometry and the position are in the row's coordinates.
void EngineListRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_info->geometry().contains(event->position().toPoint())
        && m_callbacks.open)
        m_callbacks.open();
}

// The flag is read only in paintEvent(), so it needs a repaint to show.
void EngineListRow::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void EngineListRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

} // namespace sculptory::ui::settings

#include "moc_EngineListRow.cpp"
