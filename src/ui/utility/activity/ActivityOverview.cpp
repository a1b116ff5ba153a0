/*
 * Shows current and finished work as a list, in a window or a popover, built from the state of the
 * coordinator, exporter, downloads, installers and retopology activity. Their change signals and
 * the theme's lead to scheduleRebuild, which gathers a burst into one rebuildNow; that discards
 * the sections, has buildSections make new ones from the present state, and sets the height again.
 * Clicks go the other way: they call the model or the coordinator, whose signals then bring the
 * list up to date. The view keeps no copy of the jobs between rebuilds.
 */
#include "ui/utility/activity/ActivityOverview.h"

#include "ui/utility/activity/WindowSurface.h"

#include "app/AppModel.h"
#include "core/GenerationJob.h"
#include "engines/EngineInstaller.h"
#include "export/ExportManager.h"
#include "export/FileDialogExportChooser.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "mesh/RetopoActivity.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sculptory::ui {

using namespace activity;
using core::GenerationJob;

// One manager serves each model. The first call makes it as a direct child of the model, and later
// calls find it there, so every view of that model reports the same running export. The model owns
// it and deletes it.
exporting::ExportManager& sharedExportManager(app::AppModel& model)
{
    if (auto* existing = model.findChild<exporting::ExportManager*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* manager = new exporting::ExportManager(&model);
    manager->setChooser(std::make_shared<exporting::FileDialogExportChooser>());
    return *manager;
}

namespace {

// The colour goes into the style sheet as a fixed value, so the button does not follow the theme
// by itself. The rebuild after Theme::changed replaces it with a new one.
QToolButton* linkButton(const QString& objectName, const QString& text, QWidget* parent, ThemeColor color = ThemeColor::accent,
                        QFont::Weight weight = QFont::Normal)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(11);
    font.setWeight(weight);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; color: %1; }"
                                         "QToolButton:hover { text-decoration: underline; }")
                              .arg(Theme::color(color).name()));
    return button;
}

} // namespace

// Lays out a scroll area whose column first holds the footer and a stretch; rebuildNow puts the
// sections above them. In window mode the view gets a surface and a dismiss that closes its
// window. In popover mode dismiss is left unset here, which is why it is tested before each call.
ActivityOverview::ActivityOverview(app::AppModel& model, bool asPopover, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_exporter(sharedExportManager(model))
    , m_popover(asPopover)
{
    setObjectName(asPopover ? QStringLiteral("activityOverview") : QStringLiteral("activity"));
    setWindowTitle(QStringLiteral("Activity"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("activityScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedWidth(kContentWidth);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_contentLayout->addWidget(footer(content));
    m_contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    if (!asPopover) {
        m_surface = new WindowSurface(Theme::color(ThemeColor::panel), contentHeight(), this);
        dismiss = [this] { window()->close(); };
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts while the focus is in this view or one of its children, not elsewhere in a
    // window that hosts it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (dismiss)
            dismiss();
    });

    connectServices();
    // Needs the scroll area's content and the footer in place, since it inserts the sections
    // before the footer and then replaces the footer at index 1.
    rebuildNow();
}

// Ties everything the list reads to scheduleRebuild. A new section or row that shows further state
// needs its change signal connected here too, or it stays as it was until something else causes a
// rebuild.
void ActivityOverview::connectServices()
{
    generation::GenerationCoordinator& coordinator = m_model.coordinator();
    using C = generation::GenerationCoordinator;
    // The braced list compiles only while all these signals share one signature; a signal with
    // other arguments needs a connect of its own.
    for (auto signal : {&C::phaseChanged, &C::currentJobChanged, &C::runningViewURLsChanged, &C::currentStageChanged,
                        &C::percentChanged, &C::queueChanged, &C::sessionFinishedChanged, &C::queueNoteChanged,
                        &C::isPausedChanged, &C::queueHeldChanged, &C::batteryHoldChanged, &C::engineMoveHoldChanged})
        connect(&coordinator, signal, this, &ActivityOverview::scheduleRebuild);
    connect(&m_exporter, &exporting::ExportManager::isRenderingVideoChanged, this, &ActivityOverview::scheduleRebuild);
    connect(&m_exporter, &exporting::ExportManager::renderingVideoNameChanged, this, &ActivityOverview::scheduleRebuild);
    connect(&m_model.retopoActivity(), &mesh::RetopoActivity::stateChanged, this, &ActivityOverview::scheduleRebuild);
    connect(&m_model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, &ActivityOverview::scheduleRebuild);
    connect(&m_model.modelDownloads(), &storage::ModelDownloadManager::etaChanged, this, &ActivityOverview::scheduleRebuild);
    for (engines::EngineInstaller* installer : m_model.engineInstallers())
        connect(installer, &engines::EngineInstaller::stateChanged, this, &ActivityOverview::scheduleRebuild);
    connect(&m_model.history(), &generation::GenerationHistoryStore::thumbnailsVersionChanged, this,
            &ActivityOverview::scheduleRebuild);
    connect(&Theme::instance(), &Theme::changed, this, &ActivityOverview::scheduleRebuild);
}

// Several signals can arrive in one turn of the event loop, such as a new stage together with a
// new percentage. The first sets the flag and starts the timer, the others return at once, and a
// single rebuild then shows the final state.
void ActivityOverview::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuildNow in the meantime clears the flag, and the list is then already up to
        // date. With this view as the timer's context, nothing runs after its destruction.
        if (m_rebuildScheduled)
            rebuildNow();
    });
}

