/*
 * Builds the Library screen out of child widgets and keeps them in step with the application model
 * and a `LibraryState`. The constructor lays out two pages and wires their signals; `refresh` then
 * works out from the current state which page and which sections show. Menus, cards and panels
 * don't alter widgets directly: they call the state or the model, whose change signals queue the
 * next refresh. File choosers and the file manager are reached through replaceable function
 * members, and dialogs open without blocking, so their results arrive in lambdas later. Dropped
 * files and pasted-in image data end up as local paths given to the state.
 */
#include "ui/library/LibraryView.h"

#include "app/AppModel.h"
#include "app/entry/OpenedUrlHandler.h"
#include "app/entry/OpenedUrls.h"
#include "core/AppSettings.h"
#include "core/WorkspaceConfig.h"
#include "generation/DraftStore.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/StorageMonitor.h"
#include "ui/library/CardPainting.h"
#include "ui/library/DraftsSection.h"
#include "ui/library/EmptyStates.h"
#include "ui/library/JobActionsMenu.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryGridView.h"
#include "ui/library/LibraryState.h"
#include "ui/library/OfflineBanner.h"
#include "ui/library/SearchHeader.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ImageLoader.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/MenuSection.h"

#include <QActionGroup>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace sculptory::ui::library {

using app::AppModel;

namespace {

// The dashed accent frame shown while files are dragged over the screen.
class DropOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The inset of 7 keeps the 2-wide pen, which straddles the path, clear of the widget's
        // edge: the stroke covers 6 to 8 pixels from each side.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(7, 7, -7, -7);
        QColor fill = Theme::color(ThemeColor::accent);
        fill.setAlphaF(0.05);
        QPen pen(Theme::color(ThemeColor::accent), 2);
        pen.setDashPattern({4, 3}); // 8 on, 6 off at a width of 2
        painter.setPen(pen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 10, 10);
    }
};

// The menu opens on a plain press, so the stylesheet takes away the arrow Qt would draw beside the
// text. Callers set text, icon and menu themselves.
QToolButton* toolbarButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

} // namespace

