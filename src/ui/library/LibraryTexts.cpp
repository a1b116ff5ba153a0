/*
 * Turns jobs, filters, drafts and run snapshots into the words, icon names and button choices the
 * Library shows. The functions keep no state between calls; the current time and the engine-name
 * lookup are passed in by the caller. Some results feed others: the value from liveProgress
 * decides which form cardSubtitle takes, and the label from activeFilterLabel is worded into the
 * message of emptyResults. An empty optional means there is nothing to show, so the caller must
 * test it before drawing a pill, a filter label or an empty state.
 */
#include "ui/library/LibraryTexts.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace sculptory::ui::library {

using core::GenerationStage;
using core::JobStatus;

// The switch has no default, so the final return serves only a value outside the three listed; it
// reads as Balanced.
QString presetTitle(core::GenerationPreset preset)
{
    switch (preset) {
    case core::GenerationPreset::fast: return QStringLiteral("Fast");
    case core::GenerationPreset::balanced: return QStringLiteral("Balanced");
    case core::GenerationPreset::quality: return QStringLiteral("High Quality");
    }
    return QStringLiteral("Balanced");
}

// Paused wins over any stage, so a run paused while baking reads "Paused", not "Baking textures".
// A run that has not reported a stage yet reads "Starting".
QString stageTitle(std::optional<GenerationStage> stage, bool paused)
{
    if (paused)
        return QStringLiteral("Paused");
    if (!stage)
        return QStringLiteral("Starting");
    switch (*stage) {
    case GenerationStage::validatingInput: return QStringLiteral("Validating input");
    case GenerationStage::preparingImage: return QStringLiteral("Preparing image");
    case GenerationStage::loadingModel: return QStringLiteral("Loading model");
    case GenerationStage::generatingStructure: return QStringLiteral("Generating structure");
    case GenerationStage::generatingMesh: return QStringLiteral("Generating mesh");
    case GenerationStage::bakingTextures: return QStringLiteral("Baking textures");
    case GenerationStage::exportingGLB: return QStringLiteral("Exporting model");
    case GenerationStage::exportingUSDZ: return QStringLiteral("Exporting USDZ");
    case GenerationStage::finished: return QStringLiteral("Finished");
    }
    return QStringLiteral("Starting");
}

// A stored status of running is not enough: the snapshot must also be generating and name this
// very job. A job left as running by a run that is gone therefore gets no progress, and
// cardSubtitle then words it as stopped.
std::optional<LiveProgress> liveProgress(const GenerationJob& job, const RunSnapshot& run)
{
    if (job.status != JobStatus::running || !run.generating || run.currentJobID != job.id)
        return std::nullopt;
    return LiveProgress{run.percent, stageTitle(run.stage, run.paused)};
}

// Live progress is tested before the status, because the live job and an interrupted one both
// carry the status running. Only completed jobs leave the switch and reach the part list at the
// end.
QString cardSubtitle(const GenerationJob& job, const std::optional<LiveProgress>& live, const QDateTime& now,
                     const LibraryFilter::ModelName& modelName)
{
    // Both the id and the callback may be absent, and both are tested before the call. The engine
    // name is used only in the live form below.
    const std::optional<QString> engine = job.generatorID && modelName ? modelName(*job.generatorID) : std::nullopt;
    const QString dot = QStringLiteral(" \u00B7 ");
    if (live) {
        QStringList parts;
        // An engine without a known name is left out, while the preset is added regardless, so the
        // live subtitle never ends up empty.
        if (engine)
            parts << *engine;
        parts << presetTitle(job.preset);
        return parts.join(dot);
    }
    switch (job.status) {
    // Reached only without live progress, so running here means the run ended without the job
    // being updated.
    case JobStatus::running: return QStringLiteral("Stopped before it finished");
    case JobStatus::failed: {
        // Only the first non-empty line fits the card: "\nOut of memory\nStep 3" gives "Out of
        // memory". A missing message, or one made only of line breaks, gives an empty list, which
        // must be tested before first() is called.
        const QStringList lines = job.errorMessage.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.isEmpty() ? QStringLiteral("Failed") : lines.first();
    }
    case JobStatus::cancelled: return QStringLiteral("Stopped") + dot + LibraryFilter::shortDate(job.createdAt, now);
    case JobStatus::completed: break;
    }
    QStringList parts;
    // The first match wins, so an imported job reads "Imported" even when it has mesh statistics.
    // Texture size 0 means "Shape only". A job that is neither imported nor a scan and has no
    // statistics gets no kind at all, just its date.
    if (job.imported.value_or(false))
        parts << QStringLiteral("Imported");
    else if (job.generatorID == kPhotoScanID)
        parts << QStringLiteral("Photo Scan");
    else if (job.meshStats)
        parts << (job.meshStats->textureSize > 0 ? QStringLiteral("Textured") : QStringLiteral("Shape only"));
    // Separate from the chain above, so imported models and scans show their triangle count as
    // well.
    if (job.meshStats)
        parts << LibraryFilter::triangleText(job.meshStats->triangles);
    parts << LibraryFilter::shortDate(job.createdAt, now);
    return parts.join(dot);
}

