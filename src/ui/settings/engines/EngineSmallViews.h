#pragma once

// Small views the engine manager places in several spots: the storage line of the Engines
// pane's header, the pack-update capsule, the licence-terms popover and the attributions.

#include "core/GenerationEnums.h"
#include "storage/ModelManifest.h"
#include "ui/settings/SettingsWidgets.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QProgressBar;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class EngineWatch;

// "48 GB on Archive · 612 GB free": the installed models, the workspace drive and its free
// space; empty and hidden without a mounted workspace.
class EnginesStorageSummary : public ThemedLabel {
    Q_OBJECT
public:
    EnginesStorageSummary(app::AppModel& model, QWidget* parent = nullptr);
    std::optional<QString> summaryText() const;
    void setVisible(bool visible) override;

private:
    void refresh();
    app::AppModel& m_model;
    bool m_wanted = true;
};

// Offers an available pack update ("Update"), follows it while it installs (percentage and
// a cancel button) and takes no room otherwise.
class EngineUpdateCapsule : public QWidget {
    Q_OBJECT
public:
    EngineUpdateCapsule(app::AppModel& model, core::EngineKind kind, EngineWatch& watch, QWidget* parent = nullptr);

private:
    void refresh();
    app::AppModel& m_model;
    core::EngineKind m_kind;
    QHBoxLayout* m_layout;
};

// The licence name, its terms and a link to the licence page, in a popup under `anchor`.
class EngineTermsPopover : public QFrame {
    Q_OBJECT
public:
    EngineTermsPopover(app::AppModel& model, const storage::ModelManifest& manifest, QWidget* parent = nullptr);
    static EngineTermsPopover* showBelow(app::AppModel& model, const storage::ModelManifest& manifest, QWidget* anchor);
};

// The attributions the application must show.
QWidget* makeLicensesView(QWidget* parent);

// A capsule-shaped accent button of the small size.
QAbstractButton* makeCapsuleButton(const QString& text, const QString& symbol, QWidget* parent);
// A plain text button of the small size ("Stop", "Cancel").
QAbstractButton* makeQuietButton(const QString& text, QWidget* parent);
// A thin determinate progress bar in the accent colour.
QProgressBar* makeProgressBar(double fraction, QWidget* parent);

// Stops a pack download of `kind`: the installer's running download is cancelled; its own
// code then leaves the installing state.
void cancelPackDownload(app::AppModel& model, core::EngineKind kind);

// Opens the licence page when the address is a valid one.
bool hasLicencePage(const storage::ModelManifest& row);
void openLicencePage(const storage::ModelManifest& row);

} // namespace sculptory::ui::settings
