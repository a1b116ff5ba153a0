#pragma once

// The two questions asked before an engine is got: where the user is using it (for a licence
// that excludes some places) and whether they accept its model licence (when it sets
// conditions). One object per host (the Engines pane, the details sheet, the backend tab);
// the hosts differ only in their install step and in what follows "I am not in those places".
// Agreeing records nothing: the licence question is asked again at the next get.

#include "storage/ModelManifest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include <QMessageBox>
class QWidget;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::settings {

class InstallPrompts : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(const storage::ModelManifest& row)>;

    // `install` is the host's install step; `afterOutside` what follows the answer "I am not
    // in those places" when the row has no licence note (the install step unless given).
    InstallPrompts(app::AppModel& model, QWidget* host, Step install, Step afterOutside = {});

    // Getting a row: the region question when its territory is unanswered, else the licence
    // question when it has a note, then, when its engine is to be built here from sources not
    // yet shown, where it fetches from; then the install step. Nothing is asked or offered for
    // an engine that cannot run here or lacks a source: its reason becomes the install failure.
    void get(const storage::ModelManifest& row);
    // Asks the territory question for `row` ("Change answer…").
    void askRegion(const storage::ModelManifest& row);
    void askLicence(const storage::ModelManifest& row);

    // The question showing now, if any (tests answer it).
    QMessageBox* current() const { return m_box; }
    const std::optional<storage::ModelManifest>& regionPrompt() const { return m_regionPrompt; }
    const std::optional<storage::ModelManifest>& licensePrompt() const { return m_licensePrompt; }
    const std::optional<storage::ModelManifest>& sourcesPrompt() const { return m_sourcesPrompt; }
    // How a licence page is opened; the desktop's browser by default.
    std::function<void(const QString& url)> openPage;

signals:
    void promptShown(const QString& title);

private:
    // The checks every answer passes before `step`: the row can still be completed, and the
    // sources of a build here were agreed to.
    void proceed(const storage::ModelManifest& row, const Step& step);
    void askSources(const storage::ModelManifest& row, const Step& step);

    app::AppModel& m_model;
    QWidget* m_host;
    Step m_install;
    Step m_afterOutside;
    QPointer<QMessageBox> m_box;
    std::optional<storage::ModelManifest> m_regionPrompt;
    std::optional<storage::ModelManifest> m_licensePrompt;
    std::optional<storage::ModelManifest> m_sourcesPrompt;
};

} // namespace sculptory::ui::settings
