#pragma once

#include "app/entry/DeepLink.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace sculptory::core {
class AppError;
}

namespace sculptory::app {

class AppModel;

// The application's intake for what the user opens from outside (file manager, other
// programs, a second start, links): project archives and model files become library
// entries, photos and videos go to the composer, "sculptory:" links are carried out.
class OpenedUrlHandler : public QObject {
    Q_OBJECT

public:
    explicit OpenedUrlHandler(AppModel& model, QObject* parent = nullptr);

    void handle(const QList<QUrl>& urls);
    void handleDeepLink(DeepLink link);

    // Returns true when at least one URL is of its kind; the imports finish later, one file
    // at a time, off the GUI thread.
    bool importProjects(const QList<QUrl>& urls);
    bool importModels(const QList<QUrl>& urls);

    // Where photos and videos go (the composer: the main window sets it); empty by default.
    std::function<void(const QList<QUrl>&)> ingest;
    // The composer's "clear, saving a draft first" (the main window sets it).
    std::function<void()> clearComposer;

signals:
    void importError(const sculptory::core::AppError& error);
    // A batch of imports ended (tests wait on it).
    void importsFinished(int succeeded);

private:
    enum class Kind { project, model };
    bool importFiles(const QList<QUrl>& urls, Kind kind);
    // Deletes the job folder of an import that was not kept, in the background.
    void removeImportFolder(const QString& folder);

    AppModel& m_model;
};

} // namespace sculptory::app
