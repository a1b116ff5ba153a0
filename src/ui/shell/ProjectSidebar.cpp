/*
 * Builds the sidebar: a search field, the list of library scopes and the list of projects with its
 * context menu. refresh() pulls a snapshot from the application model, has SidebarProjects turn it
 * into rows and puts the selection back. A click goes the other way: it only calls the open
 * callback, and the highlight follows m_selection, which setSelection() alone changes. The search
 * text belongs to the application model, so typing writes it there and refresh() reads it back.
 * Menu actions work on copies of a row or job and look the record up again where it may have
 * changed meanwhile.
 */
#include "ui/shell/ProjectSidebar.h"

#include "app/AppModel.h"
#include "app/entry/MenuCommands.h"
#include "core/KeyboardShortcutStore.h"
#include "export/ExportFormat.h"
#include "generation/DraftStore.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/JobCommands.h"
#include "ui/shell/ShellBinding.h"
#include "ui/shell/SidebarListModel.h"
#include "ui/shell/SidebarRowDelegate.h"
#include "ui/shell/SidebarThumbnails.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace sculptory::ui {

using core::GenerationJob;
using core::JobStatus;

namespace {

void styleList(QListView* list)
{
    list->setFrameShape(QFrame::NoFrame);
    // Rows are chosen with the pointer; the keyboard stays with the stage, whose single-key
    // commands would otherwise move through the list.
    list->setFocusPolicy(Qt::NoFocus);
    // Without tracking, mouse moves reach the list only while a button is down, so rows could not
    // react to the pointer passing over them.
    list->setMouseTracking(true);
    list->setAttribute(Qt::WA_Hover);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view measures one row and uses that size for all, which keeps long lists cheap to lay
    // out. Every row must therefore have the same height.
    list->setUniformItemSizes(true);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

ProjectSidebar::ProjectSidebar(app::AppModel& model, std::function<void(const SidebarSelection&)> open,
                               std::function<void()> newProject, QWidget* parent)
    : QWidget(parent)
    , reveal(revealInFileManager)
    , m_app(model)
    , m_open(std::move(open))
    , m_newProject(std::move(newProject))
{
    setObjectName(QStringLiteral("projectSidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setSpacing(6);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("sidebarSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    // Typing goes here only after a click or the search shortcut: the window never hands it
    // the keyboard by itself, at start or when a dialog closes.
    m_search->setFocusPolicy(Qt::ClickFocus);
    m_search->addAction(Icons::icon(QStringLiteral("magnifyingglass"), ThemeColor::inkTertiary), QLineEdit::LeadingPosition);
    // This fires for typing, for the clear button and for the setText() in refresh().
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_app.setLibrarySearch(text); });
    layout->addWidget(m_search);
    // The shortcut has no key yet; refresh() assigns it from the shortcut store, so a changed key
    // takes effect at the next refresh.
    m_searchShortcut = new QShortcut(this);
    m_searchShortcut->setContext(Qt::WindowShortcut);
    connect(m_searchShortcut, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        // Selecting the old text lets the next keystroke replace it.
        m_search->selectAll();
    });

    m_scopeModel = new QStandardItemModel(this);
    // The order must match the values of LibraryScope, because applySelection() uses the scope's
    // number as the row to highlight. Swapping two entries here would highlight the wrong one.
    const struct {
        LibraryScope scope;
        const char* title;
        const char* symbol;
    } scopes[] = {{LibraryScope::all, "All Models", "cube"},
                  {LibraryScope::drafts, "Drafts", "doc"},
                  {LibraryScope::imported, "Imported", "doc.badge.arrow.up"}};
    for (const auto& scope : scopes) {
        auto* item = new QStandardItem(QString::fromUtf8(scope.title));
        item->setData(QString::fromLatin1(scope.symbol), Qt::DecorationRole);
        // This role carries the scope's raw text, which clicks and refresh() turn back into a
        // scope. The role just below it, Qt::UserRole + 1, receives the count as text in
        // refresh().
        item->setData(toRaw(scope.scope), Qt::UserRole + 2);
        item->setEditable(false);
        m_scopeModel->appendRow(item);
    }
    m_scopes = new QListView(this);
    m_scopes->setObjectName(QStringLiteral("scopeList"));
    styleList(m_scopes);
    m_scopes->setModel(m_scopeModel);
    m_scopes->setItemDelegate(new SidebarScopeDelegate(m_scopes));
    // The height is fixed at 3 * 28 + 4 = 88 pixels and the scroll bar is off, so a fourth scope
    // would need a larger value here to stay in view.
    m_scopes->setFixedHeight(3 * 28 + 4);
    m_scopes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scopes);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 4, 0);
    header->addWidget(sectionLabel(QStringLiteral("Projects"), this));
    header->addStretch();
    m_newButton = new HoverIconButton(QStringLiteral("plus"), ThemeColor::inkSecondary, 14, 1.0, this);
    m_newButton->setObjectName(QStringLiteral("sidebarNewProject"));
    m_newButton->setToolTip(QStringLiteral("New project (Ctrl+N)"));
    m_newButton->setAccessibleName(QStringLiteral("New project"));
    m_newButton->setFixedSize(22, 22);
    connect(m_newButton, &QAbstractButton::clicked, this, [this] {
        if (m_newProject)
            m_newProject();
    });
    header->addWidget(m_newButton);
    layout->addLayout(header);

    m_thumbnails = new SidebarThumbnails(model, this);
    m_model = new SidebarListModel(m_thumbnails, this);
    m_projects = new QListView(this);
    m_projects->setObjectName(QStringLiteral("projectList"));
    styleList(m_projects);
    m_projects->setModel(m_model);
    m_projects->setItemDelegate(new SidebarRowDelegate(m_projects));
    m_projects->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_projects, &QWidget::customContextMenuRequested, this, &ProjectSidebar::showMenuAt);
    layout->addWidget(m_projects, 1);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("sidebarEmpty"));
    m_empty->setContentsMargins(12, 4, 12, 4);
    QFont emptyFont = m_empty->font();
    emptyFont.setPixelSize(12);
    m_empty->setFont(emptyFont);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_empty);
    // When the project list is hidden, this stretch takes the spare height and keeps the empty
    // message at the top. While the list is visible, its stretch factor of 1 claims that space
    // instead.
    layout->addStretch(0);

    // Shared by both lists; the flag tells which model the index comes from, as each stores its
    // selection under a different role.
    auto chosen = [this](const QModelIndex& index, bool scopes) {
        if (m_applyingSelection || !index.isValid())
            return;
        std::optional<SidebarSelection> selection;
        if (scopes) {
            if (const auto scope = libraryScopeFromRaw(index.data(Qt::UserRole + 2).toString()))
                selection = SidebarSelection::library(*scope);
        } else {
            selection = index.data(SidebarListModel::ProjectRole).value<SidebarProject>().id;
        }
        if (selection && m_open)
            m_open(*selection);
        applySelection(); // the window answers through setSelection; until then show its choice
    };
    connect(m_scopes, &QListView::clicked, this, [chosen](const QModelIndex& index) { chosen(index, true); });
    connect(m_projects, &QListView::clicked, this, [chosen](const QModelIndex& index) { chosen(index, false); });
    // Depending on the platform's style, Qt emits activated on a single or a double click, in
    // addition to clicked. The open callback can therefore run more than once for the same row and
    // has to accept that.
    connect(m_projects, &QListView::activated, this, [chosen](const QModelIndex& index) { chosen(index, false); });
    // A theme change alters no row data, so the lists must be told to repaint their rows in the
    // new colours.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_scopes->viewport()->update();
        m_projects->viewport()->update();
    });
    // This has to stay last, since refresh() uses the widgets and models created above.
    refresh();
}