QString cardAccessibleName(const GenerationJob& job, const QString& subtitle, bool available)
{
    QString name = job.name + QStringLiteral(", ") + subtitle;
    if (!available)
        name += QStringLiteral(", files offline");
    return name;
}

QString moreActionsLabel(const GenerationJob& job) { return QStringLiteral("More actions for ") + job.name; }

QString rotateHelp() { return QStringLiteral("Move across the preview to rotate"); }

QString cardHelp(const GenerationJob& job)
{
    return job.status == JobStatus::completed ? QStringLiteral("Double-click to open in the 3D viewer")
                                              : QStringLiteral("Double-click to open this job\u2019s screen");
}

// Sees only the stored status, not the run snapshot, so the live job would also come out as
// "Interrupted" here. A caller must check liveProgress first to tell the two apart.
std::optional<PillSpec> statusPill(const GenerationJob& job)
{
    switch (job.status) {
    case JobStatus::cancelled:
        return PillSpec{QStringLiteral("Stopped"), QStringLiteral("stop.circle"), PillSpec::Tint::inkSecondary, {}};
    case JobStatus::failed: {
        // The pill carries the whole message, where cardSubtitle shows one line of it; an empty
        // message is replaced by "Failed".
        const QString message = job.errorMessage.value_or(QString());
        return PillSpec{QStringLiteral("Failed"), QStringLiteral("exclamationmark.circle"), PillSpec::Tint::danger,
                        message.isEmpty() ? QStringLiteral("Failed") : message};
    }
    case JobStatus::running:
        return PillSpec{QStringLiteral("Interrupted"), QStringLiteral("pause.circle"), PillSpec::Tint::warning, {}};
    case JobStatus::completed: return std::nullopt;
    }
    return std::nullopt;
}

// Positions count from 1: position 1 reads "next", position 3 reads "Queued · 3".
QString queuedPillText(int position)
{
    return position == 1 ? QStringLiteral("Queued \u00B7 next") : QStringLiteral("Queued \u00B7 %1").arg(position);
}

