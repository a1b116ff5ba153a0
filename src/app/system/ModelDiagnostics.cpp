/*
 * Reads the application model to produce the diagnostics summary and the place to show logs. Both
 * paths only collect values here: the text is composed by Diagnostics and the location chosen by
 * logsLocation(). The model is taken by const reference and read directly during each call.
 */
#include "app/system/ModelDiagnostics.h"

#include "app/AppModel.h"
#include "app/system/RunningBuild.h"
#include "core/AppSettings.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "core/WorkspaceConfig.h"
#include "engines/GenerationBackend.h"
#include "storage/ModelDownloadManager.h"


namespace sculptory::app {

ApplicationFacts applicationFacts(const AppModel& model)
{
    ApplicationFacts facts;
    facts.version = runningVersion().value_or(QStringLiteral("dev"));
    facts.build = runningBuildOrZero();
    facts.backendName = model.activeBackend().displayName();
    facts.backendHealthMessage = model.backendHealth().message;
    for (const storage::ModelManifest& row : model.modelDownloads().catalog()) {
        if (row.role != storage::ModelRole::generator)
            continue;
        // Independent of the installed check below, so a selected generator is named even when it
        // is not fully installed.
        if (row.id == model.settings().selectedGeneratorID())
            facts.modelInUse = row.name;
        if (model.generatorFullyInstalled(row))
            facts.installed << row.name;
    }
    facts.workspaceMounted = model.workspace().isVolumeMounted();
    facts.photoScanSupported = model.photoScanAvailable();
    return facts;
}

QString diagnosticsSummary(const AppModel& model)
{
    return Diagnostics::summary(applicationFacts(model), MachineFacts::current());
}

LogsLocation currentLogsLocation(const AppModel& model)
{
    const auto config = model.workspace().config();
    // A volume counts as mounted only when a workspace is configured.
    const bool mounted = config && model.workspace().isVolumeMounted();
    const auto& jobs = model.history().jobs();
    // The first job is taken as the newest. The empty check comes first because first() needs an
    // element.
    const std::optional<QString> newest = jobs.isEmpty() ? std::nullopt : std::optional(jobs.first().jobFolderPath);
    return logsLocation(mounted, newest, config ? std::optional(config->workspacePath) : std::nullopt,
                        model.applicationSupportPath());
}

} // namespace sculptory::app
