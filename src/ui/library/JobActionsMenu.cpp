/*
 * Builds the context menu of one job and carries out the commands behind it. Which entries appear
 * and which are enabled is decided once, from the job's status and the library's state at that
 * moment, so a menu should be built just before it is shown. The entries keep their own copies of
 * the job and the caller's callbacks but only a reference to the LibraryState, which has to
 * outlive the menu. Writing a project or log archive happens on a worker from the long work pool,
 * and the outcome is queued back to the application object.
 */
#include "ui/library/JobActionsMenu.h"

#include "app/AppModel.h"
#include "app/system/JobLogExport.h"
#include "app/system/ModelDiagnostics.h"
#include "core/AppSettings.h"
#include "core/LongWorkPool.h"
#include "export/ExportFormat.h"
#include "export/ExportManager.h"
#include "export/ProjectArchive.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelManifest.h"
#include "ui/library/LibraryState.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/JobCommands.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/LiteralText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace sculptory::ui::library {

using exporting::ExportFormat;

namespace {

// Shared by the bulk and the single export menu. Image and video are left out, so the bulk menu
// does not offer them.
constexpr std::array kModelFormats{ExportFormat::glb, ExportFormat::usdz, ExportFormat::obj,
                                   ExportFormat::stl, ExportFormat::ply,  ExportFormat::threeMF};

QString ellipsis(const QString& text) { return text + QStringLiteral("\u2026"); }

// Runs `work` on a worker and reports a failure on the GUI thread through `onError`.
void inBackground(QObject* context, std::function<core::Status()> work, std::function<void(const core::AppError&)> onError)
{
    // Becomes null once the context is destroyed; a result that finds it so is dropped. Success is
    // not reported at all.
    QPointer<QObject> guard(context);
    core::longWorkPool()->start([guard, work = std::move(work), onError = std::move(onError)] {
        const core::Status status = work();
        if (status.ok() || !guard)
            return;
        // The error is copied into the queued call, because the status belongs to the worker's
        // function and is gone when the call runs.
        QMetaObject::invokeMethod(guard.data(), [onError, error = status.error()] { onError(error); }, Qt::QueuedConnection);
    });
}

// Offers one submenu for each fully installed generator, with every preset in it. The mark
// "(same)" needs both the generator and the preset of the job: another generator lists that preset
// unmarked. With no generator installed, only the first entry and the separator remain.
void addRegenerate(QMenu& menu, LibraryState& state, const core::GenerationJob& job, bool available)
{
    QMenu* regenerate = menu.addMenu(QStringLiteral("Regenerate"));
    regenerate->setEnabled(available);
    regenerate->addAction(ellipsis(QStringLiteral("With Same Settings")), &menu,
                          [&state, job] { state.regenerateWithSameSettings(job); });
    regenerate->addSeparator();
    // A job that records no generator counts as made with the one selected in the settings now.
    const QString current = job.generatorID.value_or(state.model().settings().selectedGeneratorID());
    for (const storage::ModelManifest& row : storage::ModelManifest::generators()) {
        if (!state.model().generatorFullyInstalled(row))
            continue;
        const bool isCurrent = row.id == current;
        QMenu* engine = regenerate->addMenu(isCurrent ? row.name + QStringLiteral(" (current)") : row.name);
        for (const core::GenerationPreset preset : core::kAllGenerationPresets) {
            QString title = presetTitle(preset);
            if (isCurrent && preset == job.preset)
                title += QStringLiteral(" (same)");
            // The entry is triggered after this loop has ended, so it holds its own copy of the
            // id.
            const QString id = row.id;
            engine->addAction(title, &menu, [&state, job, preset, id] { state.regenerate(job, preset, id); });
        }
    }
}

} // namespace

