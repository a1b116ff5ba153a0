#pragma once

// The developer tab "Engine backend": the backend in use and its health, one row per engine
// pack (install, download and verification progress, cancel, update, remove), the last install
// failure with a report for support, the models folder and the TRELLIS.2 folder override, and
// a warning while the workspace drive runs low.

#include "core/GenerationEnums.h"
#include "storage/ModelFolderValidator.h"
#include "storage/ModelManifest.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMessageBox>
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class EngineWatch;
class InstallPrompts;

class EngineBackendTab : public QWidget {
    Q_OBJECT
public:
    explicit EngineBackendTab(app::AppModel& model, QWidget* parent = nullptr);

    // The engine kinds listed, in order (Photo Scan last).
    QList<core::EngineKind> manageableEngines() const;
    std::optional<storage::ModelManifest> manifest(core::EngineKind kind) const;
    void beginInstall(core::EngineKind kind);
    InstallPrompts& prompts() const { return *m_prompts; }
    QWidget* packRow(core::EngineKind kind) const;
    // Asks before removing the installed pack version of `kind`.
    void askRemovePack(core::EngineKind kind);
    QMessageBox* removalPrompt() const { return m_removePrompt; }
    // Chooses the TRELLIS.2 folder override; a folder dialog unless replaced (tests).
    std::function<std::optional<QString>()> chooseFolder;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* buildPackRow(core::EngineKind kind);
    void copyFailureDetails(const QString& failure);

    app::AppModel& m_model;
    EngineWatch* m_watch;
    InstallPrompts* m_prompts;
    QVBoxLayout* m_layout = nullptr;
    storage::ModelFolderValidation m_validation;
    QPointer<QMessageBox> m_removePrompt;
    QTimer* m_ticker = nullptr;
};

} // namespace sculptory::ui::settings
