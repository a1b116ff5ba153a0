/*
 * Keeps the Library's own choices (date window, engine filter, selection), joins them with the
 * search settings of the app model, and carries out the actions offered on jobs and drafts.
 * Changes in the app's stores are sorted by what they affect, so that progress or a selection
 * costs listeners less than a new list. The filtered list is built on demand: invalidate() marks
 * it stale and the next filteredJobs() rebuilds it. Actions that load something into the editor
 * first reset the coordinator, then fill the generator.
 */
#include "ui/library/LibraryState.h"

#include "app/AppModel.h"
#include "app/entry/OpenedUrlHandler.h"
#include "app/entry/OpenedUrls.h"
#include "core/AppSettings.h"
#include "export/ExportManager.h"
#include "generation/DraftStore.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/shell/JobCommands.h"

#include <QFileInfo>
#include <QUrl>

namespace sculptory::ui::library {

using app::AppModel;
using core::JobStatus;

namespace {

// The cases are written out by name, so the two enums need not share their numbers; the last
// return serves values outside the enum.
LibraryFilter::Scope scopeOf(AppModel::LibraryScope scope)
{
    switch (scope) {
    case AppModel::LibraryScope::all: return LibraryFilter::Scope::all;
    case AppModel::LibraryScope::drafts: return LibraryFilter::Scope::drafts;
    case AppModel::LibraryScope::imported: return LibraryFilter::Scope::imported;
    }
    return LibraryFilter::Scope::all;
}

} // namespace

LibraryState::LibraryState(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_opener(new app::OpenedUrlHandler(model, this))
{
    // The opener hands over URLs, while the generator takes local paths.
    m_opener->ingest = [this](const QList<QUrl>& urls) {
        QStringList paths;
        for (const QUrl& url : urls)
            paths << url.toLocalFile();
        m_model.generator().ingest(paths);
    };
    connect(m_opener, &app::OpenedUrlHandler::importError, this, &LibraryState::errorRaised);

    // Each of these is an input of filter(), so a change must also mark the cached list as stale.
    for (auto signal : {&AppModel::librarySearchChanged, &AppModel::libraryScopeChanged, &AppModel::libraryKindChanged,
                        &AppModel::librarySortChanged, &AppModel::librarySearchEnginesChanged,
                        &AppModel::librarySearchFileTypesChanged})
        connect(&model, signal, this, &LibraryState::invalidate);
    // Pruned first, so that whoever hears `changed` finds no ids of removed jobs in the selection.
    connect(&model.history(), &generation::GenerationHistoryStore::jobsChanged, this, [this] {
        pruneSelection();
        invalidate();
    });
    // Drafts, like the queue below, are no input of the filtered list, so listeners are told but
    // the cache stays.
    connect(&model.drafts(), &generation::DraftStore::draftsChanged, this, &LibraryState::changed);
    auto& coordinator = model.coordinator();
    connect(&coordinator, &generation::GenerationCoordinator::queueChanged, this, &LibraryState::changed);
    // These can come in quick succession during a run, and therefore go to a signal that rebuilds
    // no list.
    for (auto signal : {&generation::GenerationCoordinator::phaseChanged, &generation::GenerationCoordinator::currentJobChanged,
                        &generation::GenerationCoordinator::percentChanged, &generation::GenerationCoordinator::currentStageChanged,
                        &generation::GenerationCoordinator::isPausedChanged})
        connect(&coordinator, signal, this, &LibraryState::liveChanged);
    // A mounted volume or a new workspace setting can make any job folder appear or vanish. The
    // cache is emptied before the signals, or listeners would read the old answers again.
    auto forgetAvailability = [this] {
        m_available.clear();
        emit availabilityChanged();
        emit changed();
    };
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this, forgetAvailability);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::configChanged, this, forgetAvailability);
}

LibraryState::~LibraryState() = default;

void LibraryState::setClock(Clock clock)
{
    // The date window is measured from the clock, so another clock can give another list.
    m_clock = std::move(clock);
    invalidate();
}

void LibraryState::setWindow(LibraryFilter::DateWindow window)
{
    if (m_window == window)
        return;
    m_window = window;
    invalidate();
}

void LibraryState::setModelFilter(const std::optional<QString>& id)
{
    if (m_modelFilter == id)
        return;
    m_modelFilter = id;
    invalidate();
}

void LibraryState::clearFilters()
{
    // Worked out before the fields are reset, so that clearing both filters sends one signal, and
    // clearing none sends no signal.
    const bool change = m_window != LibraryFilter::DateWindow::any || m_modelFilter;
    m_window = LibraryFilter::DateWindow::any;
    m_modelFilter.reset();
    if (change)
        invalidate();
}

