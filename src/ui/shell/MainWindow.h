#pragma once

#include "app/entry/MenuCommands.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QDialog;
class QFileDialog;
class QMenu;
class QShortcut;

namespace sculptory::app {
class AppDelegate;
class AppModel;
class OpenedUrlHandler;
}

namespace sculptory::ui {

class RootView;
class ShellWatcher;

// The main window: the root view, the menu bar and the quit question. Closing it is the
// application's quit request, answered by the delegate (see requestApplicationQuit()).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1060, 720};
    static constexpr QSize kMinimumSize{920, 640};
    // How far the Activity window first opens from the screen's top and trailing edges.
    static constexpr int kActivityMargin = 16;

    MainWindow(app::AppModel& model, app::AppDelegate& delegate, QWidget* parent = nullptr);
    ~MainWindow() override;

    RootView* rootView() const { return m_root; }
    app::OpenedUrlHandler* openedUrls() const { return m_opened; }
    QAction* action(app::MenuAction action) const { return m_actions.value(int(action)); }
    QWidget* activityWindow() const { return m_activity; }

    // Opens links of the Help menu; the desktop's default browser unless a test sets it.
    std::function<bool(const QUrl&)> openUrl;

    // Brings the window forward (a second start asked for it).
    void bringToFront();
    void openActivityWindow();
    void openSettingsWindow();
    void openAboutWindow();
    QWidget* settingsWindow() const { return m_settings; }
    void refreshMenus();
    // Quitting is agreed; the window closes once the engine has stopped and the files are written.
    bool isQuitting() const { return m_quitApproved; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildEditMenu(QMenu* before);
    void trigger(app::MenuAction action);
    void installDelegateHooks();

    app::AppModel& m_model;
    app::AppDelegate& m_delegate;
    RootView* m_root;
    ShellWatcher* m_watcher;
    app::OpenedUrlHandler* m_opened;
    QHash<int, QAction*> m_actions;
    QList<app::MenuItemSpec> m_items;
    void openExportSheet();
    void showExportSheet();
    void openLink(const QUrl& url);
    // A window-modal file panel over this window that deletes itself once answered.
    QFileDialog* openPanel(const QString& title, const QStringList& filters);
    void rememberGeometry();
    static void showWindow(QWidget* window);

    QPointer<QWidget> m_activity;
    QPointer<QWidget> m_settings;
    QPointer<QWidget> m_about;
    QPointer<QWidget> m_whatsNew;
    QPointer<QDialog> m_exportSheet;
    QShortcut* m_activityShortcut;
    QAction* m_undo = nullptr;
    bool m_hooksInstalled = false;
    bool m_quitApproved = false;
    std::optional<QString> m_stoppingJob; // the run the agreed quit stops
    QPointer<QDialog> m_quitProgress;
    bool m_askingToQuit = false;
    bool m_geometryShown = false;
};

} // namespace sculptory::ui
