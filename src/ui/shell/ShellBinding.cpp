/*
 * Turns the application model into plain values the window can draw, and a sidebar click back into
 * calls on the model. shellInput() takes a snapshot of screen, scope, phase and jobs,
 * ProjectShell::display() decides from it what the window shows, and shellTitle() and
 * shellSubtitle() put that decision into words with names and times from the coordinator and the
 * history. sidebarSource(), statusInputs() and storageInputs() gather the values of the other
 * panels in the same way. openSidebarSelection() changes the model; signals from the model and its
 * services reach ShellWatcher, whose single `changed` tells listeners to read again.
 */
#include "ui/shell/ShellBinding.h"

#include "app/AppModel.h"
#include "app/UpdaterService.h"
#include "core/AppSettings.h"
#include "core/ExistingFolder.h"
#include "core/Formatting.h"
#include "core/GenerationJob.h"
#include "core/KeyboardShortcutStore.h"
#include "core/WorkspaceConfig.h"
#include "engines/GenerationBackend.h"
#include "export/ModelImporter.h"
#include "generation/DraftStore.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"
#include "storage/StorageMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QTimer>

#include <utility>

namespace sculptory::ui::shellbinding {

using app::AppModel;
using core::GenerationJob;
using generation::GenerationPhase;

namespace {

// The format a person imported: an import keeps a copy of the file it came from beside the
// "output.usdz" and "output.glb" it writes, so that copy's extension names it. No value when
// the folder cannot be read now; none inside when it holds no such copy.
std::optional<std::optional<QString>> sourceCopyFormat(const QString& jobFolderPath)
{
    // The two kinds of "no value" must stay apart: ImportedFormats::of() remembers an inner none
    // as the answer for this folder, but stores nothing for an outer none and so tries the folder
    // again.
    const auto folder = core::ExistingFolder::canonical(jobFolderPath);
    if (!folder)
        return std::nullopt;
    const QStringList written{QStringLiteral("output.usdz"), QStringLiteral("output.glb")};
    // Sorting by name makes the answer repeatable when several files qualify: the first in name
    // order wins.
    for (const QFileInfo& file : QDir(*folder).entryInfoList(QDir::Files, QDir::Name)) {
        // With "tower.v2.obj" beside "output.glb", the suffix after the last dot gives "OBJ",
        // provided the importer supports that type.
        if (!written.contains(file.fileName()) && exporting::ModelImporter::isSupported(file.fileName()))
            return std::optional<QString>(file.suffix().toUpper());
    }
    return std::optional<QString>();
}

// An `imported` flag that was never set counts as false, so such a job is treated as a generated
// one.
std::optional<ProjectShellInput::JobRef> jobRef(const std::optional<GenerationJob>& job)
{
    if (!job)
        return std::nullopt;
    return ProjectShellInput::JobRef{job->id, job->status, job->imported.value_or(false)};
}

ProjectShellInput::Phase phaseOf(const GenerationPhase& phase)
{
    // Without a default label, a compiler with switch warnings on points here when a Kind is
    // added; until it is handled, the new kind would read as idle.
    switch (phase.kind) {
    case GenerationPhase::Kind::idle: return ProjectShellInput::Phase::idle;
    case GenerationPhase::Kind::generating: return ProjectShellInput::Phase::generating;
    case GenerationPhase::Kind::finished: return ProjectShellInput::Phase::finished;
    case GenerationPhase::Kind::cancelled: return ProjectShellInput::Phase::cancelled;
    case GenerationPhase::Kind::failed: return ProjectShellInput::Phase::failed;
    }
    return ProjectShellInput::Phase::idle;
}

QString stageTitle(core::GenerationStage stage)
{
    using S = core::GenerationStage;
    switch (stage) {
    case S::validatingInput: return QStringLiteral("Validating input");
    case S::preparingImage: return QStringLiteral("Preparing image");
    case S::loadingModel: return QStringLiteral("Loading model");
    case S::generatingStructure: return QStringLiteral("Generating structure");
    case S::generatingMesh: return QStringLiteral("Generating mesh");
    case S::bakingTextures: return QStringLiteral("Baking textures");
    case S::exportingGLB: return QStringLiteral("Exporting model");
    case S::exportingUSDZ: return QStringLiteral("Exporting USDZ");
    case S::finished: return QStringLiteral("Finished");
    }
    // A stage without a case gives an empty text, which stageText() would pass on as it is.
    return {};
}

QString countText(qsizetype count, const QString& one, const QString& many)
{
    // Only exactly 1 takes the singular, so 0 gives "0 drafts" and 3 gives "3 drafts".
    return count == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(count) + many;
}

// The composer's photos: its main photo and every added view.
QString photoCountText(const generation::GeneratorViewModel& composer)
{
    // The added 1 stands for the main photo and is counted without asking originalImage(), so this
    // suits a composer that already has its photo: two added views give "3 photos".
    return countText(composer.extraViews().size() + 1, QStringLiteral("photo"), QStringLiteral("photos"));
}

// Only a cutout leaves the photo on a transparent background: a crop of the whole photo keeps
// its background, and Photo Scan measures every photo whole.
bool backgroundRemoved(const AppModel& model)
{
    const generation::SharedImage& prepared = model.generator().preparedImage();
    if (!prepared || !prepared->hasAlphaChannel())
        return false;
    // A generator the manifest does not list counts as one that cuts out, so the alpha channel
    // alone decides then.
    const auto engine = storage::ModelManifest::generator(model.settings().selectedGeneratorID());
    return !engine || engine->engineKind != core::EngineKind::objectCapture;
}

} // namespace

ProjectShellInput shellInput(const AppModel& model)
{
    ProjectShellInput input;
    // Whatever is not the library counts as the editor, including a screen added to AppModel
    // later.
    input.screen = model.activeScreen() == AppModel::MainScreen::library ? ProjectShellInput::Screen::library
                                                                         : ProjectShellInput::Screen::editor;
    switch (model.libraryScope()) {
    case AppModel::LibraryScope::all: input.scope = LibraryScope::all; break;
    case AppModel::LibraryScope::drafts: input.scope = LibraryScope::drafts; break;
    case AppModel::LibraryScope::imported: input.scope = LibraryScope::imported; break;
    }
    const auto& coordinator = model.coordinator();
    input.phase = phaseOf(coordinator.phase());
    // The viewed job and the current job are reported apart, because a person may look at an older
    // result while another job runs.
    input.viewedJob = jobRef(coordinator.viewedJob());
    input.currentJob = jobRef(coordinator.currentJob());
    const auto& composer = model.generator();
    input.hasImage = composer.originalImage() != nullptr;
    // The composer counts as active only with a photo in it; its show flag alone is not enough.
    input.composerActive = composer.showComposer() && input.hasImage;
    return input;
}

// Each call takes a new snapshot, so code that needs a matching title and subtitle should call
// this once and hand the same result to both functions.
ProjectDisplay display(const AppModel& model)
{
    return ProjectShell::display(shellInput(model));
}

// The two enums are matched by name rather than cast, so reordering either of them cannot change
// the meaning.
ProjectStage finishedStageView(const AppModel& model)
{
    switch (model.finishedStageView()) {
    case AppModel::ProjectStage::source: return ProjectStage::source;
    case AppModel::ProjectStage::generate: return ProjectStage::generate;
    case AppModel::ProjectStage::model: return ProjectStage::model;
    }
    return ProjectStage::model;
}

// Tries the source copy's extension first, then the USDZ path, then the GLB path. The order
// matters for imports: their written model is USDZ or GLB whatever format the person brought.
std::optional<QString> ImportedFormats::of(const GenerationJob& job)
{
    if (job.imported.value_or(false)) {
        auto known = m_copyByFolder.constFind(job.jobFolderPath);
        if (known == m_copyByFolder.constEnd()) {
            // Only a successful read is stored. After a failed one `known` still equals
            // constEnd(), so this call falls through to the model's own file and the next call
            // reads the folder again.
            if (std::optional<std::optional<QString>> read = sourceCopyFormat(job.jobFolderPath))
                known = m_copyByFolder.insert(job.jobFolderPath, *read);
        }
        // A stored entry without a value means the folder was read and held no copy; it saves
        // another read but still leads to the fallback below.
        if (known != m_copyByFolder.constEnd() && known->has_value())
            return *known;
    }
    // Without the copy (a generated job, or a copy that could not be made) the model's own
    // file names it.
    const std::optional<QString> path = job.usdzPath ? job.usdzPath : job.glbPath;
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).suffix().toUpper();
}