void LibraryState::select(const QString& jobID, bool toggling)
{
    if (toggling) {
        // remove() tells whether the id was there, so a single call both tests and deselects.
        if (!m_selection.remove(jobID))
            m_selection.insert(jobID);
    } else {
        // Only a card that is already the sole selection changes nothing: with a and b selected, a
        // plain click on a still reduces the selection to a.
        if (m_selection.size() == 1 && m_selection.contains(jobID))
            return;
        m_selection = {jobID};
    }
    emit selectionChanged();
}

void LibraryState::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    emit selectionChanged();
}

bool LibraryState::isSearching() const
{
    // A search of nothing but blanks does not count as searching.
    return !LibraryFilter::trimmed(m_model.librarySearch()).isEmpty();
}

LibraryFilter LibraryState::filter() const
{
    LibraryFilter f;
    f.query = m_model.librarySearch();
    f.window = m_window;
    f.modelID = m_modelFilter;
    f.scope = scopeOf(m_model.libraryScope());
    // The kind applies only while the scope is `all`; under drafts or imported it is ignored. The
    // cast goes by number, so both kind enums must list their values in the same order.
    f.kind = f.scope == LibraryFilter::Scope::all ? LibraryFilter::Kind(int(m_model.libraryKind())) : LibraryFilter::Kind::all;
    f.searchEngines = m_model.librarySearchEngines();
    f.searchFileTypes = m_model.librarySearchFileTypes();
    f.sort = m_model.librarySort() == AppModel::LibrarySort::name ? LibraryFilter::Sort::name : LibraryFilter::Sort::recent;
    return f;
}

// The reference leads into the cache, whose contents change at the next rebuild; a caller that
// needs the jobs for longer must copy them.
const QList<GenerationJob>& LibraryState::filteredJobs() const
{
    if (m_dirty) {
        m_filtered = filter().apply(m_model.history().jobs(), m_clock(), [this](const QString& id) { return engineName(id); });
        m_dirty = false;
    }
    return m_filtered;
}

QList<EngineEntry> LibraryState::modelsInHistory() const
{
    // The namespace is needed because this member hides the free function of the same name.
    return library::modelsInHistory(m_model.history().jobs(), [this](const QString& id) { return engineName(id); });
}

std::optional<QString> LibraryState::engineName(const QString& id) const
{
    // An id without a name is stored as well, so that it too is looked up only once.
    const auto found = m_engineNames.constFind(id);
    if (found != m_engineNames.constEnd())
        return *found;
    const std::optional<QString> name = modelName(id);
    m_engineNames.insert(id, name);
    return name;
}

// Empty without an engine filter, and also when no job in the history has the chosen engine any
// more.
std::optional<QString> LibraryState::activeModelName() const
{
    if (!m_modelFilter)
        return std::nullopt;
    for (const EngineEntry& entry : modelsInHistory())
        if (entry.id == *m_modelFilter)
            return entry.name;
    return std::nullopt;
}

std::optional<QString> LibraryState::activeFilterLabel() const
{
    return library::activeFilterLabel(m_window, activeModelName());
}

QList<generation::DraftRecord> LibraryState::matchingDrafts() const
{
    // Drafts match by name only, whatever the case of the letters. A blank search gives none
    // rather than all of them.
    const QString query = LibraryFilter::trimmed(m_model.librarySearch());
    QList<generation::DraftRecord> result;
    if (query.isEmpty())
        return result;
    for (const auto& draft : m_model.drafts().drafts())
        if (draft.name.contains(query, Qt::CaseInsensitive))
            result << draft;
    return result;
}

bool LibraryState::showsQueue() const
{
    // Waiting requests have not passed through the filter, so they are shown only while nothing
    // narrows the list.
    return m_model.libraryScope() == AppModel::LibraryScope::all && m_model.libraryKind() == AppModel::LibraryKind::all
        && !filter().isNarrowing() && !m_model.coordinator().queue().isEmpty();
}

bool LibraryState::libraryIsEmpty() const
{
    // Looks at the unfiltered stores, so a search without hits does not pass for an empty Library.
    return m_model.history().jobs().isEmpty() && m_model.drafts().drafts().isEmpty()
        && m_model.coordinator().queue().isEmpty();
}

// In the order shown. A selected job that the filter hides is left out here, though its id stays
// in the selection and counts again once the job is back in view.
QList<GenerationJob> LibraryState::selectedJobs() const
{
    QList<GenerationJob> jobs;
    for (const auto& job : filteredJobs())
        if (m_selection.contains(job.id))
            jobs << job;
    return jobs;
}