// Replaces the sections and the footer, then fits the height. The column keeps a fixed order:
// sections at 0, footer at 1, stretch at 2. On the first call there are no old sections yet.
void ActivityOverview::rebuildNow()
{
    m_rebuildScheduled = false;
    QWidget* content = m_scroll->widget();
    if (m_sections) {
        m_contentLayout->removeWidget(m_sections);
        m_sections->hide();
        // Deleted later rather than at once, because an event of one of the old rows may still be
        // in progress. Until then the row is hidden and out of the layout, so it takes no space.
        m_sections->deleteLater();
    }
    m_sections = buildSections();
    m_contentLayout->insertWidget(0, m_sections);
    m_sections->show(); // now, not on the layout's next turn: the old rows are gone already
    // The footer was rebuilt for the theme's colours too.
    if (QLayoutItem* old = m_contentLayout->itemAt(1); old && old->widget()) {
        // Inserting the new sections at 0 has moved the footer back to index 1, and the new footer
        // must go to the same place to stay above the stretch.
        QWidget* oldFooter = old->widget();
        m_contentLayout->removeWidget(oldFooter);
        oldFooter->hide();
        oldFooter->deleteLater();
        QWidget* newFooter = footer(content);
        m_contentLayout->insertWidget(1, newFooter);
        newFooter->show();
    }
    const int height = contentHeight();
    m_scroll->setFixedHeight(height);
    // In window mode the surface takes the new colour and height. Otherwise the hosting window is
    // resized, but not when this view is itself the top-level window.
    if (m_surface) {
        m_surface->setColor(Theme::color(ThemeColor::panel));
        m_surface->setContentHeight(height);
    } else if (window() != this) {
        window()->adjustSize(); // the popover follows the content's height
    }
    update();
}

// Collects the generators being set up, joining two sources: the download of the weights, found by
// manifest id, and the installer of the engine, found by engine kind. Two generators of one engine
// kind therefore both appear while that engine installs.
QList<InstallingItem> ActivityOverview::installingItems() const
{
    QList<InstallingItem> items;
    const storage::ModelDownloadManager& downloads = m_model.modelDownloads();
    for (const storage::ModelManifest& manifest : downloads.catalog()) {
        if (manifest.role != storage::ModelRole::generator)
            continue;
        InstallProgress progress;
        // A manifest with no entry in the states counts as not downloading.
        if (const auto state = downloads.states().constFind(manifest.id);
            state != downloads.states().constEnd() && state->isDownloading())
            progress.weights = state->percent();
        // The lookup may give no installer for an engine kind, so the pointer is tested before its
        // state is read.
        if (engines::EngineInstaller* installer = m_model.engineInstaller(manifest.engineKind);
            installer && installer->state().isInstalling())
            progress.engine = installer->state().progress();
        if (progress.weights || progress.engine)
            items.append({manifest, progress});
    }
    return items;
}

