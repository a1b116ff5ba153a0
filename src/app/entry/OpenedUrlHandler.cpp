/*
 * Sorts what was opened by kind and sends each kind its own way: unsupported files to an error,
 * projects and models to an import, photos and videos to the editor, links to a screen. An import
 * batch is a chain: one file is read on the worker pool, its job is saved to the history, and only
 * then does the next file start. The batch state lives in shared pointers held by the callbacks,
 * because importFiles returns before they are done. Results reach listeners through importError
 * and importsFinished.
 */
#include "app/entry/OpenedUrlHandler.h"

#include "app/AppModel.h"
#include "app/entry/OpenedUrls.h"
#include "core/AppError.h"
#include "core/GenerationJob.h"
#include "core/LongWorkPool.h"
#include "core/WorkspaceConfig.h"
#include "export/ModelImporter.h"
#include "export/ProjectArchive.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace sculptory::app {

OpenedUrlHandler::OpenedUrlHandler(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
}

namespace {

// Files of no kind the application opens: said, not dropped in silence.
core::AppError unsupportedFiles(const QList<QUrl>& urls)
{
    // One file is named; three give "can't open 3 of these files", which counts the refused files
    // and not all those opened.
    const QString title = urls.size() == 1
        ? QStringLiteral("Sculptory can\u2019t open \u201C%1\u201D").arg(QFileInfo(urls.first().toLocalFile()).fileName())
        : QStringLiteral("Sculptory can\u2019t open %1 of these files").arg(urls.size());
    return core::AppError(title,
                          QStringLiteral("Sculptory opens photos (PNG, JPEG, HEIC, TIFF, WebP, BMP), videos (MOV, MP4, M4V), "
                                         "3D models (GLB, glTF, USDZ, OBJ, STL, PLY) and Sculptory projects."),
                          QStringLiteral("Save the file in one of those formats, then open it again."));
}

// An import whose record could not be saved: it is not kept, since the next start would not
// list it.
core::AppError notKept(bool project, const QString& name, const QString& reason)
{
    const QString what = project ? QStringLiteral("the project") : QStringLiteral("the model");
    return core::AppError(
        (project ? QStringLiteral("Couldn't open ") : QStringLiteral("Couldn't import ")) + name,
        QStringLiteral("Sculptory couldn\u2019t save the library, so %1 was not added: %2").arg(what, reason),
        QStringLiteral("Free up space on the disk that holds your home folder, then ")
            + (project ? QStringLiteral("open the project again.") : QStringLiteral("drop the file again.")));
}

} // namespace

void OpenedUrlHandler::handle(const QList<QUrl>& urls)
{
    const OpenedUrls sorted = OpenedUrls::sort(urls);
    if (!sorted.unsupported.isEmpty())
        emit importError(unsupportedFiles(sorted.unsupported));
    // Projects and models are separate batches, so a mixed drop can end in two importsFinished
    // signals, and the one-at-a-time order holds only within each batch.
    if (!sorted.projects.isEmpty())
        importProjects(sorted.projects);
    if (!sorted.models.isEmpty())
        importModels(sorted.models);
    if (!sorted.photosAndVideos.isEmpty()) {
        m_model.setActiveScreen(AppModel::MainScreen::editor);
        // The reset comes before ingest so that it cannot undo what ingest puts in place.
        m_model.coordinator().reset();
        if (ingest)
            ingest(sorted.photosAndVideos);
    }
    // A link with no known action is skipped without an error. Several links run in order, so the
    // last one settles the screen.
    for (const QUrl& link : sorted.links)
        if (const auto parsed = parseDeepLink(link))
            handleDeepLink(*parsed);
}

void OpenedUrlHandler::handleDeepLink(DeepLink link)
{
    switch (link) {
    case DeepLink::library: m_model.setActiveScreen(AppModel::MainScreen::library); return;
    case DeepLink::generate:
        m_model.coordinator().reset();
        if (clearComposer)
            clearComposer();
        m_model.setActiveScreen(AppModel::MainScreen::editor);
        return;
    }
}

bool OpenedUrlHandler::importProjects(const QList<QUrl>& urls)
{
    return importFiles(urls, Kind::project);
}

bool OpenedUrlHandler::importModels(const QList<QUrl>& urls)
{
    return importFiles(urls, Kind::model);
}

