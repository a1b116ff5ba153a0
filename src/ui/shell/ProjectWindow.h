#pragma once

#include "ui/shell/ProjectShellState.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class ProjectSidebar;
class ShellWatcher;
class StageControl;
class StatusBarView;
class ThemedButton;

// The main window's content once the walkthrough is done: the sidebar on the left; on the
// right a header with the title and subtitle, the stage control (or the library filter) and
// the new-project, activity and export buttons, then the library or the editor, the log
// console when shown, and the status bar. What it shows is derived from the model afresh on
// every change; it keeps nothing of its own.
class ProjectWindow : public QWidget {
    Q_OBJECT

public:
    explicit ProjectWindow(app::AppModel& model, QWidget* parent = nullptr);

    void refresh();

    void open(const SidebarSelection& selection);
    void newProject();
    void selectStage(ProjectStage stage);
    // Gives the keyboard to the detail column (the library or the editor's stage) unless it
    // or something in it has it already.
    void focusStage();

    ProjectSidebar* sidebar() const { return m_sidebar; }
    StatusBarView* statusBar() const { return m_statusBar; }
    StageControl* stageControl() const { return m_stages; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QStackedWidget* detail() const { return m_detail; }
    QLabel* editorPlaceholder() const { return m_editorText; }
    QWidget* libraryView() const { return m_library; }
    QWidget* editorView() const { return m_editor; }
    QToolButton* newProjectButton() const { return m_newButton; }
    ThemedButton* exportButton() const { return m_exportButton; }
    QWidget* libraryFilter() const { return m_kindFilter; }
    QLabel* importedLabel() const { return m_imported; }
    QPlainTextEdit* console() const { return m_console; }
    QMessageBox* stopAlert() const { return m_stopAlert; }
    QSplitter* splitter() const { return m_splitter; }

    // Opens the Activity window.
    std::function<void()> openActivity;

signals:
    // The window title to show ("Sculptory" joins it in the main window's title bar).
    void titleChanged(const QString& title);

private:
    void updateShortcuts();
    void showStopAlert();

    app::AppModel& m_model;
    ShellWatcher* m_watcher;
    QSplitter* m_splitter;
    ProjectSidebar* m_sidebar;
    QLabel* m_title;
    QLabel* m_subtitle;
    StageControl* m_stages;
    QLabel* m_imported;
    QWidget* m_kindFilter;
    QButtonGroup* m_kinds;
    QToolButton* m_newButton;
    QToolButton* m_activityButton;
    ThemedButton* m_exportButton;
    QStackedWidget* m_detail;
    QLabel* m_libraryText;
    QLabel* m_editorText;
    QWidget* m_library = nullptr; // the library area's view, once it has landed
    QWidget* m_editor = nullptr;  // the editor area's view, once it has landed
    QWidget* m_consoleView = nullptr;
    QPlainTextEdit* m_console;
    StatusBarView* m_statusBar;
    QPointer<QMessageBox> m_stopAlert;
    QShortcut* m_stageShortcuts[3];
    QShortcut* m_infoShortcut;
    QShortcut* m_exportShortcut;
};

} // namespace sculptory::ui