SidebarSource sidebarSource(const AppModel& model, ImportedFormats& formats)
{
    SidebarSource source;
    const auto& coordinator = model.coordinator();
    {
        // Every job is a row, so the rows are made from the whole history on each refresh: the
        // list is shared, not copied, and the words that cost (a finished job's date) wait for
        // the row's drawing.
        source.jobs = model.history().jobs();
        // The const view keeps the list shared with the history: a plain range-for would ask for
        // mutable iterators and make Qt copy the whole list on each refresh.
        for (const GenerationJob& job : std::as_const(source.jobs)) {
            if (!job.imported.value_or(false)) // only an import's row names a format
                continue;
            // A job without a known format gets no entry, so readers of the map must expect
            // missing ids.
            if (std::optional<QString> format = formats.of(job))
                source.importedFormats.insert(job.id, *format);
        }
        for (const auto& request : coordinator.queue())
            source.queue.append(SidebarSource::Queued{request.id, request.name});
        // The id is set only while a job is generating; the percent, stage and pause flag below
        // are filled whatever the phase, so whether a job runs is to be read from the id.
        if (coordinator.phase().isGenerating() && coordinator.currentJob())
            source.runningJobID = coordinator.currentJob()->id;
        source.runningPercent = coordinator.percent();
        // Before the first stage this is empty, whereas stageText() says "Starting" for the same
        // moment.
        source.runningStage = coordinator.currentStage() ? stageTitle(*coordinator.currentStage()) : QString();
        source.isPaused = coordinator.isPaused();
        // The added 1 is the draft's main photo, as in photoCountText(): two entries in the list
        // give a count of 3.
        for (const auto& draft : model.drafts().drafts())
            source.drafts.append(SidebarSource::Draft{draft.id, draft.name, int(draft.viewsHavePrepared.size()) + 1});
    }
    const auto& composer = model.generator();
    // A composer with no photo, or one already sent off, is not work in progress. It gets the "New
    // Project" words only when the window has nothing else to show; otherwise both composer texts
    // are left unset.
    if (!composer.originalImage() || composer.sentToGenerate()) {
        if (display(model).kind == ProjectDisplay::Kind::empty) {
            source.composerName = QStringLiteral("New Project");
            source.composerSubtitle = QStringLiteral("Nothing added yet");
        }
    } else {
        source.composerName = composer.imageName();
        // A saved draft with two added views reads "Draft · 3 photos"; the same photos without a
        // draft id read "New · 3 photos".
        source.composerSubtitle =
            (composer.currentDraftID() ? QStringLiteral("Draft \u00B7 ") : QStringLiteral("New \u00B7 ")) + photoCountText(composer);
    }
    // This tests the photo alone and not sentToGenerate(), so the draft stays marked as open after
    // its photo was sent off.
    if (composer.originalImage())
        source.openDraftID = composer.currentDraftID();
    return source;
}