// The caller shows the menu and, when it passes no parent, owns it. The menu is also the context
// object of its entries' handlers, so they are disconnected when it is destroyed. The callbacks in
// `actions` are called without a check, so those behind the entries must be set.
QMenu* buildJobMenu(LibraryState& state, const core::GenerationJob& job, JobMenuActions actions, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("jobActionsMenu"));
    const bool available = state.isAvailable(job);
    const bool isSelected = state.selection().contains(job.id);
    const auto selectionCount = state.selection().size();
    const auto onError = actions.error;

    // Bulk entries need at least two selected jobs, with this one among them. With three selected,
    // a menu on one of them offers "Export 3 Models", while a menu on a fourth, unselected job has
    // no bulk entries. The entries further down still concern this job alone.
    if (selectionCount > 1 && isSelected) {
        QMenu* bulk = menu->addMenu(QStringLiteral("Export %1 Models").arg(selectionCount));
        for (const ExportFormat format : kModelFormats)
            bulk->addAction(ellipsis(exporting::displayName(format)), menu, [actions, format] { actions.bulkExport(format); });
        // The number in the title is the one at building time; the callback gets no list of jobs
        // and has to find the selection itself.
        menu->addAction(QStringLiteral("Delete %1 Generations\u2026").arg(selectionCount), menu, actions.bulkDelete);
        menu->addSeparator();
    }

    switch (job.status) {
    case core::JobStatus::completed: {
        menu->addAction(QStringLiteral("Open in Viewer"), menu, [&state, job] { state.open(job); })->setEnabled(available);
        menu->addSeparator();
        QMenu* exportMenu = menu->addMenu(QStringLiteral("Export Model"));
        exportMenu->setEnabled(available);
        // The outer lambda refers to local variables and is used only within this case. The inner
        // one is stored in the menu, so it takes copies of the job, the format and the error
        // callback.
        auto addFormat = [&](ExportFormat format) {
            QAction* action = exportMenu->addAction(ellipsis(exporting::displayName(format)), menu,
                                                    [&state, job, format, onError] {
                                                        JobCommands::exportFormat(state, job, format, onError);
                                                    });
            // A format this job cannot be exported to stays listed but disabled. This comes on top
            // of the submenu's own state, which depends on the job being available.
            action->setEnabled(exporting::isAvailable(format, job));
        };
        for (const ExportFormat format : kModelFormats)
            addFormat(format);
        exportMenu->addSeparator();
        addFormat(ExportFormat::image);
        addFormat(ExportFormat::video);
        menu->addAction(ellipsis(QStringLiteral("Export Project")), menu, [job, actions] {
                const QString path = actions.chooseSaveFile(QStringLiteral("Export Project"),
                                                            exporting::ProjectArchive::suggestedFileName(job),
                                                            QStringLiteral("Sculptory projects (*.sculptory)"));
                // An empty path from the chooser ends the command without an export or an error.
                if (!path.isEmpty())
                    JobCommands::exportProject(job, path, actions.error);
            })->setEnabled(available);
        menu->addAction(QStringLiteral("Copy Image"), menu, [&state, job, onError] { JobCommands::copyImage(state, job, onError); })
            ->setEnabled(available);
        // A job without this value counts as generated here and gets the Regenerate menu; only one
        // marked as imported goes without.
        if (!job.imported.value_or(false)) {
            menu->addSeparator();
            addRegenerate(*menu, state, job, available);
        }
        break;
    }
    case core::JobStatus::running:
        menu->addAction(QStringLiteral("Show Live Progress"), menu, [&state] { state.showLiveProgress(); });
        break;
    case core::JobStatus::failed:
    case core::JobStatus::cancelled:
        // Qt reads a single & in a menu text as the mark of a shortcut letter, so this title goes
        // through literalText().
        menu->addAction(literalText(QStringLiteral("Show Details & Options")), menu, [&state, job] { state.showDetails(job); });
        menu->addAction(QStringLiteral("Retry"), menu, [&state, job] { state.retry(job); })->setEnabled(available);
        break;
    }

    // From here on the entries are the same for every status.
    menu->addSeparator();
    menu->addAction(ellipsis(QStringLiteral("Rename")), menu, actions.rename);
    // The same callback later receives the path of a written log archive, so it has to cope with a
    // file as well as a folder.
    menu->addAction(QStringLiteral("Show in Folder"), menu, [job, actions] { actions.reveal(job.jobFolderPath); })
        ->setEnabled(available);
    menu->addAction(ellipsis(QStringLiteral("Export Logs")), menu, [&state, job, actions] {
            const QString path = actions.chooseSaveFile(QStringLiteral("Export Logs"), app::JobLogExport::proposedFileName(job),
                                                        QStringLiteral("ZIP archives (*.zip)"));
            if (path.isEmpty())
                return;
            // The summary describes the program as it is now, so it is taken here, on the GUI thread.
            JobCommands::exportLogs(job, app::diagnosticsSummary(state.model()), state.model().workspace().config(), path,
                                    actions.reveal, actions.error);
        })->setEnabled(available);
    menu->addSeparator();
    // The live run cannot be deleted from under its engine.
    QAction* remove = menu->addAction(ellipsis(QStringLiteral("Delete")), menu, actions.remove);
    remove->setEnabled(state.mayDelete(job));
    if (!remove->isEnabled())
        remove->setToolTip(QStringLiteral("Stop the generation before deleting it"));
    return menu;
}

