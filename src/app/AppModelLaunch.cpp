// How the application model reads the library at launch and what counts as busy.

#include "app/AppModel.h"
#include "app/AppModelPrivate.h"

#include "engines/EngineInstaller.h"
#include "generation/DraftStore.h"
#include "generation/GenerationHistoryStore.h"
#include "mesh/RetopoActivity.h"
#include "storage/EngineLocationMover.h"
#include "storage/ModelDownloadManager.h"


namespace sculptory::app {

void AppModel::startLibraryLoad()
{
    // The history store reads its file on a worker; the first screen follows its answer.
    if (m_history->isLoaded()) {
        libraryLoaded(!m_history->jobs().isEmpty());
        return;
    }
    connect(m_history.get(), &generation::GenerationHistoryStore::loaded, this,
            [this] { libraryLoaded(!m_history->jobs().isEmpty()); }, Qt::SingleShotConnection);
}

void AppModel::takeInFinishedLibraryReads()
{
    // The history first: it chooses the first screen, and the library shows drafts beside it.
    m_history->takeInFinishedRead();
    m_drafts->takeInFinishedRead();
}

void AppModel::libraryLoaded(bool hasJobs)
{
    const StartScreen before = startScreen();
    if (!m_libraryLoaded) {
        m_libraryLoaded = true;
        // A launch opens on the library when it holds jobs, unless what the launch opened
        // (a photo handed over by the file manager) has already chosen the editor.
        if (hasJobs && !d->screenChosenBeforeLibrary && m_activeScreen != MainScreen::library) {
            m_activeScreen = MainScreen::library;
            emit activeScreenChanged();
        }
        emit isLibraryLoadedChanged();
    }
    if (startScreen() != before)
        emit startScreenChanged();
}

void AppModel::setIsOnBattery(std::function<bool()> query)
{
    d->isOnBattery = std::move(query);
}

bool AppModel::isGenerating() const
{
    return d->runInProgress && d->runInProgress();
}

std::optional<QString> AppModel::busyReason() const
{
    if (generationBusy())
        return QStringLiteral("a generation is running or waiting in the queue");
    for (const engines::EngineInstaller* installer : m_installers) {
        if (installer->isBusy() || installer->state().isInstalling())
            return QStringLiteral("an engine is being installed or updated");
    }
    if (m_modelDownloads->isDownloadingAnything())
        return QStringLiteral("model weights are downloading");
    if (m_engineLocation->phase().isRunning() || d->migrating)
        return QStringLiteral("the engines are moving to a new folder");
    if (m_retopoActivity->isRunning())
        return QStringLiteral("a retopology is running");
    if (m_exportInProgress && m_exportInProgress())
        return QStringLiteral("an export is being written");
    return std::nullopt;
}

bool AppModel::isBusy() const
{
    return busyReason().has_value();
}

} // namespace sculptory::app