int draftCount(const AppModel& model)
{
    return int(model.drafts().drafts().size());
}

// Gives a copy of the job, or no value when the history does not hold the id.
std::optional<GenerationJob> historyJob(const AppModel& model, const QString& id)
{
    return model.history().job(id);
}

QString stageText(const AppModel& model)
{
    const auto& coordinator = model.coordinator();
    // The pause is tested first because a paused job still has its stage, which would otherwise
    // hide the pause.
    if (coordinator.isPaused())
        return QStringLiteral("Paused");
    return coordinator.currentStage() ? stageTitle(*coordinator.currentStage()) : QStringLiteral("Starting");
}

// Works from the display it is given rather than from a new snapshot. The model may have moved on
// since that display was made, so the job is looked up by the display's id, with the application's
// name as the last resort.
QString shellTitle(const AppModel& model, const ProjectDisplay& display)
{
    const auto* coordinator = &model.coordinator();
    switch (display.kind) {
    case ProjectDisplay::Kind::library:
        switch (display.scope) {
        case LibraryScope::all: return QStringLiteral("All Models");
        case LibraryScope::drafts: return QStringLiteral("Drafts");
        case LibraryScope::imported: return QStringLiteral("Imported");
        }
        break;
    case ProjectDisplay::Kind::running:
        if (coordinator && coordinator->currentJob())
            return coordinator->currentJob()->name;
        return QStringLiteral("Generating…");
    case ProjectDisplay::Kind::finished:
    case ProjectDisplay::Kind::stopped:
        if (!display.jobID)
            return QStringLiteral("Sculptory");
        // The viewed job is used only if its id matches; a person may have opened another job
        // since the display was made.
        if (coordinator && coordinator->viewedJob() && coordinator->viewedJob()->id == *display.jobID)
            return coordinator->viewedJob()->name;
        if (const auto job = historyJob(model, *display.jobID))
            return job->name;
        // A job the history does not hold can still be the coordinator's current one, so its name
        // is tried before giving up.
        if (coordinator && coordinator->currentJob())
            return coordinator->currentJob()->name;
        return QStringLiteral("Sculptory");
    case ProjectDisplay::Kind::composer: return model.generator().imageName();
    case ProjectDisplay::Kind::empty: return QStringLiteral("New Project");
    }
    return QStringLiteral("Sculptory");
}

