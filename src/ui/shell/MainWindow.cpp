#include "ui/shell/MainWindow.h"

#include "app/AppModel.h"
#include "app/entry/AppDelegate.h"
#include "app/entry/OpenedUrlHandler.h"
#include "app/entry/OpenedUrls.h"
#include "app/system/SupportLinks.h"
#include "app/UpdaterService.h"
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "core/UserDefaults.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "ui/shell/BlockedWindowClose.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/QuitProgress.h"
#include "ui/shell/RootView.h"
#include "ui/shell/ShellBinding.h"
#include "ui/shell/ViewSlots.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/shell/WindowUndo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUndoGroup>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace sculptory::ui {

using app::MenuAction;

namespace {

// The community invite is a configured constant; none is configured yet, so its item stays out.
const QString kCommunityInvite;

// The main window's size, place and maximised state (QWidget::saveGeometry), kept across starts.
const QString kGeometryKey = QStringLiteral("mainWindowGeometry");

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

QList<QUrl> fileUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

} // namespace

MainWindow::MainWindow(app::AppModel& model, app::AppDelegate& delegate, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_delegate(delegate)
    , m_root(new RootView(model, this))
    , m_watcher(new ShellWatcher(model, this))
    , m_opened(new app::OpenedUrlHandler(model, this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Sculptory"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    if (const auto geometry = m_model.defaults().dataValue(kGeometryKey))
        restoreGeometry(*geometry);
    WindowPlacement::fitOnScreen(*this); // a smaller screen than the default size, or than last time
    setCentralWidget(m_root);
    new BlockedWindowClose(this);
    connect(m_root->projectWindow(), &ProjectWindow::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title == QLatin1String("Sculptory") ? title : title + QStringLiteral(" — Sculptory"));
    });
    m_root->projectWindow()->openActivity = [this] { openActivityWindow(); };
    viewSlots().showActivityWindow = [this] { openActivityWindow(); };
    viewSlots().showSettingsWindow = [this] { openSettingsWindow(); };
    // A settings pane asked for anywhere (a menu item, an alert's button) opens the window.
    connect(&m_model, &app::AppModel::requestedSettingsPaneChanged, this, [this] {
        if (m_model.requestedSettingsPane())
            openSettingsWindow();
    });
    connect(&m_model, &app::AppModel::exportSheetRequestChanged, this, &MainWindow::openExportSheet);
    connect(m_opened, &app::OpenedUrlHandler::importError, this,
            [this](const core::AppError& error) { showAppError(this, error, &m_model); });
    // What is opened from outside (the file manager, a second start, File › Open Image…)
    // goes to the composer.
    m_opened->ingest = [this](const QList<QUrl>& urls) { m_model.generator().ingest(localPaths(urls)); };
    m_opened->clearComposer = [this] { m_model.generator().clear(false); };
    connect(&m_model, &app::AppModel::draftSaveFailed, this,
            [this](const core::AppError& error) { showAppError(this, error, &m_model); });
    connect(&m_model.updater(), &app::UpdaterService::canCheckForUpdatesChanged, this, &MainWindow::refreshMenus);

    m_activityShortcut = new QShortcut(this);
    m_activityShortcut->setContext(Qt::ApplicationShortcut);
    connect(m_activityShortcut, &QShortcut::activated, this, &MainWindow::openActivityWindow);

    buildMenus();
    connect(m_watcher, &ShellWatcher::changed, this, &MainWindow::refreshMenus);
    refreshMenus();
}

MainWindow::~MainWindow()
{
    rememberGeometry();
    delete m_activity;
    delete m_settings;
    delete m_about;
    delete m_whatsNew;
    viewSlots().showActivityWindow = nullptr;
    viewSlots().showSettingsWindow = nullptr;
}