// Gathers the coordinator's values in one place, so that liveProgress() judges a job from a plain
// value.
RunSnapshot LibraryState::runSnapshot() const
{
    const auto& coordinator = m_model.coordinator();
    RunSnapshot run;
    run.generating = coordinator.phase().isGenerating();
    if (coordinator.currentJob())
        run.currentJobID = coordinator.currentJob()->id;
    run.percent = coordinator.percent();
    run.stage = coordinator.currentStage();
    run.paused = coordinator.isPaused();
    return run;
}

std::optional<LiveProgress> LibraryState::live(const GenerationJob& job) const
{
    return liveProgress(job, runSnapshot());
}

// Asks the disk once for each job id and keeps the answer until the workspace changes or the job
// is deleted, since painting and hovering ask often. A job without a folder path counts as absent.
bool LibraryState::isAvailable(const GenerationJob& job) const
{
    const auto found = m_available.constFind(job.id);
    if (found != m_available.constEnd())
        return *found;
    const bool exists = !job.jobFolderPath.isEmpty() && QFileInfo::exists(job.jobFolderPath);
    m_available.insert(job.id, exists);
    return exists;
}

bool LibraryState::mayDelete(const GenerationJob& job) const
{
    const auto& current = m_model.coordinator().currentJob();
    // Only the job being generated is protected; once the run is over, the current job may be
    // deleted as well.
    return !(m_model.coordinator().phase().isGenerating() && current && current->id == job.id);
}

void LibraryState::open(const GenerationJob& job)
{
    // The coordinator learns of the job before the screen changes, so the editor comes up with it.
    m_model.coordinator().showCompletedJob(job);
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
}

void LibraryState::openFromCard(const GenerationJob& job)
{
    switch (job.status) {
    case JobStatus::completed:
        // A finished job whose folder is not there stays closed, and no error is raised.
        if (isAvailable(job))
            open(job);
        return;
    case JobStatus::running:
        // The stored status alone does not prove a run: without live progress the record is shown
        // as details instead.
        if (live(job)) {
            showLiveProgress();
            return;
        }
        showDetails(job);
        return;
    case JobStatus::failed:
    case JobStatus::cancelled: showDetails(job); return;
    }
}

void LibraryState::showLiveProgress()
{
    // With no viewed job set, an older one does not stand in front of the current run.
    m_model.coordinator().setViewedJob(std::nullopt);
    m_model.coordinator().dismissComposer();
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
}

void LibraryState::showDetails(const GenerationJob& job)
{
    m_model.coordinator().setViewedJob(job);
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
}

// Goes through all the jobs even when some fail, and returns the last error only. Of three jobs
// with the second being generated, the first and third are still removed and the error names the
// second.
std::optional<core::AppError> LibraryState::deleteJobs(const QList<GenerationJob>& jobs)
{
    std::optional<core::AppError> last;
    for (const GenerationJob& job : jobs) {
        if (!mayDelete(job)) {
            last = core::AppError(QStringLiteral("Couldn't delete \u201C") + job.name + QStringLiteral("\u201D"),
                                  QStringLiteral("This model is being generated right now."),
                                  QStringLiteral("Stop the generation first, then delete it."));
            continue;
        }
        const core::Status status = m_model.history().remove(job, m_model.workspace());
        if (!status)
            last = status.error();
        else
            m_model.coordinator().forgetDeletedJob(job.id); // the editor no longer offers it
        // Forgotten after a failed removal too, so that the folder is looked up afresh.
        m_available.remove(job.id);
    }
    // Cleared as a whole, including jobs that could not be deleted.
    m_selection.clear();
    emit selectionChanged();
    return last;
}

bool LibraryState::rename(const QString& jobID, const QString& text)
{
    // False covers a blank name, an unknown job and an unchanged name alike, so it does not always
    // mean a failure.
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    // The record as it is now: a run that finished while the dialog was open keeps its new state.
    std::optional<GenerationJob> current = m_model.history().job(jobID);
    if (!current || current->name == name)
        return false;
    current->name = name;
    return m_model.history().updateExisting(*current);
}

exporting::ExportManager& LibraryState::exporter() const
{
    return ui::JobCommands::exporter(m_model);
}

void LibraryState::bulkExport(exporting::ExportFormat format, std::function<void(const QString&)> revealFolder,
                              std::function<void(const core::AppError&)> onError)
{
    // Jobs hidden by the filter are not exported, even when their ids are still selected.
    const QList<GenerationJob> jobs = selectedJobs();
    if (jobs.isEmpty())
        return;
    // Both callbacks are moved into the result handler, so they do not depend on the caller's
    // copies. `onError` must be set, as it is called without a test; `revealFolder` may be empty,
    // and a success without a folder calls neither.
    exporter().exportBulk(jobs, format, printResolution(m_model.settings().printQualityRaw()),
                          [revealFolder = std::move(revealFolder), onError = std::move(onError)](
                              core::Result<std::optional<QString>> result) {
                              if (!result) {
                                  onError(result.error());
                                  return;
                              }
                              if (result.value() && revealFolder)
                                  revealFolder(*result.value());
                          });
}