namespace JobCommands {

void exportFormat(LibraryState& state, const core::GenerationJob& job, ExportFormat format,
                  const std::function<void(const core::AppError&)>& onError)
{
    // Without the turntable sheet a video goes to the export sheet's clip page, over the job.
    if (format == ExportFormat::video && !viewSlots().videoExportSheet) {
        // Set before the job is opened, so the request is already in place when open() runs. The
        // return keeps the ordinary export below from starting as well.
        state.model().setExportSheetRequest(app::AppModel::ExportKind::video);
        state.open(job);
        return;
    }
    // The ui:: prefix is needed: without it the name would refer to the library's own namespace,
    // where this function would be found again. The active window can be null when the program is
    // not in front.
    ui::JobCommands::exportFormat(state.model(), job, format, onError, QApplication::activeWindow());
}

// The callback keeps a copy of onError, as it may run after this function has returned. Only a
// failure is reported.
void copyImage(LibraryState& state, const core::GenerationJob& job, const std::function<void(const core::AppError&)>& onError)
{
    auto& settings = state.model().settings();
    state.exporter().copyStill(job, settings.watermarkExports(), settings.sourceBadgeExports(), std::nullopt,
                               [onError](core::Status status) {
                                   if (!status)
                                       onError(status.error());
                               });
}

void exportProject(const core::GenerationJob& job, const QString& destination,
                   const std::function<void(const core::AppError&)>& onError)
{
    // The application object is the context, not the menu, which may be closed and deleted before
    // the archive is written. The job and the path are copied for the worker.
    inBackground(QCoreApplication::instance(), [job, destination] { return exporting::ProjectArchive::exportProject(job, destination); }, onError);
}

// Does not go through inBackground(), which stays silent on success: here the caller is also told
// the path that was written. onWritten may be empty, but onError must be set, because a failure
// calls it unchecked.
void exportLogs(const core::GenerationJob& job, const QString& summary,
                const std::optional<core::WorkspaceConfig>& workspace, const QString& destination,
                const std::function<void(const QString& path)>& onWritten,
                const std::function<void(const core::AppError&)>& onError)
{
    QPointer<QObject> guard(QCoreApplication::instance());
    // Everything is captured by value, since the parameters are references and the caller may have
    // returned before the worker starts. The worker therefore reads neither the settings nor the
    // library's state.
    core::longWorkPool()->start([guard, job, summary, workspace, destination, onWritten, onError] {
        const core::Status status = app::JobLogExport::write(summary, job, workspace, destination);
        if (!guard)
            return;
        // Both callbacks run on the application object's thread, so they may touch widgets. The
        // status is copied along because it is local to the worker.
        QMetaObject::invokeMethod(
            guard.data(),
            [status, destination, onWritten, onError] {
                if (!status)
                    onError(status.error());
                else if (onWritten)
                    onWritten(destination); // shown selected in the file manager
            },
            Qt::QueuedConnection);
    });
}

} // namespace JobCommands

} // namespace sculptory::ui::library