void MainWindow::buildMenus()
{
    m_items = app::menuItems({kCommunityInvite, app::SupportLinks::website(m_model.defaults()).host()});
    QHash<QString, QMenu*> menus;
    for (const app::MenuItemSpec& item : m_items) {
        QMenu*& menu = menus[item.menu];
        if (!menu)
            menu = menuBar()->addMenu(item.menu == QLatin1String("Sculptory") ? QStringLiteral("&Sculptory")
                                                                               : QLatin1Char('&') + item.menu);
        if (item.separatorBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(item.title);
        action->setToolTip(item.toolTip.isEmpty() ? item.title : item.toolTip);
        action->setStatusTip(item.toolTip);
        if (item.action == MenuAction::settings) {
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
            action->setMenuRole(QAction::PreferencesRole);
        }
        if (item.action == MenuAction::quit) {
            // Ctrl+Q quits from every window of the application, as on the rest of the desktop.
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            action->setShortcutContext(Qt::ApplicationShortcut);
            action->setMenuRole(QAction::QuitRole);
        }
        const MenuAction which = item.action;
        connect(action, &QAction::triggered, this, [this, which] { trigger(which); });
        m_actions.insert(int(which), action);
    }
    for (QMenu* menu : menus)
        menu->setToolTipsVisible(true);
    buildEditMenu(menus.value(QStringLiteral("View")));
}

void MainWindow::buildEditMenu(QMenu* before)
{
    // Undo reaches the steps of the view on screen (a crop of the result screen). A text field
    // with the keyboard keeps Ctrl+Z for its own text.
    auto* edit = new QMenu(QStringLiteral("&Edit"), this);
    menuBar()->insertMenu(before ? before->menuAction() : nullptr, edit);
    m_undo = edit->addAction(QStringLiteral("Undo"));
    m_undo->setObjectName(QStringLiteral("undoAction"));
    m_undo->setShortcut(QKeySequence::Undo);
    connect(m_undo, &QAction::triggered, this, [this] {
        if (QUndoGroup* group = shownUndo(m_root); group && group->canUndo())
            group->undo();
    });
    // The item says what it undoes while the menu is open; its key works whenever a step is there.
    connect(edit, &QMenu::aboutToShow, this, [this] {
        QUndoGroup* group = shownUndo(m_root);
        const bool can = group && group->canUndo();
        m_undo->setEnabled(can);
        m_undo->setText(can ? QStringLiteral("Undo ") + group->undoText() : QStringLiteral("Undo"));
    });
    connect(edit, &QMenu::aboutToHide, this, [this] { m_undo->setEnabled(true); });
}

void MainWindow::refreshMenus()
{
    const bool onboarded = m_model.settings().onboardingComplete();
    for (const app::MenuItemSpec& item : m_items) {
        QAction* action = m_actions.value(int(item.action));
        action->setEnabled(!item.needsOnboarding || onboarded);
        if (item.command)
            action->setShortcut(app::keySequence(*item.command, m_model.shortcuts()));
        if (item.action == MenuAction::toggleConsole)
            action->setText(app::consoleItemTitle(m_model.showLogConsole()));
        if (item.action == MenuAction::checkForUpdates)
            action->setEnabled(m_model.updater().canCheckForUpdates());
    }
    m_activityShortcut->setKey(app::activityWindowKey(m_model.shortcuts()));
}

void MainWindow::trigger(MenuAction action)
{
    switch (action) {
    case MenuAction::settings: openSettingsWindow(); return;
    case MenuAction::about: openAboutWindow(); return;
    case MenuAction::checkForUpdates:
        // The About window says how the check went.
        openAboutWindow();
        m_model.updater().checkForUpdates();
        return;
    case MenuAction::manageEngines: m_model.setRequestedSettingsPane(app::AppModel::SettingsPane::models); return;
    case MenuAction::quit: close(); return;
    case MenuAction::newGeneration: m_root->projectWindow()->newProject(); return;
    case MenuAction::openImage: {
        QStringList extensions = app::OpenedUrls::photoExtensions();
        extensions += app::OpenedUrls::videoExtensions();
        QFileDialog* dialog = openPanel(QStringLiteral("Open Image"),
                                       {app::OpenedUrls::nameFilter(QStringLiteral("Photos and videos"), extensions)});
        // A dialog drawn by Qt itself reports its choice through filesSelected only.
        connect(dialog, &QFileDialog::filesSelected, m_opened,
                [this](const QStringList& files) { m_opened->handle(fileUrls(files)); });
        return;
    }
    case MenuAction::openProject: {
        // Sculptory projects only: models come in through Open Image…'s neighbours (a drop, the
        // file manager), and the panel offers nothing else.
        QFileDialog* dialog = openPanel(QStringLiteral("Open Project"),
                                        {app::OpenedUrls::nameFilter(QStringLiteral("Sculptory projects"),
                                                                     app::OpenedUrls::projectExtensions())});
        connect(dialog, &QFileDialog::filesSelected, m_opened,
                [this](const QStringList& files) { m_opened->importProjects(fileUrls(files)); });
        return;
    }
    case MenuAction::toggleLibrary:
        m_model.setActiveScreen(m_model.activeScreen() == app::AppModel::MainScreen::library
                                    ? app::AppModel::MainScreen::editor
                                    : app::AppModel::MainScreen::library);
        return;
    case MenuAction::toggleConsole: m_model.setShowLogConsole(!m_model.showLogConsole()); return;
    case MenuAction::help: openLink(app::SupportLinks::help(m_model.defaults())); return;
    case MenuAction::whatsNew:
        if (const auto& whatsNew = viewSlots().whatsNewWindow) {
            if (!m_whatsNew)
                m_whatsNew = whatsNew(m_model, nullptr);
            showWindow(m_whatsNew);
        }
        return;
    case MenuAction::welcomeWalkthrough: m_model.settings().setOnboardingComplete(false); return;
    case MenuAction::contactSupport: openLink(app::SupportLinks::contact(m_model.defaults())); return;
    case MenuAction::sendFeedback: openLink(app::SupportLinks::feedback(m_model.defaults())); return;
    case MenuAction::suggestFeature: openLink(app::SupportLinks::wishlist(m_model.defaults())); return;
    case MenuAction::reportBug: {
        const QUrl page = app::SupportLinks::reportBug(m_model.defaults());
        const auto& browser = viewSlots().browserSheet;
        if (QDialog* sheet = browser ? browser(m_model, QStringLiteral("Report a Bug"), page, this) : nullptr) {
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        } else {
            openLink(page);
        }
        return;
    }
    case MenuAction::joinCommunity: openLink(QUrl(kCommunityInvite)); return;
    case MenuAction::visitWebsite: openLink(app::SupportLinks::website(m_model.defaults())); return;
    }
}

QFileDialog* MainWindow::openPanel(const QString& title, const QStringList& filters)
{
    auto* dialog = new QFileDialog(this, title);
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    dialog->open();
    return dialog;
}

void MainWindow::openAboutWindow()
{
    if (const auto& about = viewSlots().aboutWindow) {
        if (!m_about) {
            m_about = about(m_model, nullptr);
            WindowPlacement::placeOnScreen(*m_about, this);
        }
        showWindow(m_about);
        return;
    }
    QMessageBox::about(this, QStringLiteral("About Sculptory"),
                       QStringLiteral("Sculptory %1\nPhotographs into textured 3D models, on this computer.")
                           .arg(QCoreApplication::applicationVersion()));
}

void MainWindow::openLink(const QUrl& url)
{
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void MainWindow::showWindow(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::openSettingsWindow()
{
    const auto& settings = viewSlots().settingsWindow;
    if (!settings)
        return; // the Settings area has not landed: the request stays for when it does
    if (!m_settings) {
        m_settings = settings(m_model, nullptr);
        WindowPlacement::placeOnScreen(*m_settings, this);
    } else if (!m_settings->isVisible() && !WindowPlacement::isFullyOnScreen(*m_settings)) {
        WindowPlacement::placeOnScreen(*m_settings, this); // the screens changed since it was last open
    }
    showWindow(m_settings);
}

void MainWindow::openExportSheet()
{
    // The result screen opens the sheet over its live viewer and takes the request at once;
    // the window opens it only for a request nobody else took, never a second one.
    QTimer::singleShot(0, this, [this] {
        const auto& sheet = viewSlots().exportSheet;
        if (!m_model.exportSheetRequest() || !sheet || m_exportSheet || QApplication::activeModalWidget())
            return;
        showExportSheet();
    });
}

void MainWindow::showExportSheet()
{
    m_exportSheet = viewSlots().exportSheet(m_model, this);
    m_exportSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_exportSheet, &QDialog::finished, this, [this] { m_model.setExportSheetRequest(std::nullopt); });
    m_exportSheet->open();
}

void MainWindow::openActivityWindow()
{
    const bool firstShow = !m_activity;
    if (!m_activity && viewSlots().activityWindow)
        m_activity = viewSlots().activityWindow(m_model, this);
    if (!m_activity) {
        // The Activity overview comes with its own area; until then a small window that
        // names what runs.
        m_activity = new QWidget(this, Qt::Tool);
        m_activity->setObjectName(QStringLiteral("activity"));
        m_activity->setWindowTitle(QStringLiteral("Activity"));
        m_activity->setMinimumSize(380, 120);
        auto* layout = new QVBoxLayout(m_activity);
        auto* label = new QLabel(m_activity);
        label->setObjectName(QStringLiteral("activitySummary"));
        layout->addWidget(label);
        auto update = [this, label] { label->setText(m_model.busyReason().value_or(QStringLiteral("Nothing is running."))); };
        connect(m_watcher, &ShellWatcher::changed, label, update);
        update();
    }
    // A utility window of this one: the desktop keeps it above the main window. It opens in
    // the top-trailing corner of the main window's screen, and later where the user left it
    // as long as that is still on screen.
    if (firstShow)
        WindowPlacement::placeTopTrailing(*m_activity, *this, kActivityMargin);
    else
        WindowPlacement::keepOnScreen(*m_activity);
    m_activity->show();
    m_activity->raise();
    m_activity->activateWindow();
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    m_root->nudgeToFront(0);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    installDelegateHooks();
    m_geometryShown = true;
    // The stage holds the keyboard from the start (never the sidebar's search field).
    QTimer::singleShot(0, m_root->projectWindow(), &ProjectWindow::focusStage);
}

void MainWindow::rememberGeometry()
{
    // Only a window that was on screen has a place worth keeping.
    if (m_geometryShown)
        m_model.defaults().setValue(kGeometryKey, saveGeometry());
}

void MainWindow::installDelegateHooks()
{
    if (m_hooksInstalled)
        return;
    m_hooksInstalled = true;
    m_delegate.autosave = [this](bool mayAsk) {
        const std::optional<core::AppError> failure = m_model.saveComposerAsDraftAndWait();
        if (!failure)
            return true;
        if (!mayAsk) {
            std::fprintf(stderr, "sculptory: %s: %s\n", qPrintable(failure->title()), qPrintable(failure->explanation()));
            return true;
        }
        // Quitting now would lose the project: say so, and stay unless the person insists.
        QMessageBox box(QMessageBox::Warning, failure->title(), failure->title(), QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("draftNotSavedPrompt"));
        box.setInformativeText(failure->explanation() + QStringLiteral("\n\n") + failure->suggestedFix());
        QPushButton* stay = box.addButton(QStringLiteral("Don\u2019t Quit"), QMessageBox::RejectRole);
        box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
        box.setDefaultButton(stay);
        box.exec();
        return box.clickedButton() != stay;
    };
    // A run still writing its input files counts: quitting puts it back in the queue, and it
    // starts again from the beginning at the next launch, as a running one does.
    m_delegate.runningJobName = [this] { return m_model.coordinator().runningJobName(); };
    // Only begins: closeEvent waits for the end with the window showing why.
    m_delegate.stopEngines = [this] {
        m_stoppingJob = m_model.coordinator().runningJobName();
        m_model.coordinator().beginShutdown();
    };
    m_delegate.prompt = [this](const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("quitPrompt"));
        box.setInformativeText(message);
        QPushButton* keep = box.addButton(QStringLiteral("Keep Generating"), QMessageBox::RejectRole);
        box.addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        box.exec();
        return box.clickedButton() == keep;
    };
    m_delegate.installOpenHook([this](const QList<QUrl>& urls) { m_opened->handle(urls); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A close that arrives while the quit question is up waits for its answer.
    if (m_askingToQuit) {
        event->ignore();
        return;
    }
    // Asked once: once quitting is agreed, a later close (the application's own quit event
    // that follows) asks and saves nothing more.
    if (!m_quitApproved) {
        m_askingToQuit = true;
        const bool approved = m_delegate.shouldTerminate();
        m_askingToQuit = false;
        if (!approved) {
            event->ignore();
            return;
        }
    }
    m_quitApproved = true;
    if (!m_model.coordinator().isShutDown()) {
        // The engine stops and the last files are written off the GUI thread; the window
        // stays drawn and says why until they are done, then closes for good.
        event->ignore();
        if (!m_quitProgress) {
            // A process hosting tests is not asked (the delegate stops nothing then), so the
            // engine is stopped here.
            if (!m_model.coordinator().isShuttingDown()) {
                m_stoppingJob = m_model.coordinator().runningJobName();
                m_model.coordinator().beginShutdown();
            }
            connect(&m_model.coordinator(), &generation::GenerationCoordinator::shutdownFinished, this,
                    [this] { close(); }, Qt::QueuedConnection);
            m_quitProgress = new QuitProgress(m_stoppingJob, this);
            m_quitProgress->open();
        }
        return;
    }
    if (m_quitProgress)
        m_quitProgress->hide();
    rememberGeometry();
    event->accept();
    // Closing the main window quits: no other window (Settings, Activity, About) may keep the
    // application running without it, its engine already stopped.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
}

} // namespace sculptory::ui

#include "moc_MainWindow.cpp"