QString shellSubtitle(const AppModel& model, const ProjectDisplay& display)
{
    const auto* coordinator = &model.coordinator();
    switch (display.kind) {
    case ProjectDisplay::Kind::running:
        return stageText(model) + QStringLiteral(" · %1%").arg(coordinator ? coordinator->percent() : 0);
    case ProjectDisplay::Kind::finished: {
        // The order of the tests decides which text wins: "Imported" comes before the cropping
        // hint, and the hint before the run time.
        if (display.isImported)
            return QStringLiteral("Imported");
        std::optional<GenerationJob> job;
        // `jobID` is optional, and an empty one equals no id, so a display without a job matches
        // nothing here and skips the history as well.
        if (coordinator && coordinator->viewedJob() && coordinator->viewedJob()->id == display.jobID)
            job = coordinator->viewedJob();
        else if (display.jobID)
            job = historyJob(model, *display.jobID);
        if (model.cropModeActive())
            return QStringLiteral("Cropping · drag the box faces");
        // A job with no recorded run time leaves the subtitle empty rather than showing a zero
        // duration.
        if (job && job->runtimeSeconds)
            return QStringLiteral("Done in ") + core::formatDuration(*job->runtimeSeconds);
        return {};
    }
    case ProjectDisplay::Kind::stopped:
        return display.failed ? QStringLiteral("Generation failed") : QStringLiteral("Cancelled");
    case ProjectDisplay::Kind::composer: {
        const auto& composer = model.generator();
        QString text = photoCountText(composer);
        if (backgroundRemoved(model))
            text += QStringLiteral(" \u00B7 background removed");
        return text;
    }
    case ProjectDisplay::Kind::empty: return QStringLiteral("Nothing added yet");
    case ProjectDisplay::Kind::library: {
        QStringList parts;
        const QList<GenerationJob>& jobs = model.history().jobs();
        if (display.scope == LibraryScope::drafts) {
            parts << countText(draftCount(model), QStringLiteral("draft"), QStringLiteral("drafts"));
        } else {
            qsizetype count = jobs.size();
            // The imported scope counts just the imports: 12 jobs with 3 imports among them read
            // "3 models" here and "12 models" under All Models.
            if (display.scope == LibraryScope::imported)
                count = std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.imported.value_or(false); });
            parts << countText(count, QStringLiteral("model"), QStringLiteral("models"));
        }
        // The 1 is fixed because the coordinator has a single current job; requests waiting in its
        // queue are not counted.
        if (coordinator && coordinator->phase().isGenerating())
            parts << QStringLiteral("1 generating");
        // The size covers the jobs as a whole, so it would mislead beside the narrower scopes. It
        // is left out while the monitor has no figure yet.
        if (display.scope == LibraryScope::all && model.storage().jobsSizeBytes())
            parts << core::formatByteCount(*model.storage().jobsSizeBytes()) + QStringLiteral(" on disk");
        return parts.join(QStringLiteral(" · "));
    }
    }
    return {};
}

