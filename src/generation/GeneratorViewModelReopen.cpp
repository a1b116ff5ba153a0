// Reopening a finished job or a saved draft in the generator view model.

#include "generation/GeneratorViewModel.h"

#include "core/AppSettings.h"
#include "core/ErrorCatalog.h"
#include "core/ImageIOUtils.h"
#include "core/WorkspaceConfig.h"
#include "generation/JobNaming.h"
#include "generation/PhotoIntake.h"
#include "storage/ExternalWorkspaceManager.h"

#include <QDir>
#include <QFileInfo>

namespace sculptory::generation {

namespace {

// Brings stored pictures down to the side limit of PhotoIntake. Empty when the file cannot be
// loaded, which each caller treats in its own way: fatal for the main photo, skipped for the
// others.
std::optional<QImage> readScaled(const QString& path)
{
    std::optional<QImage> image = core::ImageIOUtils::loadImage(path);
    if (!image)
        return std::nullopt;
    return core::ImageIOUtils::downscale(*image, PhotoIntake::kMaximumSide);
}

} // namespace

// Says what is missing. Only when the workspace drive itself is gone is the drive blamed.
core::AppError GeneratorViewModel::missingJobInput(const core::GenerationJob& job) const
{
    const std::optional<core::WorkspaceConfig> config =
        m_services.workspace ? m_services.workspace->config() : std::nullopt;
    // The drive is blamed only if the workspace folder is gone and the photo lay inside it. The
    // added slash keeps out neighbours with the same beginning: "/mnt/work2/a.png" does not count
    // as inside "/mnt/work". cleanPath evens out both sides first, so doubled or trailing slashes
    // do not matter.
    if (config && job.inputImagePath && !QFileInfo(config->workspacePath).isDir()
        && QDir::cleanPath(*job.inputImagePath).startsWith(QDir::cleanPath(config->workspacePath) + QLatin1Char('/'))) {
        return core::ErrorCatalog::ssdDisconnected(config->volumeName().value_or(QStringLiteral("Internal disk")));
    }
    if (!job.inputImagePath) {
        return core::AppError(QStringLiteral("Input photo missing"),
                              QStringLiteral("The job “%1” has no input photo on record.").arg(job.name),
                              QStringLiteral("Open the photo again to generate a new model from it."));
    }
    const QString name = QFileInfo(*job.inputImagePath).fileName();
    if (!QFileInfo::exists(*job.inputImagePath)) {
        return core::AppError(QStringLiteral("Input photo missing"),
                              QStringLiteral("“%1” is no longer in the job’s folder (%2).")
                                  .arg(name, QFileInfo(*job.inputImagePath).absolutePath()),
                              QStringLiteral("It was moved or deleted. Open the photo again to generate a new model from it."));
    }
    // What is left is a file that exists but could not be read as an image.
    return core::ErrorCatalog::imageUnreadable(name);
}

// Fills the view model from a finished job. The input photo is read first, so a failure returns
// false with an error shown and the present work untouched. The two public loaders differ only in
// what they do after this succeeds.
bool GeneratorViewModel::reloadJob(const core::GenerationJob& job)
{
    std::optional<QImage> input = job.inputImagePath ? readScaled(*job.inputImagePath) : std::nullopt;
    if (!input) {
        setPresentedError(missingJobInput(job));
        return false;
    }
    runAutosaveHook();
    // An optional service, tested before the call because withDefaults gives it no fallback.
    if (m_services.resetRunView)
        m_services.resetRunView();
    resetAutomaticCutout();
    // Has to come after resetAutomaticCutout, which sets this flag to false.
    assign(m_autoEngineSuspended, true, Field::autoEngineSuspended);
    assign(m_originalPath, job.inputImagePath, Field::originalPath);
    setCutoutReview(nullptr);
    setPendingName(JobNaming::humanizedName(job.name));
    assign(m_originalImage, makeSharedImage(std::move(*input)), Field::originalImage);
    // A prepared image that is missing or unreadable does not stop the reload; the job then opens
    // with its photo uncut.
    std::optional<QImage> prepared = job.preparedImagePath ? readScaled(*job.preparedImagePath) : std::nullopt;
    setPrepared(prepared ? makeSharedImage(std::move(*prepared)) : nullptr);
    QList<ExtraView> views;
    // These views come back without a cutout, so each of them counts as uncut for a batch.
    for (auto& [path, image] : PhotoIntake::jobFolderViews(job.jobFolderPath)) {
        ExtraView view;
        view.path = path;
        view.image = makeSharedImage(std::move(image));
        views.append(view);
    }
    setExtraViews(views);
    setPreset(job.preset);
    // Together with the job's own seed below, this makes the next run start from the same seed
    // instead of a new one.
    setUseFixedSeed(true);
    setSeedText(QString::number(job.seed));
    // The reloaded job belongs to no draft, so the id of the one open before must not linger.
    setCurrentDraftID(std::nullopt);
    return true;
}

// Reloads the job without changing the selected generator or opening the composer, unlike
// loadForEdit.
bool GeneratorViewModel::loadForRegenerate(const core::GenerationJob& job)
{
    return reloadJob(job);
}

bool GeneratorViewModel::loadForEdit(const core::GenerationJob& job)
{
    if (!reloadJob(job))
        return false;
    // The job's generator is selected only if it is still known; otherwise the present selection
    // stays. The check for an id comes first because the lookup needs a value.
    if (job.generatorID && m_services.generator(*job.generatorID))
        m_services.settings->setSelectedGeneratorID(*job.generatorID);
    setShowComposer(true);
    return true;
}

// Restores a draft from the files in its folder. A primary picture that cannot be read ends the
// load before any image is changed, while other unreadable pictures are simply left out.
void GeneratorViewModel::loadDraft(const DraftRecord& record)
{
    // Loading the draft that is already open runs no autosave before its files are read.
    if (m_currentDraftID != record.id)
        runAutosaveHook();
    const QDir folder(m_services.draftFolder(record.id));
    std::optional<QImage> primary = readScaled(folder.filePath(QStringLiteral("primary.png")));
    if (!primary) {
        setPresentedError(core::ErrorCatalog::imageUnreadable(record.name));
        return;
    }
    // Runs after the primary picture has been read, so a failed load keeps the present cutout
    // state.
    resetAutomaticCutout();
    setOriginal(folder.filePath(QStringLiteral("primary.png")), makeSharedImage(std::move(*primary)));
    std::optional<QImage> prepared =
        record.hasPrepared ? readScaled(folder.filePath(QStringLiteral("prepared.png"))) : std::nullopt;
    setPrepared(prepared ? makeSharedImage(std::move(*prepared)) : nullptr);
    setCutoutReview(nullptr);
    setPendingName(record.name);
    QList<ExtraView> views;
    // The length of this list is the number of stored views, and the index is part of each file
    // name.
    for (qsizetype i = 0; i < record.viewsHavePrepared.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("view-%1.png").arg(i));
        std::optional<QImage> image = readScaled(path);
        // The file number stays tied to the record, not to the resulting list: if view 1 of three
        // is unreadable, views 0 and 2 end up at positions 0 and 1, each still with its own
        // cutout.
        if (!image)
            continue;
        ExtraView view;
        view.path = path;
        view.image = makeSharedImage(std::move(*image));
        if (record.viewsHavePrepared[i]) {
            std::optional<QImage> cut =
                core::ImageIOUtils::loadImage(folder.filePath(QStringLiteral("view-%1-prepared.png").arg(i)));
            // An unreadable cutout leaves the view in place but uncut.
            if (cut)
                view.prepared = makeSharedImage(std::move(*cut));
        }
        views.append(view);
    }
    setExtraViews(views);
    // A stored preset value that is not recognised falls back to balanced instead of failing the
    // load.
    setPreset(core::generationPresetFromRaw(record.presetRaw).value_or(core::GenerationPreset::balanced));
    setUseFixedSeed(record.useFixedSeed);
    setSeedText(record.seedText);
    setCurrentDraftID(record.id);
    markSaved();
    setShowComposer(true);
}

} // namespace sculptory::generation