// Brings everything shown in line with the application model. The constructor calls it once but
// connects to no change signal of that model, so it has to be called again after the jobs, drafts,
// search text or shortcuts change.
void ProjectSidebar::refresh()
{
    const SidebarSource source = shellbinding::sidebarSource(m_app, m_importedFormats);
    // The counts come from the unfiltered jobs, so a search shortens the project list but leaves
    // these numbers alone.
    const auto counts = SidebarProjects::counts(source.jobs, shellbinding::draftCount(m_app));
    for (int i = 0; i < m_scopeModel->rowCount(); ++i) {
        QStandardItem* item = m_scopeModel->item(i);
        const auto scope = libraryScopeFromRaw(item->data(Qt::UserRole + 2).toString());
        const auto found = scope ? counts.find(*scope) : counts.end();
        item->setData(QString::number(found != counts.end() ? found->second : 0), Qt::UserRole + 1);
    }
    // Setting the text moves the cursor to the end and drops the selection, so it is done only
    // when the field differs. Otherwise a refresh during typing would disturb an edit in the
    // middle of the text.
    if (m_search->text() != m_app.librarySearch())
        m_search->setText(m_app.librarySearch());
    const QList<SidebarProject> rows = SidebarProjects::rows(source, m_app.librarySearch());
    const int shownBefore = m_model->rowCount();
    m_model->setRows(rows);
    // Rows that came or went are laid out now rather than when the list is next painted: the
    // scroll bar they may bring would appear in the middle of that paint and the list be drawn
    // twice, as it was in the first frame after the library read at start.
    if (m_model->rowCount() != shownBefore)
        m_projects->doItemsLayout();
    m_projects->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
    m_empty->setText(m_app.librarySearch().isEmpty() ? QStringLiteral("No projects yet") : QStringLiteral("No projects match"));
    m_searchShortcut->setKey(app::keySequence(core::ShortcutCommand::searchLibrary, m_app.shortcuts()));
    // Rows may have moved or gone, so the highlight is looked up again from the stored selection
    // and not kept by row number.
    applySelection();
}