// Lists the downloads that installingItems does not cover, so no model gets a row in both
// sections. A generator fetching its weights stands under Installing, while a model of another
// role stands under Downloading.
QList<storage::ModelManifest> ActivityOverview::downloadingManifests() const
{
    QSet<QString> installing;
    for (const InstallingItem& item : installingItems())
        installing.insert(item.manifest.id);
    QList<storage::ModelManifest> manifests;
    const storage::ModelDownloadManager& downloads = m_model.modelDownloads();
    for (const storage::ModelManifest& manifest : downloads.catalog()) {
        if (installing.contains(manifest.id))
            continue;
        if (const auto state = downloads.states().constFind(manifest.id);
            state != downloads.states().constEnd() && state->isDownloading())
            manifests.append(manifest);
    }
    return manifests;
}

// Gathers the counts and flags from which the height is computed. It reads the services and not
// the built rows, so the constructor can call it before any section exists.
int ActivityOverview::contentHeight() const
{
    const generation::GenerationCoordinator& coordinator = m_model.coordinator();
    const storage::ModelDownloadManager& downloads = m_model.modelDownloads();
    HeightInputs in;
    in.popover = m_popover;
    in.queueNote = coordinator.queueNote().has_value();
    in.generating = coordinator.phase().isGenerating();
    in.renderingVideo = m_exporter.isRenderingVideo();
    // Counts every model being downloaded, including generators whose row stands under Installing.
    for (const storage::ModelManifest& manifest : downloads.catalog()) {
        if (const auto state = downloads.states().constFind(manifest.id);
            state != downloads.states().constEnd() && state->isDownloading())
            ++in.downloading;
    }
    in.queued = coordinator.queueLength();
    in.finished = int(coordinator.sessionFinished().size());
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // argument.
    return activity::contentHeight(in);
}

bool ActivityOverview::showsEmptyState() const
{
    const generation::GenerationCoordinator& coordinator = m_model.coordinator();
    return !coordinator.phase().isGenerating() && coordinator.queue().isEmpty() && installingItems().isEmpty()
        && downloadingManifests().isEmpty() && coordinator.sessionFinished().isEmpty();
}