LibraryView::LibraryView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(new LibraryState(model, this))
    , m_images(new ImageLoader(this))
    , m_gridModel(new LibraryGridModel(*m_state, *m_images, this))
{
    setObjectName(QStringLiteral("libraryView"));
    setAcceptDrops(true);

    // Default for a replaceable hook. It blocks until the user has chosen and gives an empty list
    // on cancel.
    choosePhotos = [this] {
        QStringList extensions = app::OpenedUrls::photoExtensions();
        extensions += app::OpenedUrls::videoExtensions();
        return QFileDialog::getOpenFileNames(
            window(), QStringLiteral("Choose Photos or Video"), QString(),
            app::OpenedUrls::nameFilter(QStringLiteral("Photos and videos"), extensions));
    };
    // Unlike the photo chooser, this one returns at once; the dialog deletes itself on closing and
    // the choice is handled in the slot below.
    openModelFile = [this] {
        auto* dialog = new QFileDialog(window(), QStringLiteral("Open 3D File"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        QStringList extensions = app::OpenedUrls::modelExtensions();
        extensions += app::OpenedUrls::projectExtensions();
        dialog->setNameFilter(app::OpenedUrls::nameFilter(QStringLiteral("3D models and projects"), extensions));
        // A dialog drawn by Qt itself reports its choice through filesSelected only.
        connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
            // The && chain tries one importer at a time: models are tried when the project import
            // returns false, and `handle` gets the URLs when both return false.
            QList<QUrl> urls;
            for (const QString& file : files)
                urls << QUrl::fromLocalFile(file);
            // Projects first, else models; anything else is refused with a word.
            if (!m_state->opener().importProjects(urls) && !m_state->opener().importModels(urls))
                m_state->opener().handle(urls);
        });
        dialog->open();
    };
    chooseSaveFile = [this](const QString& title, const QString& suggestedName, const QString& filter) {
        return QFileDialog::getSaveFileName(window(), title, QDir::home().filePath(suggestedName), filter);
    };
    reveal = revealInFileManager;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The pane is requested before the settings window opens, so the request is in place when the
    // window comes up. The slot may be unset, in which case just the request is stored.
    m_banner = new OfflineBanner(
        [this] {
            m_model.setRequestedSettingsPane(AppModel::SettingsPane::storage);
            if (const auto& open = viewSlots().showSettingsWindow)
                open();
        },
        this);
    outer->addWidget(m_banner);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    // The lambdas look the hook up at the click rather than copying it now, so a function put into
    // `openModelFile` after construction is the one that runs.
    m_firstRun = new FirstRunLibraryView([this] { openModelFile(); }, [this] { newProject(); }, m_pages);
    m_pages->addWidget(m_firstRun);

    m_content = new QWidget(m_pages);
    m_content->setObjectName(QStringLiteral("libraryContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 12, 20, 0);
    column->setSpacing(18);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->addStretch(1);
    m_sortButton = toolbarButton(QStringLiteral("librarySortMenu"), m_content);
    m_filterButton = toolbarButton(QStringLiteral("libraryFilterMenu"), m_content);
    m_filterButton->setToolTip(QStringLiteral("Filter by date and by model"));
    // Both menus start empty and are filled on `aboutToShow`, so their entries and check marks
    // reflect the state at the moment of opening. The menu objects stay the same; their actions
    // are replaced.
    m_sortButton->setMenu(new QMenu(m_sortButton));
    m_filterButton->setMenu(new QMenu(m_filterButton));
    connect(m_sortButton->menu(), &QMenu::aboutToShow, this, &LibraryView::buildSortMenu);
    connect(m_filterButton->menu(), &QMenu::aboutToShow, this, &LibraryView::buildFilterMenu);
    toolbar->addWidget(m_sortButton);
    toolbar->addWidget(m_filterButton);
    column->addLayout(toolbar);

    m_header = new SearchHeader(*m_state, m_content);
    column->addWidget(m_header);

    // Both empty-state panels share this callback. The action travels as an int because the class
    // header doesn't include the enum's declaration; `runEmptyAction` casts it back.
    auto runEmpty = [this](EmptyStateContent::Action action) { runEmptyAction(int(action)); };
    const QString draftsFolder = model.drafts().draftsDir();
    // Two sections of one class serve different lists: this one, above the grid, shows the full
    // list of drafts, while `m_matching`, added below the grid, shows those a search or filter
    // matched.
    m_drafts = new DraftsSection(DraftsSection::Header::drafts, *m_images, draftsFolder, m_content);
    column->addWidget(m_drafts);
    m_draftsEmpty = new LibraryEmptyState(runEmpty, m_content);
    m_draftsEmpty->setObjectName(QStringLiteral("draftsEmptyState"));
    column->addWidget(m_draftsEmpty, 1);

    m_grid = new LibraryGridView(*m_gridModel, m_content);
    column->addWidget(m_grid, 1);
    m_emptyResults = new LibraryEmptyState(runEmpty, m_content);
    column->addWidget(m_emptyResults, 1);
    m_matching = new DraftsSection(DraftsSection::Header::matching, *m_images, draftsFolder, m_content);
    column->addWidget(m_matching);
    // What is left of the page's height when no grid or empty state takes it (the drafts scope)
    // goes below the sections, not between a section's caption and its cards.
    column->addStretch(0);
    column->addSpacing(2);
    m_pages->addWidget(m_content);

    for (DraftsSection* section : {m_drafts, m_matching}) {
        connect(section, &DraftsSection::openDraft, m_state, &LibraryState::openDraft);
        connect(section, &DraftsSection::deleteDraft, m_state, &LibraryState::deleteDraft);
    }

    m_grid->showJobMenu = [this](const core::GenerationJob& job, const QPoint& at) { showJobMenu(job, at); };
    m_grid->showQueuedMenu = [this](const QUuid& id, const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("queuedTileMenu"));
        menu->addAction(QStringLiteral("Remove from Queue"), this, [this, id] { m_state->removeQueued(id); });
        menu->popup(at);
    };
    // The export request is stored on the model first, so it is already set when `open` runs for
    // the job.
    m_grid->exportJob = [this](const core::GenerationJob& job) {
        m_model.setExportSheetRequest(AppModel::ExportKind::model);
        m_state->open(job);
    };

    // The overlay belongs to no layout, so `resizeEvent` and `setDropTargeted` give it its size.
    // It ignores the mouse so as not to get between the pointer and the widgets underneath.
    m_dropOverlay = new DropOverlay(this);
    m_dropOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropOverlay->hide();

    // Changes come in bursts (a filter change, the history and the drafts); one refresh a turn.
    // The state reports the history's changes too.
    auto schedule = [this] {
        // With three signals in one turn, the first sets the flag and posts the timer and the
        // other two return here. If a direct `refresh` runs before the timer fires, it clears the
        // flag and the timer does nothing.
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            if (m_refreshQueued) // else refreshed meanwhile
                refresh();
        });
    };
    connect(m_state, &LibraryState::changed, this, schedule);
    connect(m_state, &LibraryState::errorRaised, this, &LibraryView::showError);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this, schedule);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::configChanged, this, schedule);
    // The library read at start is shown at once: it lands just before the window's first
    // frame, which would otherwise show the first-run page over a full library.
    connect(&model.history(), &generation::GenerationHistoryStore::loaded, this, &LibraryView::refresh);
    connect(&model.drafts(), &generation::DraftStore::loaded, this, &LibraryView::refresh);
    // The toolbar's icons and text colours are made from theme colours when they are set, so they
    // have to be rebuilt; `update` repaints the background.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        refreshToolbar();
        update();
    });
    // Has to come after all the widgets are created, since `refresh` uses nearly all of them
    // without null checks.
    refresh();
}