// Works from the model's name, not its id. When a model filter is set but its name is unknown and
// no date window is chosen, the result is empty, and emptyResults falls back to "these filters".
std::optional<QString> activeFilterLabel(LibraryFilter::DateWindow window, const std::optional<QString>& activeModelName)
{
    QStringList parts;
    if (window != LibraryFilter::DateWindow::any)
        parts << LibraryFilter::title(window);
    if (activeModelName)
        parts << *activeModelName;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Project names are always searched; the two options move between the searched and the missing
// list. With engines on and file types off it reads "Search looks at project names and engines.
// Turn on File types to search that too."
QString searchScopeMessage(bool searchEngines, bool searchFileTypes)
{
    QStringList searched{QStringLiteral("project names")};
    QStringList missing;
    if (searchEngines)
        searched << QStringLiteral("engines");
    else
        missing << QStringLiteral("Engines");
    if (searchFileTypes)
        searched << QStringLiteral("file types");
    else
        missing << QStringLiteral("File types");
    QString sentence = QStringLiteral("Search looks at ")
        // The sentence is English, so its list is joined the English way whatever the locale.
        + QLocale(QLocale::English, QLocale::UnitedStates).createSeparatedList(searched) + QLatin1Char('.');
    // With both options on there is nothing to suggest and the second sentence is dropped. One
    // missing option takes "that", two take "those".
    if (!missing.isEmpty()) {
        sentence += QStringLiteral(" Turn on ") + missing.join(QStringLiteral(" or ")) + QStringLiteral(" to search ")
            + (missing.size() == 1 ? QStringLiteral("that") : QStringLiteral("those")) + QStringLiteral(" too.");
    }
    return sentence;
}

// Causes are tested in a fixed order and the first one wins: search text, date or model filter,
// imported scope, then kind. A search for "chair" with a date window set therefore offers Clear
// Search, not Clear Filters. Reordering the tests would change which button the user gets.
EmptyStateContent emptyResults(const LibraryFilter& filter, const std::optional<QString>& activeFilterLabel,
                            bool searchEngines, bool searchFileTypes)
{
    using Action = EmptyStateContent::Action;
    const EmptyStateContent::Button newProject{QStringLiteral("New Project\u2026"), Action::newProject};
    const EmptyStateContent::Button openFile{QStringLiteral("Open 3D File\u2026"), Action::openModelFile};
    const QString importedMessage =
        QStringLiteral("No imported models. Open a GLB, USDZ, OBJ, STL, PLY or 3MF file to add one.");

    // A query that trims to nothing counts as no search, so the later cases still apply.
    const QString query = LibraryFilter::trimmed(filter.query);
    if (!query.isEmpty()) {
        return {QStringLiteral("magnifyingglass"), QStringLiteral("No models match \u201C") + query + QStringLiteral("\u201D"),
                searchScopeMessage(searchEngines, searchFileTypes), newProject,
                EmptyStateContent::Button{QStringLiteral("Clear Search"), Action::clearSearch}};
    }
    if (filter.window != LibraryFilter::DateWindow::any || filter.modelID) {
        return {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("Nothing matches these filters"),
                QStringLiteral("No models match ") + activeFilterLabel.value_or(QStringLiteral("these filters"))
                    + QStringLiteral(". Clear the filters to see everything."),
                std::nullopt, EmptyStateContent::Button{QStringLiteral("Clear Filters"), Action::clearFilters}};
    }
    // Tested before the kind, so the imported scope gives this text whatever kind is chosen, and
    // without a Show All button.
    if (filter.scope == LibraryFilter::Scope::imported)
        return {QStringLiteral("doc.badge.arrow.up"), QStringLiteral("No imported models"), importedMessage, openFile, std::nullopt};

    const EmptyStateContent::Button showAll{QStringLiteral("Show All"), Action::showAll};
    // Lower-cased because it stands in the middle of the title. The case for all kinds does not
    // use it.
    const QString kindTitle = QStringLiteral("No ") + LibraryFilter::title(filter.kind).toLower() + QStringLiteral(" models");
    const QString cube = QStringLiteral("cube.transparent");
    switch (filter.kind) {
    case LibraryFilter::Kind::all:
        return {cube, QStringLiteral("No models yet"), QStringLiteral("No models yet."), newProject, std::nullopt};
    case LibraryFilter::Kind::textured:
        return {cube, kindTitle,
                QStringLiteral("No textured models yet. Engines that paint texture from your photo make these."),
                newProject, showAll};
    case LibraryFilter::Kind::shapeOnly:
        return {cube, kindTitle,
                QStringLiteral("No shape-only models. Geometry-only engines and runs make these, good for printing."),
                newProject, showAll};
    case LibraryFilter::Kind::photoScans:
        return {cube, kindTitle,
                QStringLiteral("No Photo Scans yet. Add 8 or more photos of one object and Photo Scan measures it."),
                newProject, showAll};
    case LibraryFilter::Kind::imported:
        return {QStringLiteral("doc.badge.arrow.up"), kindTitle, importedMessage, openFile, showAll};
    }
    // Reached only by a kind outside the enum; it repeats the content for all kinds.
    return {cube, QStringLiteral("No models yet"), QStringLiteral("No models yet."), newProject, std::nullopt};
}

// An empty result means there are drafts to list. During a search only the matching count matters:
// 5 drafts with 0 matches still give "No drafts match". Without a search only the total is read.
std::optional<EmptyStateContent> emptyDrafts(const QString& search, qsizetype matchingDrafts, qsizetype drafts)
{
    const QString query = LibraryFilter::trimmed(search);
    if (!query.isEmpty()) {
        if (matchingDrafts > 0)
            return std::nullopt;
        return EmptyStateContent{QStringLiteral("magnifyingglass"), QStringLiteral("No drafts match \u201C") + query + QStringLiteral("\u201D"),
                              QStringLiteral("Search looks at draft names."), std::nullopt,
                              EmptyStateContent::Button{QStringLiteral("Clear Search"), EmptyStateContent::Action::clearSearch}};
    }
    if (drafts > 0)
        return std::nullopt;
    return EmptyStateContent{
        QStringLiteral("doc"), QStringLiteral("No drafts"),
        QStringLiteral("A photo you add and leave without generating is kept here, with its cutout and settings."),
        EmptyStateContent::Button{QStringLiteral("New Project\u2026"), EmptyStateContent::Action::newProject}, std::nullopt};
}

// A single job is named together with its folder; any other count uses the plural wording, so an
// empty list would ask "Delete 0 generations?".
DeleteConfirmation deleteConfirmation(const QList<GenerationJob>& jobs)
{
    if (jobs.size() == 1) {
        const GenerationJob& job = jobs.first();
        // Only the last part of the folder path is shown: "/work/jobs/a1" gives "a1". A path
        // ending in a slash would leave the brackets empty.
        return {QStringLiteral("Delete \u201C") + job.name + QStringLiteral("\u201D?"),
                QStringLiteral("Removes the history entry and the job folder inside the workspace (")
                    + QFileInfo(job.jobFolderPath).fileName()
                    + QStringLiteral("). Files you exported elsewhere are not touched."),
                QStringLiteral("Delete generation and files")};
    }
    const QString count = QString::number(jobs.size());
    return {QStringLiteral("Delete ") + count + QStringLiteral(" generations?"),
            QStringLiteral("Removes the history entries and their job folders inside the workspace. Files you exported "
                           "elsewhere are not touched."),
            QStringLiteral("Delete ") + count + QStringLiteral(" generations and files")};
}

// Takes the preset as stored text. Whatever does not read as fast or quality gets the Balanced
// label, so a draft always has one.
PresetLabel draftPresetLabel(const QString& presetRaw)
{
    const auto preset = core::generationPresetFromRaw(presetRaw);
    if (preset == core::GenerationPreset::fast)
        return {QStringLiteral("Fast"), QStringLiteral("bolt")};
    if (preset == core::GenerationPreset::quality)
        return {QStringLiteral("High Quality"), QStringLiteral("sparkles")};
    return {QStringLiteral("Balanced"), QStringLiteral("slider.horizontal.3")};
}

// The main photo is not part of extraViews, hence the 1 added: 3 extra views read "· 4 views".
// With none the text is empty, including its leading dot, so it can follow another text directly.
QString draftViewsText(qsizetype extraViews)
{
    if (extraViews <= 0)
        return {};
    return QStringLiteral("\u00B7 %1 views").arg(extraViews + 1);
}

QString matchingDraftsCaption(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 matching draft") : QStringLiteral("%1 matching drafts").arg(count);
}

// Only an absent name is replaced by "Internal disk"; a name that is present but empty is used as
// it is.
QString offlineTitle(const std::optional<QString>& volumeName)
{
    return volumeName.value_or(QStringLiteral("Internal disk")) + QStringLiteral(" isn't connected");
}

// A single model drops the number: 1 gives "Your model, engines and caches", 4 gives "Your 4
// models, engines and caches".
QString offlineMessage(qsizetype jobCount)
{
    const QString count = jobCount == 1 ? QStringLiteral("model") : QStringLiteral("%1 models").arg(jobCount);
    return QStringLiteral("Your ") + count
        + QStringLiteral(", engines and caches are on it. Connect the drive and everything comes back where it was. "
                         "Generating, editing and exporting need the drive; thumbnails stay visible from a small "
                         "local cache.");
}

// The steps are 64 apart from a base of 160: "high" gives 224, "ultra" gives 288. The match is
// exact and case-sensitive, and any other text gives 160.
int printResolution(const QString& printQualityRaw)
{
    int index = 0;
    if (printQualityRaw == QLatin1String("high"))
        index = 1;
    else if (printQualityRaw == QLatin1String("ultra"))
        index = 2;
    return 160 + 64 * index;
}

// Only the description varies; the title, the advice and the two follow-up actions are the same
// for every failed export.
core::AppError exportFailedError(const QString& description)
{
    return core::AppError(QStringLiteral("Export failed"), description,
                          QStringLiteral("Make sure the destination folder is writable, then export again."),
                          {core::AppError::FollowUp::revealOutputs, core::AppError::FollowUp::openLogs});
}

} // namespace sculptory::ui::library