bool OpenedUrlHandler::importFiles(const QList<QUrl>& urls, Kind kind)
{
    const QStringList& extensions = kind == Kind::project ? OpenedUrls::projectExtensions() : OpenedUrls::modelExtensions();
    QStringList paths;
    // The suffix is the part after the last dot in lower case, so "Chair.GLB" is looked up as
    // "glb". Files that do not match are left out without an error.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && extensions.contains(QFileInfo(url.toLocalFile()).suffix().toLower()))
            paths << url.toLocalFile();
    // False means only that no file matched this kind. The later exits return true, also when the
    // workspace is missing or its drive is not connected, so true does not mean that anything was
    // imported.
    if (paths.isEmpty())
        return false;

    const auto config = m_model.workspace().config();
    if (!config) {
        // Without a workspace there is no drive to name: the application's own words for it.
        if (const std::optional<core::AppError> unavailable = m_model.workspaceUnavailableError())
            emit importError(*unavailable);
        return true;
    }
    if (!m_model.workspace().isVolumeMounted()) {
        const QString drive = config->volumeName().value_or(QStringLiteral("Internal disk"));
        emit importError(core::AppError(
            QStringLiteral("Connect the workspace drive"),
            (kind == Kind::project ? QStringLiteral("Projects are stored in the workspace, and ")
                                   : QStringLiteral("Imported models are stored in the workspace, and "))
                + drive + QStringLiteral(" is not connected."),
            kind == Kind::project ? QStringLiteral("Reconnect the drive and open the project again.")
                                  : QStringLiteral("Reconnect the drive and drop the file again.")));
        return true;
    }

    // One file at a time, in order, each off the GUI thread; the history changes only here.
    struct Batch {
        QStringList paths;
        qsizetype next = 0;
        std::optional<core::GenerationJob> first;
        int succeeded = 0;
    };
    auto batch = std::make_shared<Batch>();
    batch->paths = paths;
    // Copied once, so the whole batch goes to the same folder even if the workspace settings
    // change meanwhile.
    const QString jobsRoot = config->jobsPath;
    QPointer<OpenedUrlHandler> self(this);
    // The closure holds a shared pointer to itself so that it survives between files; the
    // finishing branch has to reset it for it to be freed.
    auto step = std::make_shared<std::function<void()>>();
    *step = [self, batch, jobsRoot, kind, step] {
        if (!self)
            return;
        if (batch->next >= batch->paths.size()) {
            // Shows the first import that succeeded, not the first file: if file 1 of 3 fails and
            // the others work, file 2 is shown and the count is 2.
            if (batch->first) {
                self->m_model.coordinator().showCompletedJob(*batch->first);
                self->m_model.setActiveScreen(AppModel::MainScreen::editor);
            }
            emit self->importsFinished(batch->succeeded);
            *step = nullptr; // breaks the cycle
            // The assignment above destroyed the closure that is running, so no captured name may
            // be used past that point.
            return;
        }
        const QString path = batch->paths[batch->next++];
        auto* watcher = new QFutureWatcher<core::Result<core::GenerationJob>>(self);
        QObject::connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, batch, path, kind, step] {
            watcher->deleteLater();
            const auto result = watcher->result();
            if (result.ok()) {
                // The next file waits for this one's record to be on disk: an import the
                // library cannot keep is taken back whole, its folder with it.
                const core::GenerationJob job = result.value();
                // An empty failure means that the record was saved. The handler may be gone by the
                // time this runs, hence the test of self.
                auto saved = [self, batch, path, kind, step, job](const std::optional<QString>& failure) {
                    if (!self)
                        return;
                    if (failure) {
                        self->removeImportFolder(job.jobFolderPath);
                        emit self->importError(notKept(kind == Kind::project, QFileInfo(path).fileName(), *failure));
                    } else {
                        ++batch->succeeded;
                        if (!batch->first)
                            batch->first = job;
                    }
                    if (*step)
                        (*step)();
                };
                self->m_model.history().addSaved(job, std::move(saved));
                // The saved callback carries the chain on; falling through would report an error
                // and start the next file a second time.
                return;
            }
            const QString name = QFileInfo(path).fileName();
            emit self->importError(core::AppError(
                (kind == Kind::project ? QStringLiteral("Couldn't open ") : QStringLiteral("Couldn't import ")) + name,
                result.error().explanation(),
                kind == Kind::project ? QStringLiteral("Make sure the file is a Sculptory project, then try again.")
                                      : QStringLiteral("Check the file opens in another viewer, then try again.")));
            if (*step)
                (*step)();
        });
        // The future is set after the signal is connected, so a quick import cannot finish
        // unnoticed. The worker gets copies only and touches neither the handler nor the model.
        watcher->setFuture(QtConcurrent::run(core::longWorkPool(), [path, jobsRoot, kind] {
            const QDateTime now = QDateTime::currentDateTime();
            return kind == Kind::project ? exporting::ProjectArchive::importProject(path, jobsRoot, now)
                                         : exporting::ModelImporter::importModel(path, jobsRoot, now);
        }));
    };
    (*step)();
    return true;
}

void OpenedUrlHandler::removeImportFolder(const QString& folder)
{
    // Off the GUI thread: a large model's folder takes a while to delete.
    (void)QtConcurrent::run(core::longWorkPool(), [workspace = m_model.workspace().config(), folder] {
        // The workspace settings were copied into the closure before it left the calling thread.
        // Nothing waits for the deletion, so a failure is only logged.
        if (const core::Status removed = storage::ExternalWorkspaceManager::removeItemInside(workspace, folder); !removed)
            qWarning("Sculptory: an import that was not kept stays on disk: %s", qPrintable(removed.error().explanation()));
    });
}

} // namespace sculptory::app

#include "moc_OpenedUrlHandler.cpp"