LibraryView::~LibraryView() = default;

// Recomputes the visibility and content of the whole screen from the current state, so it can be
// called at any time and repeatedly. It settles the banner first, then first-run page against
// content, then the drafts scope, and last the browse sections.
void LibraryView::refresh()
{
    // Cleared before the work, not after: a change signalled during the refresh can then queue
    // another one instead of being dropped.
    m_refreshQueued = false;
    const auto config = m_model.workspace().config();
    // Without a workspace configuration the screen doesn't count as offline, whatever the mount
    // state says.
    const bool offline = config && !m_model.workspace().isVolumeMounted();
    m_banner->setVisible(offline);
    if (offline)
        m_banner->setTexts(offlineTitle(config->volumeName()), offlineMessage(m_model.history().jobs().size()));

    // The banner has been settled by now, so it can also stand above the first-run page. The
    // sections of the content page keep their old state while that page is hidden.
    if (m_state->libraryIsEmpty()) {
        m_pages->setCurrentWidget(m_firstRun);
        return;
    }
    m_pages->setCurrentWidget(m_content);
    refreshToolbar();

    const LibraryFilter filter = m_state->filter();
    const bool narrowing = filter.isNarrowing();
    const bool draftsScope = m_model.libraryScope() == AppModel::LibraryScope::drafts;
    const auto& drafts = m_model.drafts().drafts();
    const QList<generation::DraftRecord> matching = m_state->matchingDrafts();

    // The next line asks `isVisibleTo` rather than `isVisible`, so the header is also filled
    // before the window is on screen. That works because the content page was made current above;
    // under a hidden page the answer would be false.
    m_header->setVisible(narrowing && !draftsScope);
    if (m_header->isVisibleTo(this))
        m_header->refresh();

    // Here one of three widgets shows: the empty panel, the full list, or the matching list while
    // searching. With 5 drafts and a search that matches 2, `m_drafts` hides and `m_matching` gets
    // the 2. The return keeps the browse rules below from turning other sections on.
    if (draftsScope) {
        const auto empty = emptyDrafts(m_model.librarySearch(), matching.size(), drafts.size());
        m_draftsEmpty->setVisible(empty.has_value());
        if (empty)
            m_draftsEmpty->show(*empty);
        const bool searching = m_state->isSearching();
        m_drafts->setVisible(!empty && !searching);
        if (!empty && !searching)
            m_drafts->setDrafts(drafts);
        m_matching->setVisible(!empty && searching);
        if (!empty && searching)
            m_matching->setDrafts(matching);
        m_grid->hide();
        m_emptyResults->hide();
        return;
    }
    m_draftsEmpty->hide();
    // The full drafts row is limited to the unnarrowed view of everything; once a filter or search
    // applies, matching drafts appear below instead.
    const bool showDrafts = m_model.libraryScope() == AppModel::LibraryScope::all
        && m_model.libraryKind() == AppModel::LibraryKind::all && !narrowing && !drafts.isEmpty();
    m_drafts->setVisible(showDrafts);
    if (showDrafts)
        m_drafts->setDrafts(drafts);
    // Waiting requests can keep the grid up even when no job passes the filter.
    const bool showGrid = !m_state->filteredJobs().isEmpty() || m_state->showsQueue();
    m_grid->setVisible(showGrid);
    m_emptyResults->setVisible(!showGrid);
    if (!showGrid)
        m_emptyResults->show(emptyResults(filter, m_state->activeFilterLabel(), m_model.librarySearchEngines(),
                                          m_model.librarySearchFileTypes()));
    // Independent of the grid: when a search finds drafts but no jobs, the empty-results panel and
    // this section show together.
    const bool showMatching = narrowing && !matching.isEmpty();
    m_matching->setVisible(showMatching);
    if (showMatching)
        m_matching->setDrafts(matching);
}