// Sets the scope without switching screens; openSidebarSelection() adds the switch to the library
// itself.
void selectLibraryScope(AppModel& model, LibraryScope scope)
{
    switch (scope) {
    case LibraryScope::all: model.setLibraryScope(AppModel::LibraryScope::all); break;
    case LibraryScope::drafts: model.setLibraryScope(AppModel::LibraryScope::drafts); break;
    case LibraryScope::imported: model.setLibraryScope(AppModel::LibraryScope::imported); break;
    }
}

// Carries out a click on a sidebar row. A job or draft that no longer exists returns before
// anything is changed, so the window stays as it was. The screen is switched last, once the
// coordinator and composer hold what the editor is to show.
void openSidebarSelection(AppModel& model, const SidebarSelection& selection)
{
    auto* coordinator = &model.coordinator();
    switch (selection.kind) {
    case SidebarSelection::Kind::library:
        selectLibraryScope(model, selection.scope);
        model.setActiveScreen(AppModel::MainScreen::library);
        return;
    case SidebarSelection::Kind::job: {
        if (!coordinator)
            return;
        // The running job is shown live and not as a stored record: with no viewed job and the
        // composer dismissed, shellInput() reports it as the current job alone.
        if (coordinator->phase().isGenerating() && coordinator->currentJob()
            && coordinator->currentJob()->id == selection.id) {
            coordinator->setViewedJob(std::nullopt);
            coordinator->dismissComposer();
        } else {
            const auto job = model.history().job(selection.id);
            if (!job)
                return;
            // Completed jobs go through showCompletedJob(); failed or cancelled ones are just set
            // as the viewed job.
            if (job->status == core::JobStatus::completed)
                coordinator->showCompletedJob(*job);
            else
                coordinator->setViewedJob(job);
        }
        model.setActiveScreen(AppModel::MainScreen::editor);
        return;
    }
    case SidebarSelection::Kind::draft: {
        const auto& drafts = model.drafts().drafts();
        const auto draft = std::find_if(drafts.begin(), drafts.end(), [&](const auto& d) { return d.id == selection.id; });
        if (draft == drafts.end())
            return;
        // `draft` points into the store's own list, so the record is copied first; the copy holds
        // even if the calls below change that list.
        const generation::DraftRecord record = *draft;
        coordinator->reset();
        model.generator().loadDraft(record);
        model.setActiveScreen(AppModel::MainScreen::editor);
        return;
    }
    case SidebarSelection::Kind::queued: return;
    case SidebarSelection::Kind::composer: {
        coordinator->reset();
        auto& composer = model.generator();
        // The composer is brought back only when it has a photo, since composerActive in
        // shellInput() needs both.
        if (composer.originalImage() && !composer.showComposer())
            composer.setShowComposer(true);
        model.setActiveScreen(AppModel::MainScreen::editor);
        return;
    }
    }
}

QString chipName()
{
    // The static makes this read the file once per process; later calls return the stored name.
    static const QString name = [] {
        QFile file(QStringLiteral("/proc/cpuinfo"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // The first such line is enough, as the file repeats it for each logical
                // processor. From "model name : Some  CPU" the part after the colon is kept, and
                // simplified() trims it and folds the double space to "Some CPU".
                if (line.startsWith("model name")) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        return QString::fromUtf8(line.mid(colon + 1)).simplified();
                }
            }
        }
        return QStringLiteral("this computer's processor");
    }();
    return name;
}

