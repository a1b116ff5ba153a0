#pragma once

#include "ui/shell/ProjectShellState.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// Small pictures for the sidebar rows, at most 64 pixels on their longer side, decoded at
// reduced size on a worker thread: a job's cached thumbnail from the history, else its
// preview, prepared or input photo; a draft's prepared image, else its photo. Results are
// keyed: a job's key carries the history's thumbnail version, so raising it loads every job
// picture again, and a draft's the time it was last saved.
class SidebarThumbnails : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSide = 64;

    explicit SidebarThumbnails(app::AppModel& model, QObject* parent = nullptr);
    ~SidebarThumbnails() override;

    // The key under which the row's picture is loaded ("job-ID-VERSION", "draft-ID-SAVED", ...).
    QString key(const SidebarSelection& selection) const;
    // The picture for the row, starting its load when needed; null until it is there (and
    // for rows that have none).
    QImage image(const SidebarSelection& selection);

    // Decodes a file at reduced size; null when it cannot be read.
    static QImage decodeSmall(const QString& path);

signals:
    void ready(const QString& key);

private:
    // The files that may hold the row's picture, in the order they are tried; none for a
    // row that has no picture to load now.
    std::optional<QStringList> pictureFiles(const SidebarSelection& selection) const;
    // Hands the pictures asked for since the last call to the decoders.
    void startWaiting();

    app::AppModel& m_model;
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;                        // asked for, not decoded yet
    QList<std::pair<QString, QStringList>> m_waiting; // asked for in this paint: key, files
    QThreadPool m_pool;
};

} // namespace sculptory::ui
