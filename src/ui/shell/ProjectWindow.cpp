/*
 * Builds the main project window and keeps its widgets in step with the app model. The constructor
 * lays everything out once and ends in refresh(), which reads the model again whenever the watcher
 * or the theme reports a change and then sets texts, visibility, pages and shortcuts. User actions
 * go the other way: sidebar choices, stage clicks and the new-project button change the model or
 * its coordinator, and the widgets follow on a refresh. Optional views come from viewSlots(), with
 * plain placeholders standing in where a slot is empty.
 */
#include "ui/shell/ProjectWindow.h"

#include "app/AppModel.h"
#include "app/entry/MenuCommands.h"
#include "core/GenerationJob.h"
#include "core/KeyboardShortcutStore.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "ui/shell/ProjectSidebar.h"
#include "ui/shell/ShellBinding.h"
#include "ui/shell/StageControl.h"
#include "ui/shell/StatusBarView.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sculptory::ui {

using app::AppModel;
using core::ShortcutCommand;

namespace {

// The header strip above the detail column, in the raised panel colour with a hairline.
class HeaderStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The fill covers the whole strip, so the hairline has to be painted after it; in a strip
        // 50 pixels high it lands on row 49.
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(ThemeColor::panelRaised));
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::color(ThemeColor::hairline));
    }
};

QToolButton* toolButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(Icons::icon(symbol, ThemeColor::ink));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Changes just the text role in a copy of the label's palette and sets it back, leaving the other
// roles alone. The colour is looked up at the time of the call, so refresh() calls this again to
// follow a theme change.
void color(QLabel* label, ThemeColor role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::color(role));
    label->setPalette(palette);
}

} // namespace

