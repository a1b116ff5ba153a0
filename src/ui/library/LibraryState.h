#pragma once

// The Library screen's own state (date window, model filter, selection) and every value it
// derives from the application model: the filter, the shown jobs, the engines in the
// history, the matching drafts. Its operations are the screen's actions: select, open,
// delete, rename, export a selection, route a drop, start a project, open a draft.
// Widgets bind to its signals; it knows no widget.

#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "generation/DraftRecord.h"
#include "ui/library/LibraryFilter.h"
#include "ui/library/LibraryTexts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sculptory::app {
class AppModel;
class OpenedUrlHandler;
}
namespace sculptory::exporting {
class ExportManager;
enum class ExportFormat;
}

namespace sculptory::ui::library {

class LibraryState : public QObject {
    Q_OBJECT

public:
    // The clock the date window and short dates read; the real one unless a test sets one.
    using Clock = std::function<QDateTime()>;

    explicit LibraryState(app::AppModel& model, QObject* parent = nullptr);
    ~LibraryState() override;

    app::AppModel& model() const { return m_model; }
    void setClock(Clock clock);
    QDateTime now() const { return m_clock(); }

    // --- View state ------------------------------------------------------------------------
    LibraryFilter::DateWindow window() const { return m_window; }
    void setWindow(LibraryFilter::DateWindow window);
    const std::optional<QString>& modelFilter() const { return m_modelFilter; }
    void setModelFilter(const std::optional<QString>& id);
    // "Clear filters": date window and model only.
    void clearFilters();

    const QSet<QString>& selection() const { return m_selection; }
    // Toggling adds or removes the job; otherwise the selection becomes exactly the job.
    void select(const QString& jobID, bool toggling);
    void clearSelection();

    // --- Derived values ----------------------------------------------------------------------
    bool isSearching() const;
    LibraryFilter filter() const;
    // The jobs the grid shows, in order (recomputed only when something it reads changed).
    const QList<GenerationJob>& filteredJobs() const;
    QList<EngineEntry> modelsInHistory() const;
    std::optional<QString> activeModelName() const;
    std::optional<QString> activeFilterLabel() const;
    QList<generation::DraftRecord> matchingDrafts() const;
    bool showsQueue() const;
    bool libraryIsEmpty() const;
    // The shown jobs that are selected, in shown order.
    QList<GenerationJob> selectedJobs() const;

    // The short engine name of an id, remembered (the catalogue is fixed while the program runs).
    std::optional<QString> engineName(const QString& id) const;

    RunSnapshot runSnapshot() const;
    std::optional<LiveProgress> live(const GenerationJob& job) const;
    // Whether the job's folder is there; remembered per job until the workspace's mount
    // state or configuration changes, so painting never waits on a disk.
    bool isAvailable(const GenerationJob& job) const;
    // The live run may not be deleted from under its engine.
    bool mayDelete(const GenerationJob& job) const;

    // --- Actions ---------------------------------------------------------------------------
    // Shows a finished job in the editor.
    void open(const GenerationJob& job);
    // A double click on a card: the job's screen by its status.
    void openFromCard(const GenerationJob& job);
    // The progress of the live run in the editor.
    void showLiveProgress();
    // The job's details (failed, cancelled or interrupted) in the editor.
    void showDetails(const GenerationJob& job);
    // Deletes each job in order; the live run is skipped. Empties the selection. Returns the
    // last error, if any.
    std::optional<core::AppError> deleteJobs(const QList<GenerationJob>& jobs);
    // Renames the history's current record with the id; blank names and vanished jobs
    // change nothing. Returns whether a name was written.
    bool rename(const QString& jobID, const QString& text);
    // Exports the selected jobs; `revealFolder` receives the folder, `onError` a failure.
    void bulkExport(exporting::ExportFormat format, std::function<void(const QString&)> revealFolder,
                    std::function<void(const core::AppError&)> onError);
    void removeQueued(const QUuid& id);
    // Routes dropped files: projects, else models, else photos and videos to the composer.
    // Returns false when nothing in the drop could be used.
    bool handleDrop(const QStringList& paths);
    // Reset, save the composer as a draft, editor; `choosePhotos` then asks for photos.
    void newProject(const std::function<QStringList()>& choosePhotos);
    void openDraft(const generation::DraftRecord& draft);
    void deleteDraft(const generation::DraftRecord& draft);
    // The generator reloads the job, with another preset or engine when given, and starts.
    void regenerate(const GenerationJob& job, std::optional<core::GenerationPreset> preset,
                    std::optional<QString> generatorID);
    // Reloads the job's inputs into the editor without starting.
    void regenerateWithSameSettings(const GenerationJob& job);
    // Dismisses the finished job, reloads it and starts a run; stays on the Library.
    void retry(const GenerationJob& job);

    // The export service of the window; created on first use and shared through the model.
    exporting::ExportManager& exporter() const;
    app::OpenedUrlHandler& opener() const { return *m_opener; }

signals:
    // The shown jobs, the sections or the texts may have changed.
    void changed();
    void selectionChanged();
    // The live run's progress moved (cards of the live job repaint).
    void liveChanged();
    // A job's folder availability is unknown again (the workspace came or went).
    void availabilityChanged();
    // An error to show in the screen's alert.
    void errorRaised(const sculptory::core::AppError& error);

private:
    void invalidate();
    void pruneSelection();

    app::AppModel& m_model;
    Clock m_clock;
    LibraryFilter::DateWindow m_window = LibraryFilter::DateWindow::any;
    std::optional<QString> m_modelFilter;
    QSet<QString> m_selection;
    app::OpenedUrlHandler* m_opener;

    mutable bool m_dirty = true;
    mutable QList<GenerationJob> m_filtered;
    mutable QHash<QString, bool> m_available;
    mutable QHash<QString, std::optional<QString>> m_engineNames;
};

} // namespace sculptory::ui::library
