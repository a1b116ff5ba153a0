/*
 * Gathers change signals from the downloads, installers, settings, generation and workspace into
 * the single signal changed(). Each source calls poke(), which schedules one announcement and
 * ignores further calls until it has gone out. The signal carries no detail about what changed, so
 * receivers have to read the current values from the model themselves.
 */
#include "ui/settings/engines/EngineWatch.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "engines/EngineInstaller.h"
#include "generation/GenerationCoordinator.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/StorageMonitor.h"

#include <QTimer>

namespace sculptory::ui::settings {

EngineWatch::EngineWatch(app::AppModel& model, QObject* parent)
    : QObject(parent)
{
    auto poke = [this] { this->poke(); };
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, poke);
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::etaChanged, this, poke);
    // Installers are connected one by one from the list as it stands at construction; one added to
    // the model later would not be heard.
    for (sculptory::engines::EngineInstaller* installer : model.engineInstallers()) {
        connect(installer, &sculptory::engines::EngineInstaller::stateChanged, this, poke);
        connect(installer, &sculptory::engines::EngineInstaller::verifyStartedAtChanged, this, poke);
    }
    connect(&model, &app::AppModel::engineInstallFailureChanged, this, poke);
    connect(&model, &app::AppModel::engineReadinessChanged, this, poke);
    connect(&model, &app::AppModel::runtimeHealthChanged, this, poke);
    connect(&model, &app::AppModel::photoScanAvailabilityChanged, this, poke);
    connect(&model, &app::AppModel::busyChanged, this, poke);
    const core::AppSettings& settings = model.settings();
    connect(&settings, &core::AppSettings::territoriesConfirmedOutsideChanged, this, poke);
    connect(&settings, &core::AppSettings::selectedGeneratorIDChanged, this, poke);
    connect(&settings, &core::AppSettings::autoEngineChanged, this, poke);
    connect(&settings, &core::AppSettings::debugModeChanged, this, poke);
    connect(&settings, &core::AppSettings::selectedBackendIDChanged, this, poke);
    connect(&settings, &core::AppSettings::modelFolderPathChanged, this, poke);
    connect(&settings, &core::AppSettings::remindEngineLicenseOnExportChanged, this, poke);
    connect(&model.coordinator(), &generation::GenerationCoordinator::phaseChanged, this, poke);
    connect(&model.coordinator(), &generation::GenerationCoordinator::queueChanged, this, poke);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::configChanged, this, poke);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this, poke);
    connect(&model.storage(), &storage::StorageMonitor::freeSpaceChanged, this, poke);
}

void EngineWatch::poke()
{
    // A burst of signals, such as several settings changed in one handler, collapses into the one
    // announcement already scheduled.
    if (m_pending)
        return;
    m_pending = true;
    // The zero timer runs after the current handler has returned to the event loop, so receivers
    // see the finished state and not one half-way through a change. Passing this as context drops
    // the call if the watch is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the signal goes out, so a change caused by a receiver
        // schedules another round and is not lost.
        m_pending = false;
        emit changed();
    });
}

} // namespace sculptory::ui::settings

#include "moc_EngineWatch.cpp"
