#pragma once

// The Storage pane: how the library drive is used and warnings about space, where the library
// and the engines live (with the pick-and-confirm flows that change them), how long
// in-between files stay, clearing temporary files, and where exports go.

#include <QWidget>

#include <optional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sculptory::core {
class AppError;
}
namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class LinkText;
class ThemedLabel;
}

namespace sculptory::ui::settings {

class PopupPicker;
class SearchableRow;
class SearchQuery;
class UsageBar;

class StoragePane : public QWidget {
    Q_OBJECT
public:
    StoragePane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr);

    // The library folder flow: panel, then "Use this library folder?".
    void pickWorkspaceParent();
    // The engine location flow: busy check, panel, then "Move the engines?".
    void pickEngineRoot();
    // Measures free space and folder sizes again.
    void refresh();

    const std::optional<QString>& pendingWorkspace() const { return m_pendingWorkspace; }
    const std::optional<QString>& pendingEngineRoot() const { return m_pendingEngineRoot; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void adopt(const QString& folder);
    void cleanTemp();
    void chooseExportsFolder();
    void chooseExports(const QString& tag);
    void showError(const core::AppError& error);
    void rebuild();
    void updateUsage();

    app::AppModel& m_model;
    SearchQuery* m_search;
    std::optional<QString> m_pendingWorkspace;
    std::optional<QString> m_pendingEngineRoot;

    ThemedLabel* m_driveName;
    ThemedLabel* m_usageStatus;
    QProgressBar* m_measuring;
    UsageBar* m_bar;
    QList<ThemedLabel*> m_legend;
    QVBoxLayout* m_warnings;

    QLabel* m_libraryDetail;
    LinkText* m_showLibrary;
    QPushButton* m_changeLibrary;
    SearchableRow* m_engineRow;
    QLabel* m_engineDetail;
    ThemedLabel* m_moveStatus;
    QProgressBar* m_moveProgress;
    ThemedLabel* m_movePercent;
    QPushButton* m_moveEngines;
    QPushButton* m_cancelMove;
    PopupPicker* m_retention;
    QPushButton* m_clearTemp;
    QLabel* m_exportsDetail;
    PopupPicker* m_exports;
    QWidget* m_exportLinks;
};

} // namespace sculptory::ui::settings