// Makes the whole list as one new widget, with the sections in their fixed order from top to
// bottom and a heading just for those that have rows. It neither inserts the widget nor removes
// the old one; rebuildNow does both.
QWidget* ActivityOverview::buildSections()
{
    generation::GenerationCoordinator& coordinator = m_model.coordinator();
    auto* sections = new QWidget(m_scroll->widget());
    sections->setObjectName(QStringLiteral("sections"));
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // Handed to the row builders so that they reach the model, the thumbnails and the delete
    // question without knowing this class.
    RowContext context{&m_model, m_thumbs, [this](const GenerationJob& job) { askDelete(job); }};

    if (m_popover)
        column->addWidget(popoverHeader(sections));
    if (const auto& note = coordinator.queueNote()) {
        auto* box = new QWidget(sections);
        box->setObjectName(QStringLiteral("noteBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        QColor tint = Theme::color(ThemeColor::warning);
        tint.setAlphaF(0.08);
        // HexArgb keeps the alpha, which the plain colour name would drop: 0.08 becomes the
        // leading 14 in #14rrggbb, a faint tint instead of a solid fill.
        box->setStyleSheet(QStringLiteral("#noteBox { background: %1; }").arg(tint.name(QColor::HexArgb)));
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(noteRow(context, *note, box));
        column->addWidget(box);
    }
    // The job is tested as well as the phase because it is dereferenced for the row.
    if (coordinator.phase().isGenerating() && coordinator.currentJob()) {
        column->addWidget(sectionLabel(QStringLiteral("Running"), sections));
        column->addWidget(runningRow(context, *coordinator.currentJob(), sections));
    }
    if (m_exporter.isRenderingVideo()) {
        column->addWidget(sectionLabel(QStringLiteral("Exporting"), sections));
        column->addWidget(videoRow(m_exporter, sections));
    }
    if (m_model.retopoActivity().state()) {
        column->addWidget(sectionLabel(QStringLiteral("Retopologizing"), sections));
        column->addWidget(retopoRow(context, sections));
    }
    if (const QList<InstallingItem> items = installingItems(); !items.isEmpty()) {
        column->addWidget(sectionLabel(QStringLiteral("Installing"), sections));
        for (const InstallingItem& item : items)
            column->addWidget(installingRow(context, item, sections));
    }
    if (const QList<storage::ModelManifest> manifests = downloadingManifests(); !manifests.isEmpty()) {
        column->addWidget(sectionLabel(QStringLiteral("Downloading"), sections));
        for (const storage::ModelManifest& manifest : manifests)
            column->addWidget(downloadRow(context, manifest, sections));
    }
    if (!coordinator.queue().isEmpty()) {
        const QString title = upNextTitle(coordinator.queueHeld(), coordinator.batteryHold(), coordinator.engineMoveHold());
        // The hold button appears once: beside this heading in the window, and in the header of
        // the popover.
        column->addWidget(sectionLabel(title, sections, m_popover ? nullptr : queueHoldButton(sections)));
        for (const generation::QueuedRequest& request : coordinator.queue())
            column->addWidget(queuedRow(context, request, sections));
    }
    // Splits the session's finished jobs into those that need attention and the rest, each with
    // its own section. The Clear button sits on the second heading, so it is not offered when that
    // part is empty.
    const FinishedSlices slices = sliceFinished(coordinator.sessionFinished());
    if (!slices.attention.isEmpty()) {
        column->addWidget(sectionLabel(QStringLiteral("Needs attention"), sections));
        for (const GenerationJob& job : slices.attention)
            column->addWidget(finishedRow(context, job, sections));
    }
    if (!slices.finished.isEmpty()) {
        QToolButton* clear = linkButton(QStringLiteral("clearFinished"), QStringLiteral("Clear"), sections,
                                        ThemeColor::inkTertiary, QFont::DemiBold);
        clear->setToolTip(QStringLiteral("Remove all finished entries from this list. The jobs stay in the Library"));
        clear->setAccessibleName(QStringLiteral("Clear finished list"));
        connect(clear, &QAbstractButton::clicked, this, [this] {
            // Waits for the next turn of the event loop, so the button has finished handling its
            // click before the list that contains it changes.
            QTimer::singleShot(0, this, [this] { m_model.coordinator().clearFinished(); });
        });
        column->addWidget(sectionLabel(QStringLiteral("Finished"), sections, clear));
        for (const GenerationJob& job : slices.finished)
            column->addWidget(finishedRow(context, job, sections));
    }
    if (showsEmptyState())
        column->addWidget(emptyState(sections));
    return sections;
}

// Makes a heading with an optional widget at its right end. The trailing widget is moved under the
// header, so it is hidden and deleted together with it.
QWidget* ActivityOverview::sectionLabel(const QString& title, QWidget* parent, QWidget* trailing)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* label = new ThemedLabel(title, pixelFont(10.5, QFont::DemiBold), ThemeColor::inkTertiary, header);
    label->setObjectName(QStringLiteral("sectionLabel"));
    label->setContentsMargins(14, 10, 14, 4);
    row->addWidget(label);
    row->addStretch(1);
    if (trailing) {
        trailing->setParent(header);
        row->addWidget(trailing, 0, Qt::AlignBottom);
        row->addSpacing(16);
    }
    return header;
}

// Text and tool tip are chosen from the hold state at build time. After a click, queueHeldChanged
// leads to a rebuild, and the new button offers the opposite action.
QWidget* ActivityOverview::queueHoldButton(QWidget* parent)
{
    const generation::GenerationCoordinator& coordinator = m_model.coordinator();
    const bool held = coordinator.queueHeld();
    QToolButton* button = linkButton(QStringLiteral("queueHold"), held ? QStringLiteral("Resume Queue") : QStringLiteral("Pause Queue"),
                                     parent);
    button->setToolTip(held ? QStringLiteral("Start the next job when this one ends")
                            : QStringLiteral("Let the running job finish, then wait before starting the next"));
    // Pausing the queue only keeps the next job from starting; the running one goes on.
    connect(button, &QAbstractButton::clicked, this, [this] {
        // Deferred like clearing the finished list, so the toggle runs after the click has been
        // handled.
        QTimer::singleShot(0, this, [this] { m_model.coordinator().toggleQueueHold(); });
    });
    return button;
}

QWidget* ActivityOverview::popoverHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("popoverHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 2);
    row->setSpacing(10);
    row->addWidget(
        new ThemedLabel(QStringLiteral("Activity"), pixelFont(12.5, QFont::DemiBold), ThemeColor::ink, header));
    row->addStretch(1);
    // With an empty queue there is nothing to hold back, so the header leaves the button out, just
    // as the Up Next section is left out.
    if (!m_model.coordinator().queue().isEmpty())
        row->addWidget(queueHoldButton(header));
    auto* open = new QToolButton(header);
    open->setObjectName(QStringLiteral("openAsWindow"));
    open->setText(QStringLiteral("Open as Window"));
    open->setIcon(Icons::icon(QStringLiteral("macwindow.on.rectangle"), ThemeColor::inkSecondary));
    open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    open->setAutoRaise(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setIconSize(QSize(12, 12));
    QFont font = open->font();
    font.setPixelSize(11);
    open->setFont(font);
    open->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                            .arg(Theme::color(ThemeColor::inkSecondary).name()));
    open->setToolTip(QStringLiteral("Keep this list around as a floating window"));
    connect(open, &QAbstractButton::clicked, this, [this] {
        // Copied before dismiss, because dismissing may take this view down. The call after it
        // uses only the local copy, and either of the two may be unset.
        const auto show = viewSlots().showActivityWindow;
        if (dismiss)
            dismiss();
        if (show)
            show();
    });
    row->addWidget(open);
    return header;
}

QWidget* ActivityOverview::emptyState(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    auto* icon = new HoverIconButton(QStringLiteral("square.stack.3d.up.slash"), ThemeColor::inkTertiary, 22, 1.0, box);
    // The button serves as a plain picture here; letting mouse events pass keeps it from reacting
    // to hover or clicks.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(
        new ThemedLabel(QStringLiteral("Nothing generating"), pixelFont(13, QFont::DemiBold), ThemeColor::ink, box), 0,
        Qt::AlignHCenter);
    auto* text = new ThemedLabel(QStringLiteral("Jobs you start appear here, and you can keep working while they run."),
                                 pixelFont(11.5), ThemeColor::inkSecondary, box);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    return box;
}