void LibraryState::removeQueued(const QUuid& id)
{
    m_model.coordinator().removeQueued(id);
}

bool LibraryState::handleDrop(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // The order decides: projects are tried first, then models, then photos and videos, and the
    // first that accepts the drop ends the search.
    if (m_opener->importProjects(urls))
        return true;
    if (m_opener->importModels(urls))
        return true;
    QStringList media;
    const QStringList& photos = app::OpenedUrls::photoExtensions();
    const QStringList& videos = app::OpenedUrls::videoExtensions();
    for (const QString& path : paths) {
        // Lower-cased before the comparison, so "IMG.JPG" counts as "jpg". Files of other types in
        // the same drop are passed over.
        const QString extension = QFileInfo(path).suffix().toLower();
        if (photos.contains(extension) || videos.contains(extension))
            media << path;
    }
    // Decided before the reset, so an unusable drop leaves the work in the editor as it is.
    if (media.isEmpty())
        return false;
    m_model.coordinator().reset();
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
    m_model.generator().ingest(media);
    return true;
}

void LibraryState::newProject(const std::function<QStringList()>& choosePhotos)
{
    m_model.coordinator().reset();
    m_model.generator().clear(false);
    // The editor is shown before the photos are asked for; if none are chosen, the project simply
    // stays empty.
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
    if (choosePhotos) {
        const QStringList paths = choosePhotos();
        if (!paths.isEmpty())
            m_model.generator().ingest(paths);
    }
}

void LibraryState::openDraft(const generation::DraftRecord& draft)
{
    // Reset first, so that the draft is loaded into an editor no longer tied to an earlier job.
    m_model.coordinator().reset();
    m_model.generator().loadDraft(draft);
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
}

void LibraryState::deleteDraft(const generation::DraftRecord& draft)
{
    m_model.drafts().remove(draft);
}

void LibraryState::regenerateWithSameSettings(const GenerationJob& job)
{
    // Only loads the job and shows the editor; starting is left to the person, whereas
    // regenerate() starts at once.
    m_model.coordinator().reset();
    m_model.generator().loadForRegenerate(job);
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
}

void LibraryState::regenerate(const GenerationJob& job, std::optional<core::GenerationPreset> preset,
                              std::optional<QString> generatorID)
{
    m_model.coordinator().reset();
    if (!m_model.generator().loadForRegenerate(job)) {
        // The editor says why the photo did not load; nothing starts.
        if (m_model.activeScreen() != AppModel::MainScreen::editor)
            m_model.setActiveScreen(AppModel::MainScreen::editor);
        return;
    }
    // Both choices are applied after the load and before start(), so the run begins with them. An
    // absent one leaves the value already in force.
    if (preset && *preset != m_model.generator().preset())
        m_model.generator().setPreset(*preset);
    // This is an app setting, not a value of this run, so the engine stays selected afterwards.
    if (generatorID)
        m_model.settings().setSelectedGeneratorID(*generatorID);
    if (m_model.activeScreen() != AppModel::MainScreen::editor)
        m_model.setActiveScreen(AppModel::MainScreen::editor);
    m_model.generator().start(false, false, false);
}

void LibraryState::retry(const GenerationJob& job)
{
    // Unlike regenerate(), a retry leaves the active screen alone, so a failed load is reported
    // through errorRaised instead of in the editor.
    m_model.coordinator().dismissFinished(job.id);
    if (!m_model.generator().loadForRegenerate(job)) {
        emit errorRaised(*m_model.generator().presentedError());
        m_model.generator().setPresentedError(std::nullopt);
        return;
    }
    m_model.generator().start(false, false, false);
}

void LibraryState::invalidate()
{
    // Set before the signal, because listeners such as the grid model read filteredJobs() while it
    // is being sent.
    m_dirty = true;
    emit changed();
}

void LibraryState::pruneSelection()
{
    // Ids of jobs deleted elsewhere leave the selection, so bulk counts stay true.
    if (m_selection.isEmpty())
        return;
    // Collected from the whole history and not from the filtered list, so that a search does not
    // deselect the cards it hides.
    QSet<QString> present;
    for (const auto& job : m_model.history().jobs())
        if (m_selection.contains(job.id))
            present.insert(job.id);
    // `present` holds only ids taken from the selection, so equal sizes mean equal sets: 3
    // selected and 2 found means that one job is gone.
    if (present.size() != m_selection.size()) {
        m_selection = present;
        emit selectionChanged();
    }
}

} // namespace sculptory::ui::library

#include "moc_LibraryState.cpp"
