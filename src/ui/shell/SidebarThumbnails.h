#pragma once

#include "ui/shell/ProjectShellState.h"
#include "ui/theme/ImageLoader.h"

#include <QImage>
#include <QObject>
#include <QStringList>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// Small pictures for the sidebar rows, at most 64 pixels on their longer side, decoded at
// reduced size by an image loader's workers: a job's cached thumbnail from the history, else
// its preview, prepared or input photo; a draft's prepared image, else its photo. Results
// are keyed: a job's key carries the history's thumbnail version, so raising it loads every
// job picture again, and a draft's the time it was last saved.
class SidebarThumbnails : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSide = 64;

    explicit SidebarThumbnails(app::AppModel& model, QObject* parent = nullptr);

    // The key under which the row's picture is loaded ("job-ID-VERSION", "draft-ID-SAVED", ...).
    QString key(const SidebarSelection& selection) const;
    // The picture for the row, starting its load when needed; null until it is there (and
    // for rows that have none).
    QImage image(const SidebarSelection& selection);

signals:
    void ready(const QString& key);

private:
    // The files that may hold the row's picture, in the order they are tried; none for a
    // row that has no picture to load now.
    std::optional<QStringList> pictureFiles(const SidebarSelection& selection) const;

    app::AppModel& m_model;
    ImageLoader m_loader;
};

} // namespace sculptory::ui
