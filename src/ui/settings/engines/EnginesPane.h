#pragma once

// The Engines pane: every engine the user may get as one row in a card, the tag of the engine
// new projects use, the details sheet, the questions before an install, and removal of an
// engine's model files with the dependencies no other installed engine needs.

#include "core/AppError.h"
#include "storage/ModelManifest.h"
#include "ui/settings/engines/EngineDetailsSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QMessageBox>
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {
class ThemedLabel;
}

namespace sculptory::ui::settings {

class EngineListRow;
class EngineWatch;
class InstallPrompts;

class SearchQuery;

class EnginesPane : public QWidget {
    Q_OBJECT
public:
    EnginesPane(app::AppModel& model, SearchQuery* search, QWidget* parent = nullptr);

    QList<EngineListRow*> rows() const { return m_rows; }
    EngineListRow* row(const QString& id) const;
    InstallPrompts& prompts() const { return *m_prompts; }
    // The engine that carries the tag, and the tag's text.
    std::optional<std::pair<QString, QString>> defaultTag() const;

    // What a row's buttons do.
    void beginInstall(const storage::ModelManifest& row);
    void askRemove(const storage::ModelManifest& row);
    void openDetails(const storage::ModelManifest& row);
    // Deletes the model files of `engine` and of its dependencies that no other installed or
    // downloading engine names, one after another on a worker; `done` follows on this thread.
    void remove(const storage::ModelManifest& engine, std::function<void()> done = {});
    bool isRemoving() const { return m_removing; }

    QMessageBox* removalPrompt() const { return m_removePrompt; }
    ModelDetailsSheet* detailsSheet() const { return m_details; }
    // How the wishlist page is opened; the desktop's browser by default.
    std::function<void(const QUrl&)> openUrl;

signals:
    void removalFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void showError(const core::AppError& error);

    app::AppModel& m_model;
    SearchQuery* m_search;
    EngineWatch* m_watch;
    InstallPrompts* m_prompts;
    QVBoxLayout* m_card = nullptr;
    QList<EngineListRow*> m_rows;
    QStringList m_listedIDs;
    ThemedLabel* m_failure = nullptr;
    QPointer<QMessageBox> m_removePrompt;
    QPointer<ModelDetailsSheet> m_details;
    bool m_removing = false;
};

} // namespace sculptory::ui::settings