bool workspaceOffline(const AppModel& model)
{
    // With no workspace configured the answer is false: there is no drive to wait for.
    return model.workspace().config().has_value() && !model.workspace().isVolumeMounted();
}

StatusInputs statusInputs(const AppModel& model)
{
    StatusInputs in;
    if (const auto* coordinator = &model.coordinator()) {
        in.generating = coordinator->phase().isGenerating();
        if (coordinator->currentJob())
            in.currentJobName = coordinator->currentJob()->name;
        in.isPaused = coordinator->isPaused();
        in.percent = coordinator->percent();
    }
    in.workspace = model.storage().workspaceState();
    if (const auto config = model.workspace().config())
        in.volumeName = config->volumeName();
    in.internalFreeBytes = model.storage().internalFreeBytes();
    in.health = model.backendHealth();
    const QString generatorID = model.settings().selectedGeneratorID();
    // The manifest's name is preferred; an id it does not list falls back to what the active
    // backend calls itself.
    if (const auto row = storage::ModelManifest::generator(generatorID))
        in.activeModelName = row->name;
    else
        in.activeModelName = model.activeBackend().displayName();
    in.chipName = chipName();
    in.pendingUpdateVersion = model.updater().pendingInstallVersion();
    return in;
}

StorageInputs storageInputs(const AppModel& model)
{
    StorageInputs in;
    const auto& monitor = model.storage();
    in.workspaceIsSeparateDrive = monitor.workspaceIsSeparateDrive();
    in.workspace = monitor.workspaceState();
    in.workspaceFreeBytes = monitor.workspaceFreeBytes();
    in.workspaceTotalBytes = monitor.workspaceTotalBytes();
    in.internalFreeBytes = monitor.internalFreeBytes();
    in.internalTotalBytes = monitor.internalTotalBytes();
    // Without a configured workspace the path and volume name keep their defaults, while the byte
    // counts above are still filled.
    if (const auto config = model.workspace().config()) {
        in.workspacePath = config->workspacePath;
        in.volumeName = config->volumeName();
    }
    in.isVolumeMounted = model.workspace().isVolumeMounted();
    return in;
}

QList<AppWarning> activeWarnings(const AppModel& model)
{
    // The ui:: prefix picks the function of the same name in the outer namespace, which judges the
    // two values.
    return ui::activeWarnings(model.storage().workspaceState(), model.storage().internalFreeBytes());
}

} // namespace sculptory::ui::shellbinding

namespace sculptory::ui {

// Connects the signals of the model and its services to schedule() through the meta-object system,
// so a signal added to one of them is picked up without a change here. A service created later or
// replaced is not followed, as the sources are taken once.
ShellWatcher::ShellWatcher(app::AppModel& model, QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // An interval of 0 fires when control returns to the event loop, after the running code has
    // finished its changes.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ShellWatcher::changed);
    auto watch = [this](QObject* source) {
        if (!source)
            return;
        const QMetaObject* meta = source->metaObject();
        // The slot is looked up by its text, so renaming schedule() must change this string too;
        // the compiler would not notice. It takes no arguments, which lets signals of any
        // signature connect to it.
        const int scheduleIndex = metaObject()->indexOfMethod("schedule()");
        // Starting after QObject's own methods leaves out destroyed and objectNameChanged, yet
        // keeps signals inherited from classes in between.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                QObject::connect(source, method, this, metaObject()->method(scheduleIndex));
        }
    };
    watch(&model);
    watch(&model.settings());
    watch(&model.storage());
    watch(&model.workspace());
    watch(&model.shortcuts());
    watch(&model.updater());
    watch(&model.coordinator());
    watch(&model.history());
    watch(&model.drafts());
    watch(&model.generator());
}

// The first signal starts the timer and later ones find it active, so five signals in one go give
// one `changed`.
void ShellWatcher::schedule()
{
    if (!m_timer->isActive())
        m_timer->start();
}

} // namespace sculptory::ui

#include "moc_ShellBinding.cpp"