// An active date or model filter replaces the button's caption and switches it to the filled icon
// and accent colour, so narrowing stays noticeable while the menu is closed.
void LibraryView::refreshToolbar()
{
    const auto label = m_state->activeFilterLabel();
    m_filterButton->setText(label.value_or(QStringLiteral("Filter")));
    m_filterButton->setIcon(Icons::icon(label ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                              : QStringLiteral("line.3.horizontal.decrease"),
                                        label ? ThemeColor::accent : ThemeColor::ink));
    setTextColor(m_filterButton, label ? ThemeColor::accent : ThemeColor::ink);
    m_filterButton->setAccessibleName(label ? QStringLiteral("Filters: ") + *label : QStringLiteral("Filter"));

    const bool byName = m_model.librarySort() == AppModel::LibrarySort::name;
    m_sortButton->setText(byName ? QStringLiteral("Name") : QStringLiteral("Recent"));
    m_sortButton->setIcon(Icons::icon(QStringLiteral("arrow.up.arrow.down"), ThemeColor::ink));
    setTextColor(m_sortButton, ThemeColor::ink);
    // A search brings its own order, so the sort menu is disabled meanwhile. The button still
    // names the stored sort, which applies again afterwards.
    const bool searching = m_state->isSearching();
    m_sortButton->setEnabled(!searching);
    m_sortButton->setToolTip(searching ? QStringLiteral("Search results are sorted by relevance")
                                       : QStringLiteral("Sort the Library"));
}

// Runs each time the menu is about to open. The action handlers just change the state; the caption
// and the grid follow through its change signal.
void LibraryView::buildFilterMenu()
{
    QMenu* menu = m_filterButton->menu();
    menu->clear();
    addMenuSection(*menu, QStringLiteral("When"));
    // An action group is exclusive by default, which makes the checkable entries behave like radio
    // buttons.
    auto* when = new QActionGroup(menu);
    for (const auto window : {LibraryFilter::DateWindow::any, LibraryFilter::DateWindow::today, LibraryFilter::DateWindow::week,
                              LibraryFilter::DateWindow::month, LibraryFilter::DateWindow::year}) {
        QAction* action = menu->addAction(LibraryFilter::title(window), this, [this, window] { m_state->setWindow(window); });
        action->setCheckable(true);
        action->setChecked(m_state->window() == window);
        when->addAction(action);
    }
    // With no models in the history the section is left out, and with it the "Any model" entry.
    const QList<EngineEntry> engines = m_state->modelsInHistory();
    if (!engines.isEmpty()) {
        addMenuSection(*menu, QStringLiteral("Model"));
        auto* models = new QActionGroup(menu);
        QAction* any = menu->addAction(QStringLiteral("Any model"), this, [this] { m_state->setModelFilter(std::nullopt); });
        any->setCheckable(true);
        any->setChecked(!m_state->modelFilter());
        models->addAction(any);
        for (const EngineEntry& entry : engines) {
            // Copied because the handler runs after this function has returned and its list of
            // entries is gone.
            const QString id = entry.id;
            QAction* action = menu->addAction(entry.name, this, [this, id] { m_state->setModelFilter(id); });
            action->setCheckable(true);
            // Comparing an optional with a string gives false when no model filter is set, so "Any
            // model" is then the one checked.
            action->setChecked(m_state->modelFilter() == id);
            models->addAction(action);
        }
    }
    // Offered when there is something to clear; the search text doesn't count here.
    if (m_state->window() != LibraryFilter::DateWindow::any || m_state->modelFilter()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Clear filters"), this, [this] { m_state->clearFilters(); });
    }
}

