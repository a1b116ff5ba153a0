#pragma once

#include "ui/shell/ProjectShellState.h"
#include "ui/shell/StatusBarState.h"

#include <QObject>

#include <optional>

class QTimer;

namespace sculptory::core {
struct GenerationJob;
}
namespace sculptory::app {
class AppModel;
}

// Reads the application model into the shell's snapshots and carries the window's requests
// back to it. Nothing is cached here: every call reads the model afresh (the imported
// formats' folders are kept in what the caller hands in).
namespace sculptory::ui::shellbinding {

ProjectShellInput shellInput(const app::AppModel& model);
ProjectDisplay display(const app::AppModel& model);
ProjectStage finishedStageView(const app::AppModel& model);
// The format each imported job came in, read from its folder the first time it is asked for
// and kept by the caller: the sidebar asks on every refresh, with every job of the history,
// and an import's folder does not change once written. A folder that cannot be read now is
// read again the next time.
class ImportedFormats {
public:
    // The extension, upper-cased, of the copy of the file an import came from; else that of
    // the job's USDZ, else its GLB; none without either.
    std::optional<QString> of(const core::GenerationJob& job);

private:
    QHash<QString, std::optional<QString>> m_copyByFolder; // by job folder; none: no copy there
};

SidebarSource sidebarSource(const app::AppModel& model, ImportedFormats& formats);
int draftCount(const app::AppModel& model);

QString shellTitle(const app::AppModel& model, const ProjectDisplay& display);
QString shellSubtitle(const app::AppModel& model, const ProjectDisplay& display);
// The running stage's words ("Baking textures"); "Starting" before the first stage.
QString stageText(const app::AppModel& model);

std::optional<core::GenerationJob> historyJob(const app::AppModel& model, const QString& id);

void openSidebarSelection(app::AppModel& model, const SidebarSelection& selection);
void selectLibraryScope(app::AppModel& model, LibraryScope scope);

StatusInputs statusInputs(const app::AppModel& model);
StorageInputs storageInputs(const app::AppModel& model);
QList<AppWarning> activeWarnings(const app::AppModel& model);

// The processor's name from /proc/cpuinfo; "this computer's processor" when unreadable.
QString chipName();

// Whether a workspace is configured and its drive is not mounted (new projects and exports wait).
bool workspaceOffline(const app::AppModel& model);

} // namespace sculptory::ui::shellbinding

namespace sculptory::ui {

// Gathers the change signals of the model and the services the shell reads into one
// `changed`, sent once per turn of the event loop however many values moved.
class ShellWatcher : public QObject {
    Q_OBJECT

public:
    explicit ShellWatcher(app::AppModel& model, QObject* parent = nullptr);

signals:
    void changed();

private slots:
    void schedule();

private:
    QTimer* m_timer;
};

} // namespace sculptory::ui