// The selection is stored even when no row matches it. A row that appears later, or comes back
// when the search is cleared, is then highlighted by the next refresh().
void ProjectSidebar::setSelection(const std::optional<SidebarSelection>& selection)
{
    m_selection = selection;
    applySelection();
}

// At most one of the two lists ends up with a highlight. If the selected entry has no row, for
// example because the search hides it, neither does.
void ProjectSidebar::applySelection()
{
    m_applyingSelection = true;
    m_scopes->clearSelection();
    m_projects->clearSelection();
    if (m_selection) {
        if (m_selection->kind == SidebarSelection::Kind::library) {
            m_scopes->setCurrentIndex(m_scopeModel->index(int(m_selection->scope), 0));
            // clearSelection() leaves a list's current index in place, so the list that lost the
            // selection has it reset separately.
            m_projects->setCurrentIndex({});
        } else if (const int row = m_model->indexOf(*m_selection); row >= 0) {
            m_projects->setCurrentIndex(m_model->index(row));
            m_scopes->setCurrentIndex({});
        }
    }
    m_applyingSelection = false;
}

// The position arrives in viewport coordinates, as Qt defines for scroll areas, which is why both
// the row lookup and the mapping to the screen start from the viewport.
void ProjectSidebar::showMenuAt(const QPoint& position)
{
    const QModelIndex index = m_projects->indexAt(position);
    if (!index.isValid())
        return;
    QMenu* menu = menuFor(index.data(SidebarListModel::ProjectRole).value<SidebarProject>());
    if (!menu)
        return;
    // popup() returns at once, so the menu cannot be deleted here. Its parent is the sidebar, and
    // without this attribute each right click would leave one more menu alive until the sidebar
    // goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_projects->viewport()->mapToGlobal(position));
}

// Returns a new menu owned by the sidebar, or null when the row offers none; the caller shows it
// and arranges its deletion. The actions capture ids and jobs by value, because the list can be
// rebuilt while the menu is open.
QMenu* ProjectSidebar::menuFor(const SidebarProject& row)
{
    const SidebarSelection id = row.id;
    switch (id.kind) {
    case SidebarSelection::Kind::library:
    case SidebarSelection::Kind::composer: return nullptr;
    case SidebarSelection::Kind::draft: {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Open"), this, [this, id] { m_open(id); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete Draft"), this, [this, id] {
            // The draft is looked up when the action runs, so one that has gone in the meantime is
            // simply not found. The return after remove() matters, as removal may change the list
            // being walked.
            for (const auto& draft : m_app.drafts().drafts()) {
                if (draft.id == id.id) {
                    m_app.drafts().remove(draft);
                    return;
                }
            }
        });
        return menu;
    }
    case SidebarSelection::Kind::queued: {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Remove from Queue"), this,
                        [this, id] { m_app.coordinator().removeQueued(id.requestID); });
        return menu;
    }
    case SidebarSelection::Kind::job: break;
    }

    // The row may be older than the history, so the job is fetched again, and no menu appears if
    // it has been removed.
    const auto found = m_app.history().job(id.id);
    if (!found)
        return nullptr;
    const GenerationJob job = *found;
    // Checked once, as the menu is built. Without the folder, Retry, Export, Generate Again and
    // Show in Folder are disabled, while Open and Rename stay usable.
    const bool folderExists = !job.jobFolderPath.isEmpty() && QFileInfo::exists(job.jobFolderPath);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Open"), this, [this, id] { m_open(id); });
    menu->addAction(QStringLiteral("Rename…"), this, [this, job] { askRename(job); });
    // The recorded status decides the middle part: failed and cancelled jobs get Retry, completed
    // ones get Export and, unless imported, Generate Again. A running job gets neither, and no
    // Delete further down.
    if (job.status == JobStatus::failed || job.status == JobStatus::cancelled) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Retry"), this, [this, job] { JobCommands::retry(m_app, job); })
            ->setEnabled(folderExists);
    } else if (job.status == JobStatus::completed) {
        menu->addSeparator();
        QMenu* exportMenu = menu->addMenu(QStringLiteral("Export"));
        exportMenu->setObjectName(QStringLiteral("sidebarExportMenu"));
        exportMenu->setEnabled(folderExists);
        using exporting::ExportFormat;
        for (const ExportFormat format : {ExportFormat::glb, ExportFormat::usdz, ExportFormat::obj, ExportFormat::stl,
                                          ExportFormat::ply, ExportFormat::threeMF, ExportFormat::image}) {
            QAction* item = exportMenu->addAction(exporting::displayName(format) + QStringLiteral("\u2026"), this, [this, job, format] {
                JobCommands::exportFormat(m_app, job, format, [this](const core::AppError& error) { showAppError(window(), error, &m_app); },
                                          window());
            });
            // This comes on top of the folder check on the whole submenu: a format can be
            // unavailable for this job although its folder exists.
            item->setEnabled(exporting::isAvailable(format, job));
        }
        if (!job.imported.value_or(false)) {
            menu->addAction(QStringLiteral("Generate Again\u2026"), this, [this, job] { JobCommands::generateAgain(m_app, job); })
                ->setEnabled(folderExists);
        }
    }
    menu->addSeparator();
    QAction* show = menu->addAction(QStringLiteral("Show in Folder"), this, [this, job] {
        // The function is read when the action runs, so a replacement assigned after the menu was
        // built is the one used.
        if (reveal)
            reveal(job.jobFolderPath);
    });
    show->setEnabled(folderExists);
    if (job.status != JobStatus::running) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete…"), this, [this, job] { askDelete(job); });
    }
    return menu;
}