// Same scheme as the filter menu, but the choice goes to the application model instead of the
// view's state, so `hideEvent` doesn't reset it.
void LibraryView::buildSortMenu()
{
    QMenu* menu = m_sortButton->menu();
    menu->clear();
    addMenuSection(*menu, QStringLiteral("Sort By"));
    auto* group = new QActionGroup(menu);
    for (const auto sort : {AppModel::LibrarySort::recent, AppModel::LibrarySort::name}) {
        QAction* action = menu->addAction(sort == AppModel::LibrarySort::name ? QStringLiteral("Name") : QStringLiteral("Recent"),
                                          this, [this, sort] { m_model.setLibrarySort(sort); });
        action->setCheckable(true);
        action->setChecked(m_model.librarySort() == sort);
        group->addAction(action);
    }
}

// The cast relies on the value having come from the same enum, as `runEmpty` ensures. There is no
// default case, so an action added to the enum needs its own case here or its button does nothing.
void LibraryView::runEmptyAction(int action)
{
    switch (EmptyStateContent::Action(action)) {
    case EmptyStateContent::Action::newProject: newProject(); return;
    case EmptyStateContent::Action::clearSearch: m_model.setLibrarySearch(QString()); return;
    case EmptyStateContent::Action::clearFilters: m_state->clearFilters(); return;
    case EmptyStateContent::Action::openModelFile: openModelFile(); return;
    case EmptyStateContent::Action::showAll: m_model.setLibraryKind(AppModel::LibraryKind::all); return;
    }
}

void LibraryView::newProject()
{
    m_state->newProject(choosePhotos);
}

