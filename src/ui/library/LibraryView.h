#pragma once

// The Library screen: every generation, draft, queued request and imported model of the
// workspace, with its sort and filter menus, the search header, the drafts rows, the browse
// grid, the empty and first-run panels and the offline banner. Files dropped anywhere on it
// are imported or handed to the composer. It takes the application model and keeps only its
// own view state (in `LibraryState`).

#include "core/AppError.h"
#include "core/GenerationJob.h"

#include <QInputDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QToolButton;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class ImageLoader;
}

namespace sculptory::ui::library {

class DraftsSection;
class FirstRunLibraryView;
class LibraryEmptyState;
class LibraryGridModel;
class LibraryGridView;
class LibraryState;
class OfflineBanner;
class SearchHeader;

class LibraryView : public QWidget {
    Q_OBJECT

public:
    explicit LibraryView(app::AppModel& model, QWidget* parent = nullptr);
    ~LibraryView() override;

    LibraryState& state() const { return *m_state; }
    LibraryGridView& grid() const { return *m_grid; }
    LibraryGridModel& gridModel() const { return *m_gridModel; }
    ImageLoader& images() const { return *m_images; }

    // What asks the user (file dialogs) and what reaches the desktop; tests replace them.
    std::function<QStringList()> choosePhotos;
    std::function<void()> openModelFile;
    std::function<QString(const QString& title, const QString& suggestedName, const QString& filter)> chooseSaveFile;
    std::function<void(const QString& path)> reveal;

    // Opens the delete confirmation, the rename dialog, the error alert.
    void confirmDelete(const QList<core::GenerationJob>& jobs);
    void askRename(const core::GenerationJob& job);
    void showError(const core::AppError& error);
    // The actions menu of a job (the context menu and the "More" menu show it).
    void showJobMenu(const core::GenerationJob& job, const QPoint& globalPos);
    // Starts a new project: editor, then the photo chooser.
    void newProject();

    // The dialogs while they are open (tests).
    QMessageBox* deleteConfirmation() const { return m_deleteBox; }
    QInputDialog* renameDialog() const { return m_renameDialog; }
    QMessageBox* errorAlert() const { return m_errorBox; }
    bool isDropTargeted() const { return m_dropTargeted; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void refreshToolbar();
    void buildFilterMenu();
    void buildSortMenu();
    void runEmptyAction(int action);
    void setDropTargeted(bool targeted);

    app::AppModel& m_model;
    LibraryState* m_state;
    ImageLoader* m_images;
    LibraryGridModel* m_gridModel;

    OfflineBanner* m_banner;
    QStackedWidget* m_pages;
    FirstRunLibraryView* m_firstRun;
    QWidget* m_content;
    QToolButton* m_sortButton;
    QToolButton* m_filterButton;
    SearchHeader* m_header;
    DraftsSection* m_drafts;
    LibraryEmptyState* m_draftsEmpty;
    LibraryGridView* m_grid;
    LibraryEmptyState* m_emptyResults;
    DraftsSection* m_matching;
    QWidget* m_dropOverlay;

    QPointer<QMessageBox> m_deleteBox;
    QPointer<QInputDialog> m_renameDialog;
    QPointer<QMessageBox> m_errorBox;
    bool m_dropTargeted = false;
    bool m_refreshQueued = false;
};

} // namespace sculptory::ui::library
