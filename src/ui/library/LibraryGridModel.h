#pragma once

// The browse grid's items: one tile per waiting request (while the queue is shown), then
// one card per shown job. Rebuilt from the Library state when the shown ids change; other
// changes (progress, selection, pictures) only repaint.

#include "core/GenerationJob.h"
#include "generation/QueuedRequest.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace sculptory::ui {
class ImageLoader;
}

namespace sculptory::ui::library {

class LibraryState;

class LibraryGridModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, IsQueuedRole };

    LibraryGridModel(LibraryState& state, ImageLoader& images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Direct access for the delegate and the view (no copies through QVariant).
    bool isQueued(int row) const { return row < m_queued.size(); }
    const generation::QueuedRequest* request(int row) const;
    int queuePosition(int row) const { return row + 1; }
    const core::GenerationJob* job(int row) const;
    int rowOfJob(const QString& id) const;
    // The item's picture, or a null image while it decodes (or when it has none).
    QImage picture(int row) const;

    LibraryState& state() const { return m_state; }

    // Re-reads the state: resets when the shown ids changed, repaints otherwise.
    void refresh();

private:
    void repaintJob(const QString& id);
    void repaintAll();

    LibraryState& m_state;
    ImageLoader& m_images;
    QList<generation::QueuedRequest> m_queued;
    QList<core::GenerationJob> m_jobs;
    mutable QHash<QString, int> m_rowOfKey; // picture key -> row, to repaint when it arrives
    int m_thumbnailsVersion = 0;
};

} // namespace sculptory::ui::library