// `popup` returns at once and the menu deletes itself on closing, so the callbacks capture the job
// by value; the caller's reference may be gone when an entry is chosen.
void LibraryView::showJobMenu(const core::GenerationJob& job, const QPoint& globalPos)
{
    JobMenuActions actions;
    actions.rename = [this, job] { askRename(job); };
    actions.remove = [this, job] { confirmDelete({job}); };
    actions.bulkExport = [this](exporting::ExportFormat format) {
        m_state->bulkExport(
            format, [this](const QString& folder) { reveal(folder); }, [this](const core::AppError& error) { showError(error); });
    };
    // The selection is read when the entry is triggered, whereas rename and remove act on the job
    // the menu was opened for.
    actions.bulkDelete = [this] { confirmDelete(m_state->selectedJobs()); };
    actions.error = [this](const core::AppError& error) { showError(error); };
    actions.reveal = [this](const QString& path) { reveal(path); };
    // Wrapped in a lambda instead of copied, so the hook in force at the time of the call is used.
    actions.chooseSaveFile = [this](const QString& title, const QString& name, const QString& filter) {
        return chooseSaveFile(title, name, filter);
    };
    QMenu* menu = buildJobMenu(*m_state, job, std::move(actions), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// Does nothing for an empty list or while a confirmation is already open. The box is window-modal
// and doesn't block, so deletion happens in the click handler.
void LibraryView::confirmDelete(const QList<core::GenerationJob>& jobs)
{
    if (jobs.isEmpty() || m_deleteBox)
        return;
    const DeleteConfirmation texts = library::deleteConfirmation(jobs);
    auto* box = new QMessageBox(QMessageBox::Warning, texts.title, texts.title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setInformativeText(texts.message);
    // Keeps text that looks like markup from being rendered as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(literalText(texts.confirm), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    // Cancel is the default button, so pressing Return doesn't delete anything.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    // The handler holds its own copy of the list: what gets deleted is what the user confirmed,
    // even if the selection has changed since.
    connect(box, &QMessageBox::buttonClicked, this, [this, box, confirm, jobs](QAbstractButton* clicked) {
        if (clicked != confirm)
            return;
        // Hidden first, so that an error alert from the deletion doesn't open over the
        // confirmation.
        box->hide();
        if (const auto error = m_state->deleteJobs(jobs))
            showError(*error);
    });
    // A `QPointer`, which turns null once the box has deleted itself; that is what lets the check
    // at the top pass again.
    m_deleteBox = box;
    box->open();
}

// One rename dialog at a time, guarded by a `QPointer` in the same way as the delete confirmation.
void LibraryView::askRename(const core::GenerationJob& job)
{
    if (m_renameDialog)
        return;
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setWindowTitle(QStringLiteral("Rename \u201C") + job.name + QStringLiteral("\u201D"));
    dialog->setLabelText(QStringLiteral("Rename \u201C") + job.name + QStringLiteral("\u201D"));
    dialog->setTextValue(job.name);
    dialog->setOkButtonText(QStringLiteral("Rename"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // `QInputDialog` has no setter for a placeholder, so its line edit is looked up among the
    // children; if none is found, the dialog opens without one.
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setPlaceholderText(QStringLiteral("Name"));
    // The id is enough to find the job again when the dialog is accepted. Cancelling doesn't emit
    // `textValueSelected`, so nothing is renamed.
    const QString id = job.id;
    connect(dialog, &QInputDialog::textValueSelected, this, [this, id](const QString& text) { m_state->rename(id, text); });
    m_renameDialog = dialog;
    dialog->open();
}

// A newer error takes the place of the one on screen: the old alert is closed before the next is
// shown, so alerts don't pile up.
void LibraryView::showError(const core::AppError& error)
{
    ErrorAlertActions actions;
    actions.openSettings = [] {
        if (const auto& open = viewSlots().showSettingsWindow)
            open();
    };
    actions.reveal = [this](const QString& path) { reveal(path); };
    if (m_errorBox)
        m_errorBox->close();
    m_errorBox = showAppError(this, error, &m_model, actions);
}

void LibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The storage figures are measured afresh each time the Library comes on screen.
    const QString modelFolder = m_model.settings().modelFolderPath();
    // An empty folder setting is passed on as no value rather than as an empty path.
    m_model.storage().refreshFolderSizes(modelFolder.isEmpty() ? std::nullopt : std::optional<QString>(modelFolder));
    m_model.storage().refreshFreeSpace();
    // Put off by one turn so that the showing and layout can finish before the grid scrolls. The
    // id is copied into the lambda, and with the grid as context the call is dropped if the grid
    // is destroyed first.
    if (const auto& anchor = m_model.libraryScrollAnchor())
        QTimer::singleShot(0, m_grid, [grid = m_grid, id = *anchor] { grid->scrollToJob(id); });
}

void LibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the Library keeps where it was; the selection and the date and model filters
    // start afresh next time, as a new screen would.
    if (m_grid->isVisible() || m_grid->isVisibleTo(this))
        m_model.setLibraryScrollAnchor(m_grid->firstVisibleJobID());
    // Comes after the anchor is read, since clearing the filters can change which jobs the grid
    // holds.
    m_state->clearSelection();
    m_state->clearFilters();
}

void LibraryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panel));
}

void LibraryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dropOverlay->setGeometry(rect());
}

// Sizes the overlay again before showing it, and raises it so that the frame lies above the
// sibling widgets.
void LibraryView::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    m_dropOverlay->setGeometry(rect());
    m_dropOverlay->setVisible(targeted);
    if (targeted)
        m_dropOverlay->raise();
}

// Takes drags that carry URLs or an image; others are left unaccepted and show no frame. Whether
// the URLs are local is not looked at until the drop.
void LibraryView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls() && !event->mimeData()->hasImage())
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void LibraryView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void LibraryView::dropEvent(QDropEvent* event)
{
    // A drop isn't followed by a leave event, so the frame has to be taken down here as well.
    setDropTargeted(false);
    event->acceptProposedAction();
    QStringList paths;
    // Web addresses are skipped. An image dragged from a browser with a remote URL therefore
    // leaves `paths` empty and takes the image branch below, while a single local file is enough
    // to bypass it.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty() && event->mimeData()->hasImage()) {
        // Image data without a file is written to a temporary file first.
        const QImage image = qvariant_cast<QImage>(event->mimeData()->imageData());
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("Sculptory Drops"));
        QDir().mkpath(folder);
        // A fresh UUID as file name keeps one dropped image from overwriting another.
        const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
        if (!image.isNull() && image.save(path))
            paths << path;
    }
    // Also reached with an empty list, for instance when the image was null or couldn't be saved.
    m_state->handleDrop(paths);
}

} // namespace sculptory::ui::library

#include "moc_LibraryView.cpp"