// Returns while the dialog is still open; the new name arrives later through the signal. The
// dialog deletes itself on closing, so the returned pointer must not be kept beyond that.
QInputDialog* ProjectSidebar::askRename(const GenerationJob& job)
{
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("renameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Rename \u201C") + job.name + QStringLiteral("\u201D"));
    dialog->setLabelText(QStringLiteral("Name"));
    dialog->setTextValue(job.name);
    dialog->setOkButtonText(QStringLiteral("Rename"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // Only the id is captured. The handler edits the record as it is at that moment, so other
    // fields changed while the dialog was open are not overwritten with old values.
    const QString jobID = job.id;
    connect(dialog, &QInputDialog::textValueSelected, this, [this, jobID](const QString& text) {
        // "  Robot " is saved as "Robot", and a name of blanks alone leaves the old one in place.
        const QString name = text.trimmed();
        if (name.isEmpty())
            return;
        // Only a record that is still there is renamed: a job deleted while the alert was
        // open must not come back.
        auto current = m_app.history().job(jobID);
        if (!current)
            return;
        current->name = name;
        m_app.history().updateExisting(*current);
    });
    dialog->open();
    return dialog;
}

QMessageBox* ProjectSidebar::askDelete(const GenerationJob& job)
{
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Delete \u201C") + job.name + QStringLiteral("\u201D?"));
    // Only the last part of the folder's path is shown: "/work/jobs/job-12" reads as "job-12".
    box->setInformativeText(QStringLiteral("Removes the history entry and the job folder inside the workspace (")
                            + QFileInfo(job.jobFolderPath).fileName()
                            + QStringLiteral("). Files you exported elsewhere are not touched."));
    QPushButton* remove = box->addButton(QStringLiteral("Delete generation and files"), QMessageBox::DestructiveRole);
    // Cancel is the default button, so pressing Enter straight away deletes nothing.
    box->setDefaultButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    // The deletion hangs on this one button and not on the box closing, so every other way of
    // dismissing the question leaves the job alone.
    connect(remove, &QPushButton::clicked, this, [this, job] { deleteJob(job); });
    box->open();
    return box;
}

// The history entry goes first, and the rest depends on its success: on an error the user sees the
// reason, and neither the coordinator nor the active screen is touched.
void ProjectSidebar::deleteJob(const GenerationJob& job)
{
    const core::Status status = m_app.history().remove(job, m_app.workspace());
    if (!status.ok()) {
        showAppError(window(), status.error(), &m_app);
        return;
    }
    // The library screen is opened only when the coordinator answers true; deleting any other job
    // leaves the user where they are.
    if (m_app.coordinator().forgetDeletedJob(job.id))
        m_app.setActiveScreen(app::AppModel::MainScreen::library);
}

} // namespace sculptory::ui

#include "moc_ProjectSidebar.cpp"
