#pragma once

#include "ui/shell/ProjectShellState.h"
#include "ui/shell/ShellBinding.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QInputDialog;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QShortcut;
class QStandardItemModel;

namespace sculptory::core {
struct GenerationJob;
}
namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

class HoverIconButton;
class SidebarListModel;
class SidebarThumbnails;

// The left column of the project window: the three library scopes with their counts, then
// every project the user can reach, filtered by the library's search text. Every choice goes
// to the window through `open`; the sidebar never changes what is selected by itself.
class ProjectSidebar : public QWidget {
    Q_OBJECT

public:
    ProjectSidebar(app::AppModel& model, std::function<void(const SidebarSelection&)> open,
                   std::function<void()> newProject, QWidget* parent = nullptr);

    // Reads the model again (rows, counts, search text, shortcut).
    void refresh();
    // The window's current selection; none selects no row.
    void setSelection(const std::optional<SidebarSelection>& selection);

    // The context menu of a row (null for rows that have none); the caller owns it.
    QMenu* menuFor(const SidebarProject& row);
    // The rename alert and delete confirmation for a job (window-modal, deleted on close).
    QInputDialog* askRename(const core::GenerationJob& job);
    QMessageBox* askDelete(const core::GenerationJob& job);

    QListView* scopeList() const { return m_scopes; }
    QListView* projectList() const { return m_projects; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* emptyLabel() const { return m_empty; }
    HoverIconButton* newProjectButton() const { return m_newButton; }
    SidebarListModel* projectModel() const { return m_model; }

    // Reveals a job folder; the file manager by default (tests record the call).
    std::function<void(const QString&)> reveal;

private:
    void applySelection();
    void deleteJob(const core::GenerationJob& job);
    void showMenuAt(const QPoint& position);

    app::AppModel& m_app;
    std::function<void(const SidebarSelection&)> m_open;
    std::function<void()> m_newProject;
    std::optional<SidebarSelection> m_selection;
    bool m_applyingSelection = false;
    shellbinding::ImportedFormats m_importedFormats;

    QLineEdit* m_search;
    QShortcut* m_searchShortcut;
    QStandardItemModel* m_scopeModel;
    QListView* m_scopes;
    HoverIconButton* m_newButton;
    SidebarThumbnails* m_thumbnails;
    SidebarListModel* m_model;
    QListView* m_projects;
    QLabel* m_empty;
};

} // namespace sculptory::ui
