/*
 * Carries out the actions offered on one job: exporting it in a given format, or loading it back
 * into the composer with or without a new run. An export first settles which saved version the
 * project shows, then goes to a sheet for video, to the still renderer for an image, or to the
 * export service for a model format. The functions keep no state of their own; the export service,
 * the chosen version and the screen shown are all reached through the `AppModel` passed in.
 */
#include "ui/shell/JobCommands.h"

#include "app/AppModel.h"
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "core/GenerationJob.h"
#include "core/PreferenceEnums.h"
#include "export/ExportFormat.h"
#include "export/ExportManager.h"
#include "export/FileDialogExportChooser.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "mesh/ModelVersions.h"
#include "ui/shell/ViewSlots.h"

#include <QDialog>

namespace sculptory::ui::JobCommands {

using exporting::ExportFormat;

exporting::ExportManager& exporter(app::AppModel& model)
{
    // Looking among the model's direct children makes the model the only record of the service, so
    // no static pointer can outlive it.
    if (auto* existing = model.findChild<exporting::ExportManager*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* manager = new exporting::ExportManager(&model);
    manager->setChooser(std::make_shared<exporting::FileDialogExportChooser>());
    return *manager;
}

std::optional<mesh::ModelVersion> chosenVersion(const app::AppModel& model, const core::GenerationJob& job)
{
    const std::optional<QString> chosen = model.chosenVersion(job.id);
    if (!chosen)
        return std::nullopt;
    // A choice whose url is no longer listed ends as nullopt, the same as no choice, and
    // `exportFormat` then falls back to the job's own model.
    for (const mesh::ModelVersion& version : mesh::ModelVersions::list(job))
        if (version.url == *chosen)
            return version;
    return std::nullopt;
}

void exportFormat(app::AppModel& model, const core::GenerationJob& job, ExportFormat format,
                  const std::function<void(const core::AppError&)>& onError, QWidget* window)
{
    // Holds its own copy of `onError`, so it stays valid if the result arrives after this function
    // has returned. A success is not passed on, even one without a path.
    auto report = [onError](core::Result<std::optional<QString>> result) {
        if (!result)
            onError(result.error());
    };
    const core::AppSettings& settings = model.settings();
    // The project exports the version it shows; pictures and clips render that version's model.
    const std::optional<mesh::ModelVersion> version = chosenVersion(model, job);
    // A copy, so that pointing it at the chosen version leaves the caller's job as it was.
    core::GenerationJob shown = job;
    if (version)
        shown.optimizedModelPath = version->url;
    switch (format) {
    case ExportFormat::video:
        // The turntable video sheet renders the video; without it, the export sheet's clip page.
        if (const auto& sheet = viewSlots().videoExportSheet) {
            // A null dialog opens nothing and still returns below; the clip page is used only when
            // no sheet is registered.
            if (QDialog* dialog = sheet(model, shown, exporter(model), onError, window)) {
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->open();
            }
            return;
        }
        // The request comes last, when the job and the editor are already set for whoever takes
        // it.
        model.coordinator().showCompletedJob(job);
        model.setActiveScreen(app::AppModel::MainScreen::editor);
        model.setExportSheetRequest(app::AppModel::ExportKind::video);
        return;
    case ExportFormat::image:
        exporter(model).exportStill(shown, settings.watermarkExports(), settings.sourceBadgeExports(), report);
        return;
    default:
        if (version)
            exporter(model).exportVersion(job, *version, format, core::printResolution(settings.printQuality()), report);
        else
            exporter(model).exportModel(job, format, core::printResolution(settings.printQuality()), false, report);
        return;
    }
}

bool retry(app::AppModel& model, const core::GenerationJob& job)
{
    model.coordinator().dismissFinished(job.id);
    // The result is kept until the editor is up, so a failed load also ends on the screen that
    // explains it.
    const bool loaded = model.generator().loadForRegenerate(job);
    // The editor shows the run, or the composer's word on why the photo did not load.
    if (model.activeScreen() != app::AppModel::MainScreen::editor)
        model.setActiveScreen(app::AppModel::MainScreen::editor);
    if (!loaded)
        return false;
    model.generator().start(false, false, false);
    return true;
}

bool generateAgain(app::AppModel& model, const core::GenerationJob& job)
{
    model.coordinator().reset();
    const bool loaded = model.generator().loadForRegenerate(job);
    if (model.activeScreen() != app::AppModel::MainScreen::editor)
        model.setActiveScreen(app::AppModel::MainScreen::editor);
    return loaded;
}

} // namespace sculptory::ui::JobCommands