// The order matters at the end: refresh() touches nearly every widget and shortcut made here, so
// it runs last, and the watcher is connected just before it so that no change can reach a
// half-built window.
ProjectWindow::ProjectWindow(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_watcher(new ShellWatcher(model, this))
{
    setObjectName(QStringLiteral("projectWindow"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    outer->addWidget(m_splitter);

    // The sidebar only reports what was chosen; both callbacks lead back into this window, which
    // changes the model and then hands the sidebar its new selection in refresh().
    m_sidebar = new ProjectSidebar(
        model, [this](const SidebarSelection& selection) { open(selection); }, [this] { newProject(); }, m_splitter);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(320);
    m_splitter->addWidget(m_sidebar);

    auto* column = new QWidget(m_splitter);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header: title and subtitle, the centre item, the actions.
    auto* header = new HeaderStrip(column);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 12, 8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("shellTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("shellSubtitle"));
    QFont subtitleFont = m_subtitle->font();
    subtitleFont.setPixelSize(11);
    m_subtitle->setFont(subtitleFont);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);

    m_stages = new StageControl([this](ProjectStage stage) { selectStage(stage); }, header);
    m_stages->setObjectName(QStringLiteral("stageControl"));
    headerRow->addWidget(m_stages);
    m_imported = new QLabel(header);
    m_imported->setObjectName(QStringLiteral("openedFromFile"));
    // Rich text puts the icon in as a character of the icon font, in its own span, followed by the
    // words in the label's normal font. Both take the label's text colour, so one palette change
    // in refresh() recolours them together.
    m_imported->setText(QStringLiteral("<span style=\"font-family:'%1'\">%2</span> Opened from file")
                            .arg(Icons::fontFamily(), Icons::materialName(QStringLiteral("doc"))));
    m_imported->setToolTip(QStringLiteral("This model was opened from a file, so it has no Source or Generate stage"));
    m_imported->setContentsMargins(12, 0, 12, 0);
    headerRow->addWidget(m_imported);
    m_kindFilter = new QWidget(header);
    m_kindFilter->setObjectName(QStringLiteral("libraryKindFilter"));
    m_kindFilter->setToolTip(QStringLiteral("Show all models, or only one kind"));
    auto* kindRow = new QHBoxLayout(m_kindFilter);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(0);
    m_kinds = new QButtonGroup(this);
    const char* kindTitles[] = {"All", "Textured", "Shape only", "Photo Scans", "Imported"};
    // The index is the button's id and is cast straight to LibraryKind, so the titles must stay in
    // the order of that enum: "Textured" has id 1 and selects LibraryKind(1). A new kind needs a
    // title and a higher loop limit.
    for (int i = 0; i < 5; ++i) {
        auto* button = new QToolButton(m_kindFilter);
        button->setText(QString::fromUtf8(kindTitles[i]));
        button->setCheckable(true);
        button->setAutoRaise(true);
        m_kinds->addButton(button, i);
        kindRow->addWidget(button);
    }
    // idClicked comes from user clicks and not from setChecked(), so refresh() can check the
    // button for the model's kind without coming back through here.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) {
        const auto kind = AppModel::LibraryKind(id);
        if (m_model.libraryKind() != kind)
            m_model.setLibraryKind(kind);
    });
    headerRow->addWidget(m_kindFilter);
    headerRow->addStretch(1);

    m_newButton = toolButton(QStringLiteral("plus"), QStringLiteral("newProjectButton"), header);
    m_newButton->setAccessibleName(QStringLiteral("New project"));
    connect(m_newButton, &QToolButton::clicked, this, [this] { newProject(); });
    headerRow->addWidget(m_newButton);
    m_activityButton = toolButton(QStringLiteral("waveform.path.ecg"), QStringLiteral("activityButton"), header);
    m_activityButton->setAccessibleName(QStringLiteral("Activity"));
    m_activityButton->setToolTip(QStringLiteral("Activity"));
    connect(m_activityButton, &QToolButton::clicked, this, [this] {
        if (openActivity)
            openActivity();
    });
    headerRow->addWidget(m_activityButton);
    // A button supplied by the slot takes the place of the built-in one, which is hidden but still
    // exists, so newer code can go on using m_activityButton without a null check.
    if (const auto& activityButton = viewSlots().activityButton) {
        m_activityButton->hide();
        headerRow->addWidget(activityButton(model, header));
    }
    m_exportButton = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Export"), 12, header);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setIcon(Icons::icon(QStringLiteral("square.and.arrow.up"), ThemeColor::ink));
    m_exportButton->setToolTip(QStringLiteral("Export the model, an image or a video (Ctrl+E)"));
    // This just files a request in the model; the click opens no sheet itself. The export shortcut
    // clicks this same button, so both ways in share one path.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { m_model.setExportSheetRequest(AppModel::ExportKind::model); });
    headerRow->addWidget(m_exportButton);
    stack->addWidget(header);

    // Library or editor; both are filled in by their own areas later.
    m_detail = new QStackedWidget(column);
    m_detail->setObjectName(QStringLiteral("detail"));
    // The stage takes the keyboard when clicked and when the window opens (see focusStage).
    m_detail->setFocusPolicy(Qt::StrongFocus);
    m_libraryText = new QLabel(m_detail);
    m_libraryText->setObjectName(QStringLiteral("libraryPlaceholder"));
    m_libraryText->setAlignment(Qt::AlignCenter);
    m_editorText = new QLabel(m_detail);
    m_editorText->setObjectName(QStringLiteral("editorPlaceholder"));
    m_editorText->setAlignment(Qt::AlignCenter);
    m_editorText->setWordWrap(true);
    // The placeholders are added even when real views follow, so their pointers stay valid and
    // refresh() can set their texts without checking which page is in use.
    m_detail->addWidget(m_libraryText);
    m_detail->addWidget(m_editorText);
    // The library and editor areas take the placeholders' places once they have landed.
    if (const auto& library = viewSlots().library) {
        m_library = library(model, m_detail);
        m_detail->addWidget(m_library);
    }
    if (const auto& editor = viewSlots().editor) {
        m_editor = editor(model, m_detail);
        m_detail->addWidget(m_editor);
    }
    stack->addWidget(m_detail, 1);

    m_console = new QPlainTextEdit(column);
    m_console->setObjectName(QStringLiteral("logConsole"));
    m_console->setReadOnly(true);
    // The console keeps the last 500 lines; the text widget drops the oldest ones beyond that by
    // itself.
    m_console->setMaximumBlockCount(500);
    m_console->setFixedHeight(140);
    QFont consoleFont(QStringLiteral("monospace"));
    consoleFont.setStyleHint(QFont::Monospace);
    consoleFont.setPixelSize(11);
    m_console->setFont(consoleFont);
    stack->addWidget(m_console);
    // With a slot view present, the plain console stays in the layout but refresh() keeps it
    // hidden; the view starts hidden until refresh() reads showLogConsole().
    if (const auto& console = viewSlots().logConsole) {
        m_consoleView = console(model, column);
        m_consoleView->setVisible(false);
        stack->addWidget(m_consoleView);
    }

    m_statusBar = new StatusBarView(model, column);
    stack->addWidget(m_statusBar);
    m_splitter->addWidget(column);
    // Index 1 is the detail column, the one part with a stretch factor, so widening the window
    // gives the extra space to it while the sidebar keeps its width. The starting 236 lies within
    // the sidebar's limits of 200 and 320.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({236, 800});

    const ShortcutCommand stageCommands[] = {ShortcutCommand::showSourceStage, ShortcutCommand::showGenerateStage,
                                             ShortcutCommand::showModelStage};
    // The shortcuts are made without keys; updateShortcuts() gives them their keys and switches
    // them on or off. Index i stands for ProjectStage(i) there as well, so both loops rely on the
    // same order: Source, Generate, Model.
    for (int i = 0; i < 3; ++i) {
        m_stageShortcuts[i] = new QShortcut(this);
        m_stageShortcuts[i]->setContext(Qt::WindowShortcut);
        // Copied into a constant so that each lambda captures its own stage rather than the loop
        // variable.
        const auto stage = ProjectStage(i);
        connect(m_stageShortcuts[i], &QShortcut::activated, this, [this, stage] { selectStage(stage); });
        (void)stageCommands;
    }
    m_infoShortcut = new QShortcut(this);
    m_infoShortcut->setContext(Qt::WindowShortcut);
    connect(m_infoShortcut, &QShortcut::activated, this, [this] {
        if (shellbinding::display(m_model).kind != ProjectDisplay::Kind::finished)
            return;
        // The model stage has to be showing before the info is asked for, so a finished project on
        // another stage is switched over first.
        if (m_model.finishedStageView() != AppModel::ProjectStage::model)
            m_model.setFinishedStageView(AppModel::ProjectStage::model);
        // The request is a counter, not a flag: going from 3 to 4 makes a repeated press a new
        // value, where setting true twice would change nothing.
        m_model.setShowInfoRequest(m_model.showInfoRequest() + 1);
    });
    m_exportShortcut = new QShortcut(this);
    m_exportShortcut->setContext(Qt::WindowShortcut);
    // click() does nothing on a disabled button, so the shortcut cannot export while the button is
    // greyed out.
    connect(m_exportShortcut, &QShortcut::activated, m_exportButton, &QPushButton::click);

    connect(m_watcher, &ShellWatcher::changed, this, &ProjectWindow::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &ProjectWindow::refresh);
    refresh();
}

// Safe to call at any time after construction, since it derives everything from the model and
// compares or overwrites what is there. Some steps depend on earlier ones, above all the export
// button's state, which updateShortcuts() reads near the end.
void ProjectWindow::refresh()
{
    const ProjectDisplay display = shellbinding::display(m_model);
    const QString title = shellbinding::shellTitle(m_model, display);
    m_title->setText(title);
    m_subtitle->setText(shellbinding::shellSubtitle(m_model, display));
    color(m_title, ThemeColor::ink);
    color(m_subtitle, ThemeColor::inkSecondary);
    color(m_imported, ThemeColor::inkSecondary);
    emit titleChanged(title);

    // The centre of the header shows at most one of three things: the imported label for a
    // finished imported model, otherwise the stage control when there are stages, otherwise the
    // kind filter, and that only in the library's "all" scope. Without stages, the control keeps
    // its old items while hidden.
    const auto items = ProjectShell::stages(display, shellbinding::finishedStageView(m_model));
    const bool importedModel = display.kind == ProjectDisplay::Kind::finished && display.isImported;
    m_imported->setVisible(importedModel);
    m_stages->setVisible(!importedModel && items.has_value());
    if (items)
        m_stages->setItems(*items);
    m_kindFilter->setVisible(!importedModel && !items
                             && display.kind == ProjectDisplay::Kind::library && display.scope == LibraryScope::all);
    // button() returns null for a kind that has no button, in which case the checked button stays
    // as it was.
    if (QAbstractButton* checked = m_kinds->button(int(m_model.libraryKind())))
        checked->setChecked(true);

    // With the workspace offline, new projects and export are both disabled; the export button's
    // visibility still depends on the project being finished.
    const bool offline = shellbinding::workspaceOffline(m_model);
    m_newButton->setEnabled(!offline);
    m_newButton->setToolTip(offline ? QStringLiteral("Connect the workspace drive to start a new project")
                                    : QStringLiteral("New project. Queues while one is running (Ctrl+N)"));
    m_exportButton->setVisible(display.kind == ProjectDisplay::Kind::finished);
    m_exportButton->setEnabled(!offline);

    const bool library = display.kind == ProjectDisplay::Kind::library;
    QWidget* libraryPage = m_library ? m_library : static_cast<QWidget*>(m_libraryText);
    QWidget* editorPage = m_editor ? m_editor : static_cast<QWidget*>(m_editorText);
    m_detail->setCurrentWidget(library ? libraryPage : editorPage);
    m_libraryText->setText(QStringLiteral("The library shows %1 here.").arg(title));
    QString editorText;
    switch (display.kind) {
    case ProjectDisplay::Kind::empty: editorText = QStringLiteral("Drop a photo, several views or a video to start a project."); break;
    case ProjectDisplay::Kind::composer: editorText = QStringLiteral("The photo is ready to generate."); break;
    case ProjectDisplay::Kind::running: editorText = shellbinding::shellSubtitle(m_model, display); break;
    case ProjectDisplay::Kind::finished: editorText = QStringLiteral("The model viewer shows this model."); break;
    // The text goes from the most specific reason to the least: a run that did not fail is simply
    // called stopped; a failed one shows the error stored with its job; if the job is not found or
    // has no error text, the coordinator's phase message is used.
    case ProjectDisplay::Kind::stopped:
        if (!display.failed)
            editorText = QStringLiteral("The run was stopped.");
        else if (const auto job = display.jobID ? shellbinding::historyJob(m_model, *display.jobID) : std::nullopt;
                 job && job->errorMessage)
            editorText = *job->errorMessage;
        else
            editorText = m_model.coordinator().phase().message;
        break;
    case ProjectDisplay::Kind::library: break;
    }
    m_editorText->setText(editorText);
    color(m_libraryText, ThemeColor::inkTertiary);
    color(m_editorText, ThemeColor::inkTertiary);

    if (m_consoleView) {
        m_consoleView->setVisible(m_model.showLogConsole());
        m_console->setVisible(false);
    } else if (m_console->setVisible(m_model.showLogConsole()); m_model.showLogConsole()) {
        const QString log = m_model.coordinator().logLines().join(QLatin1Char('\n'));
        // Setting the text resets the cursor and scroll position, so an unchanged log is left
        // alone.
        if (m_console->toPlainText() != log)
            m_console->setPlainText(log);
    }

    // The rows are rebuilt before the selection is set, so that a newly added project can be found
    // among them.
    m_sidebar->refresh();
    m_sidebar->setSelection(ProjectShell::selection(display));
    m_statusBar->refresh();
    updateShortcuts();

    // The model's flag drives the alert both ways: it opens when the flag is set and closes when
    // something else clears it. The pointer empties itself once the box is deleted.
    if (m_model.stopConfirmationPending() && !m_stopAlert)
        showStopAlert();
    else if (!m_model.stopConfirmationPending() && m_stopAlert)
        m_stopAlert->close();
}

void ProjectWindow::updateShortcuts()
{
    const auto& store = m_model.shortcuts();
    const ProjectDisplay display = shellbinding::display(m_model);
    const auto items = ProjectShell::stages(display, shellbinding::finishedStageView(m_model));
    const ShortcutCommand commands[] = {ShortcutCommand::showSourceStage, ShortcutCommand::showGenerateStage,
                                        ShortcutCommand::showModelStage};
    for (int i = 0; i < 3; ++i) {
        m_stageShortcuts[i]->setKey(app::keySequence(commands[i], store));
        // A stage's key works only if that stage is listed and enabled. With Source enabled and
        // Generate disabled, i = 0 gives true and i = 1 gives false; with no stages, all three are
        // off.
        bool enabled = false;
        if (items)
            for (const StageItem& item : *items)
                enabled |= item.stage == ProjectStage(i) && item.isEnabled;
        m_stageShortcuts[i]->setEnabled(enabled);
    }
    m_infoShortcut->setKey(app::keySequence(ShortcutCommand::showInfo, store));
    m_infoShortcut->setEnabled(display.kind == ProjectDisplay::Kind::finished);
    m_exportShortcut->setKey(app::keySequence(ShortcutCommand::exportModel, store));
    m_exportShortcut->setEnabled(display.kind == ProjectDisplay::Kind::finished && m_exportButton->isEnabled());
}

// Choosing what is already shown, or a queued row, changes nothing and leaves the keyboard where
// it is.
void ProjectWindow::open(const SidebarSelection& selection)
{
    if (ProjectShell::selection(shellbinding::display(m_model)) == selection)
        return;
    if (selection.kind == SidebarSelection::Kind::queued)
        return;
    // Going anywhere but the composer saves its contents as a draft first, before the selection
    // replaces what is shown.
    if (selection.kind != SidebarSelection::Kind::composer)
        m_model.saveComposerAsDraft();
    shellbinding::openSidebarSelection(m_model, selection);
    refresh();
    focusStage();
}

// The draft is saved before the generator is cleared, as there would be nothing left to save
// afterwards. The photo chooser comes last, over a window that already shows the new project.
void ProjectWindow::newProject()
{
    m_model.saveComposerAsDraft();
    m_model.coordinator().reset();
    m_model.generator().clear(false);
    if (m_model.activeScreen() == AppModel::MainScreen::library)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
    refresh();
    focusStage();
    if (const auto& choosePhotos = viewSlots().choosePhotos)
        choosePhotos(m_model, window());
}

void ProjectWindow::focusStage()
{
    // The detail column holds the keyboard, so that single-key commands reach the stage.
    if (isVisible() && !m_detail->hasFocus() && !m_detail->isAncestorOf(QApplication::focusWidget()))
        m_detail->setFocus(Qt::OtherFocusReason);
}

// Shared by the stage control and the shortcuts, so it checks again that the stage is enabled and
// not yet selected. It changes the model without calling refresh() itself.
void ProjectWindow::selectStage(ProjectStage stage)
{
    const ProjectDisplay display = shellbinding::display(m_model);
    const auto items = ProjectShell::stages(display, shellbinding::finishedStageView(m_model));
    if (!items)
        return;
    const auto item = std::find_if(items->begin(), items->end(), [stage](const StageItem& i) { return i.stage == stage; });
    if (item == items->end() || !item->isEnabled || item->isSelected)
        return;
    if (display.kind == ProjectDisplay::Kind::finished && !display.isImported) {
        // The cast goes through int, so both stage enums must keep the same order.
        m_model.setFinishedStageView(AppModel::ProjectStage(int(stage)));
        return;
    }
    // A stopped run's Source stage opens its photo and settings for editing.
    if (display.kind != ProjectDisplay::Kind::stopped || !display.jobID || stage != ProjectStage::source)
        return;
    const auto job = m_model.history().job(*display.jobID);
    if (!job)
        return;
    // loadForEdit() comes after the draft is saved, because it puts the old run's photo and
    // settings into the generator.
    m_model.saveComposerAsDraft();
    m_model.coordinator().dismissFinished(job->id);
    m_model.generator().loadForEdit(*job);
    if (m_model.activeScreen() == AppModel::MainScreen::library)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
}

void ProjectWindow::showStopAlert()
{
    const auto& job = m_model.coordinator().currentJob();
    auto* box = new QMessageBox(this);
    m_stopAlert = box;
    box->setObjectName(QStringLiteral("stopAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // Without a current job the question reads "this model" in place of the name.
    box->setText(QStringLiteral("Stop generating \u201C") + (job ? job->name : QStringLiteral("this model"))
                 + QStringLiteral("\u201D?"));
    box->setInformativeText(QStringLiteral("The shape so far is discarded. Your photo and settings stay in the project."));
    // As the one button with the reject role, this also answers Escape, and as the default it
    // answers Enter, so stopping takes a deliberate choice.
    QPushButton* keep = box->addButton(QStringLiteral("Keep Generating"), QMessageBox::RejectRole);
    QPushButton* stop = box->addButton(QStringLiteral("Stop"), QMessageBox::DestructiveRole);
    box->setDefaultButton(keep);
    connect(stop, &QPushButton::clicked, this, [this] { m_model.coordinator().cancel(); });
    // Runs however the box is closed. If the flag stayed set, a later refresh() would ask again.
    connect(box, &QMessageBox::finished, this, [this] { m_model.setStopConfirmationPending(false); });
    box->open();
}

} // namespace sculptory::ui

#include "moc_ProjectWindow.cpp"
