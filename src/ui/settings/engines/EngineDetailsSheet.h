#pragma once

// The details of one engine in a sheet: name, licence and state pills, a summary, facts about
// disk and memory, the model cards of the engine and its dependencies with their actions, the
// Runtime card of its engine pack, notices about its licence, and a turntable of what the
// engine has made when the showcase has examples of it.

#include "storage/ModelManifest.h"

#include <QDialog>
#include <QPointer>

#include <optional>

#include <functional>

#include <QMessageBox>
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::showcase {
class ModelShowcaseTurntable;
}

namespace sculptory::ui::settings {

class EngineWatch;
class InstallPrompts;

class ModelDetailsSheet : public QDialog {
    Q_OBJECT
public:
    ModelDetailsSheet(app::AppModel& model, storage::ModelManifest manifest, QWidget* parent = nullptr);

    const storage::ModelManifest& manifest() const { return m_manifest; }
    InstallPrompts& prompts() const { return *m_prompts; }
    // Removes the engine's files once confirmed; the Engines pane's removal (with the
    // dependencies no other engine needs) unless replaced.
    std::function<void(const storage::ModelManifest&)> removeEngine;
    bool isDefault() const;
    QString summaryLine() const;
    QMessageBox* removalPrompt() const { return m_deletePrompt; }

private:
    // Installs the missing pack; through Get when its build sources were not shown yet.
    void installPack();
    void refresh();
    QWidget* factTiles();
    QWidget* manageCard(const storage::ModelManifest& row, bool dependency);
    QWidget* runtimeCard();
    void download(const storage::ModelManifest& row);
    // Why `row` cannot be downloaded for this engine (the engine cannot run here, or the row
    // has no source with checksums); none when it can.
    std::optional<QString> downloadBlocker(const storage::ModelManifest& row) const;
    void askDelete(const storage::ModelManifest& row);
    bool gated() const;

    app::AppModel& m_model;
    storage::ModelManifest m_manifest;
    EngineWatch* m_watch;
    InstallPrompts* m_prompts;
    QVBoxLayout* m_headerPills = nullptr;
    QWidget* m_header = nullptr;
    QVBoxLayout* m_body = nullptr;
    QPointer<QMessageBox> m_deletePrompt;
    // Kept across refreshes, so its example and fade carry on while the cards change.
    QPointer<showcase::ModelShowcaseTurntable> m_turntable;
};

} // namespace sculptory::ui::settings
