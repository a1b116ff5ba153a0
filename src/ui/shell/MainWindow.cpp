#include "ui/shell/MainWindow.h"

#include "app/AppModel.h"
#include "app/entry/AppDelegate.h"
#include "app/entry/OpenedUrlHandler.h"
#include "app/entry/OpenedUrls.h"
#include "app/system/SupportLinks.h"
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "generation/GenerationCoordinator.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ProjectWindow.h"
#include "ui/shell/RootView.h"
#include "ui/shell/ShellBinding.h"
#include "ui/shell/ViewSlots.h"
#include "ui/shell/WindowPlacement.h"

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
#include <QUrl>
#include <QVBoxLayout>

namespace sculptory::ui {

using app::MenuAction;

namespace {

// The community invite is a configured constant; none is configured yet, so its item stays out.
const QString kCommunityInvite;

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
    setCentralWidget(m_root);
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

    m_activityShortcut = new QShortcut(this);
    m_activityShortcut->setContext(Qt::ApplicationShortcut);
    connect(m_activityShortcut, &QShortcut::activated, this, &MainWindow::openActivityWindow);

    buildMenus();
    connect(m_watcher, &ShellWatcher::changed, this, &MainWindow::refreshMenus);
    refreshMenus();
}

MainWindow::~MainWindow()
{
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
        const MenuAction which = item.action;
        connect(action, &QAction::triggered, this, [this, which] { trigger(which); });
        m_actions.insert(int(which), action);
    }
    for (QMenu* menu : menus)
        menu->setToolTipsVisible(true);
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
            action->setEnabled(false); // no updater controller on this system: updates come with the package
    }
    m_activityShortcut->setKey(app::activityWindowKey(m_model.shortcuts()));
}

void MainWindow::trigger(MenuAction action)
{
    switch (action) {
    case MenuAction::settings: openSettingsWindow(); return;
    case MenuAction::about:
        if (const auto& about = viewSlots().aboutWindow) {
            if (!m_about)
                m_about = about(m_model, nullptr);
            showWindow(m_about);
            return;
        }
        QMessageBox::about(this, QStringLiteral("About Sculptory"),
                           QStringLiteral("Sculptory %1\nPhotographs into textured 3D models, on this computer.")
                               .arg(QCoreApplication::applicationVersion()));
        return;
    case MenuAction::checkForUpdates: return;
    case MenuAction::manageEngines: m_model.setRequestedSettingsPane(app::AppModel::SettingsPane::models); return;
    case MenuAction::quit: close(); return;
    case MenuAction::newGeneration:
        m_model.coordinator().reset();
        m_model.saveComposerAsDraft();
        if (m_model.activeScreen() != app::AppModel::MainScreen::editor)
            m_model.setActiveScreen(app::AppModel::MainScreen::editor);
        return;
    case MenuAction::openImage: {
        QStringList extensions = app::OpenedUrls::photoExtensions();
        extensions += app::OpenedUrls::videoExtensions();
        auto* dialog = new QFileDialog(this, QStringLiteral("Open Image"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(app::OpenedUrls::nameFilter(QStringLiteral("Photos and videos"), extensions));
        connect(dialog, &QFileDialog::urlsSelected, m_opened, &app::OpenedUrlHandler::handle);
        dialog->open();
        return;
    }
    case MenuAction::openProject: {
        auto* dialog = new QFileDialog(this, QStringLiteral("Open Project"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(app::OpenedUrls::nameFilter(QStringLiteral("Sculptory projects"),
                                                           app::OpenedUrls::projectExtensions()));
        connect(dialog, &QFileDialog::urlsSelected, m_opened, [this](const QList<QUrl>& urls) { m_opened->importProjects(urls); });
        dialog->open();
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
    if (!m_settings)
        m_settings = settings(m_model, nullptr);
    showWindow(m_settings);
}

void MainWindow::openExportSheet()
{
    const auto& sheet = viewSlots().exportSheet;
    if (!m_model.exportSheetRequest() || !sheet || m_exportSheet)
        return;
    m_exportSheet = sheet(m_model, this);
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
}

void MainWindow::installDelegateHooks()
{
    if (m_hooksInstalled)
        return;
    m_hooksInstalled = true;
    m_delegate.autosave = [this] { m_model.saveComposerAsDraft(); };
    m_delegate.runningJobName = [this]() -> std::optional<QString> {
        const auto& coordinator = m_model.coordinator();
        if (!coordinator.phase().isGenerating() || !coordinator.currentJob())
            return std::nullopt;
        return coordinator.currentJob()->name;
    };
    m_delegate.stopEngines = [this] { m_model.coordinator().shutdown(); };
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
    // Asked once: once quitting is agreed, a later close (the application's own quit event
    // that follows) asks and saves nothing more.
    if (!m_quitApproved && !m_delegate.shouldTerminate()) {
        event->ignore();
        return;
    }
    m_quitApproved = true;
    event->accept();
    // Closing the main window quits: no other window (Settings, Activity, About) may keep the
    // application running without it, its engine already stopped.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
}

} // namespace sculptory::ui