// Called once by the constructor and again by each rebuild, since the link's colour is fixed when
// it is made. Show Logs only sets a flag on the model and leaves this view open.
QWidget* ActivityOverview::footer(QWidget* parent)
{
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 0, 16, 10);
    row->addWidget(new ThemedLabel(QStringLiteral("One job at a time keeps memory free"), pixelFont(10.5),
                                   ThemeColor::inkTertiary, footer));
    row->addStretch(1);
    QToolButton* logs = linkButton(QStringLiteral("showLogs"), QStringLiteral("Show Logs"), footer);
    connect(logs, &QAbstractButton::clicked, this, [this] { m_model.setShowLogConsole(true); });
    row->addWidget(logs);
    return footer;
}

// Asks before deleting and returns at once; the answer arrives through buttonClicked. The box
// deletes itself when closed, whichever button was chosen.
void ActivityOverview::askDelete(const GenerationJob& job)
{
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete \u201C%1\u201D?").arg(job.name));
    box->setText(QStringLiteral("Delete \u201C%1\u201D?").arg(job.name));
    // Shows just the last part of the path: for a folder /work/jobs/a12 the text names a12.
    box->setInformativeText(QStringLiteral("Removes the history entry and the job folder inside the workspace (%1).")
                                .arg(QFileInfo(job.jobFolderPath).fileName()));
    QPushButton* remove = box->addButton(QStringLiteral("Delete generation and files"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // The job is captured by value, because the row that asked may be rebuilt while the box is
    // open. Comparing with the remove button means that Cancel, or closing with Escape, deletes
    // nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, job](QAbstractButton* clicked) {
        // The deletion starts on the next turn of the event loop, so a possible error alert does
        // not open from within the box's own click handling.
        if (clicked == remove)
            QTimer::singleShot(0, this, [this, job] { deleteJob(job); });
    });
    box->open();
}

// Removes the history entry first and goes on only if that succeeded. On failure the error is
// shown and the coordinator keeps the job, so the list still matches the history.
void ActivityOverview::deleteJob(const GenerationJob& job)
{
    const core::Status removed = m_model.history().remove(job, m_model.workspace());
    if (!removed) {
        showAppError(window(), removed.error(), &m_model);
        return;
    }
    // The main window stops showing it too: its files are gone.
    if (m_model.coordinator().forgetDeletedJob(job.id))
        m_model.setActiveScreen(app::AppModel::MainScreen::library);
}

// Fills the whole widget with the panel colour read at each paint, so the update at the end of
// rebuildNow is enough after a theme change.
void ActivityOverview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panel));
}

} // namespace sculptory::ui

#include "moc_ActivityOverview.cpp"
