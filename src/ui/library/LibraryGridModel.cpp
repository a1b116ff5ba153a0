/*
 * Joins the waiting requests and the filtered jobs into one run of rows, requests first, for the
 * grid to show. LibraryState's signals drive it: `changed` leads to refresh(), which takes fresh
 * copies of both lists, while the narrower signals only announce changed data for rows that stay
 * where they are. Pictures take a path of their own: picture() asks the ImageLoader under a text
 * key and notes the row that wanted it, and the loader's signal leads back through that table to a
 * repaint. A row number holds only until the next reset.
 */
#include "ui/library/LibraryGridModel.h"

#include "app/AppModel.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "ui/library/LibraryState.h"
#include "ui/library/LibraryTexts.h"
#include "ui/theme/ImageLoader.h"

#include <QFileInfo>

namespace sculptory::ui::library {

namespace {

// The thumbnails version is part of the key, so a new version makes picture() ask under a new
// name: job "a1" at version 3 gives "job:a1#3".
QString jobKey(const QString& id, int version) { return QStringLiteral("job:%1#%2").arg(id).arg(version); }
QString requestKey(const QUuid& id) { return QStringLiteral("queued:") + id.toString(QUuid::WithoutBraces); }

} // namespace

LibraryGridModel::LibraryGridModel(LibraryState& state, ImageLoader& images, QObject* parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_images(images)
{
    connect(&state, &LibraryState::changed, this, &LibraryGridModel::refresh);
    connect(&state, &LibraryState::selectionChanged, this, &LibraryGridModel::repaintAll);
    connect(&state, &LibraryState::availabilityChanged, this, &LibraryGridModel::repaintAll);
    // Progress concerns the running job alone, so only its card is repainted.
    connect(&state, &LibraryState::liveChanged, this, [this] {
        if (const auto& current = m_state.model().coordinator().currentJob())
            repaintJob(current->id);
    });
    connect(&images, &ImageLoader::loaded, this, [this](const QString& key) {
        // A key that is not in the table, for instance because a reset cleared it while the
        // picture was decoding, is ignored.
        const auto row = m_rowOfKey.constFind(key);
        if (row != m_rowOfKey.constEnd() && *row < rowCount())
            emit dataChanged(index(*row), index(*row));
    });
    auto& history = state.model().history();
    m_thumbnailsVersion = history.thumbnailsVersion();
    connect(&history, &generation::GenerationHistoryStore::thumbnailsVersionChanged, this, [this](int version) {
        m_thumbnailsVersion = version;
        repaintAll();
    });
    refresh();
}

int LibraryGridModel::rowCount(const QModelIndex& parent) const
{
    // Items of a flat list have no children, hence 0 for a valid parent. With 2 requests and 5
    // jobs the rows run from 0 to 6 and the jobs start at row 2.
    return parent.isValid() ? 0 : int(m_queued.size() + m_jobs.size());
}

QVariant LibraryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    if (const auto* queued = request(row)) {
        switch (role) {
        case Qt::DisplayRole: return queued->name;
        case IdRole: return queued->id.toString(QUuid::WithoutBraces);
        case IsQueuedRole: return true;
        case Qt::ToolTipRole: return QStringLiteral("Waiting its turn. One job runs at a time to keep memory free.");
        case Qt::AccessibleTextRole: return queued->name + QStringLiteral(", ") + queuedPillText(queuePosition(row));
        default: return {};
        }
    }
    // The pointer cannot be null here: the row is below rowCount() and request() did not claim it,
    // so it falls within the jobs.
    const core::GenerationJob& j = *job(row);
    switch (role) {
    case Qt::DisplayRole: return j.name;
    case IdRole: return j.id;
    case IsQueuedRole: return false;
    case Qt::ToolTipRole: {
        // The failure's help goes on a second line, and only while the job shows no live progress.
        if (const auto pill = statusPill(j); pill && j.status == core::JobStatus::failed && !m_state.live(j))
            return cardHelp(j) + QStringLiteral("\n") + pill->help;
        return cardHelp(j);
    }
    case Qt::AccessibleTextRole: {
        const auto live = m_state.live(j);
        return cardAccessibleName(j, cardSubtitle(j, live, m_state.now()), m_state.isAvailable(j));
    }
    // The card's More button is drawn, not a widget: the card says what the menu it opens is for.
    case Qt::AccessibleDescriptionRole: return moreActionsLabel(j);
    default: return {};
    }
}

const generation::QueuedRequest* LibraryGridModel::request(int row) const
{
    return row >= 0 && row < m_queued.size() ? &m_queued.at(row) : nullptr;
}

const core::GenerationJob* LibraryGridModel::job(int row) const
{
    // Taking off the requests turns a row into a job position: with 3 requests, row 4 is job 1,
    // and row 2 gives -1 and so null. The pointer returned leads into m_jobs and must not be kept
    // across a refresh().
    const qsizetype at = row - m_queued.size();
    return at >= 0 && at < m_jobs.size() ? &m_jobs.at(at) : nullptr;
}

int LibraryGridModel::rowOfJob(const QString& id) const
{
    for (qsizetype i = 0; i < m_jobs.size(); ++i)
        if (m_jobs.at(i).id == id)
            return int(m_queued.size() + i);
    return -1;
}

QImage LibraryGridModel::picture(int row) const
{
    if (const auto* queued = request(row)) {
        const QString key = requestKey(queued->id);
        // Noted before the loader is asked, so that its answer finds the row to repaint.
        m_rowOfKey.insert(key, row);
        const generation::SharedImage source = queued->preparedImage ? queued->preparedImage : queued->sourceImage;
        // The lambda holds the shared image itself, not a pointer into m_queued, so a refresh in
        // the meantime does not take it away.
        return m_images.image(key, [source] { return source ? ImageLoader::scaled(*source) : QImage(); }).value_or(QImage());
    }
    const core::GenerationJob* j = job(row);
    if (!j)
        return {};
    const QString key = jobKey(j->id, m_thumbnailsVersion);
    m_rowOfKey.insert(key, row);
    // The history's cached thumbnail first; the job folder's pictures only when it is there.
    const QString cached = m_state.model().history().thumbnailPath(j->id);
    const bool available = m_state.isAvailable(*j);
    // The preview comes before the prepared photo; without the job's folder neither path is tried.
    const std::optional<QString> source = available ? (j->previewImagePath ? j->previewImagePath : j->preparedImagePath)
                                                    : std::nullopt;
    return m_images
        .image(key,
               [cached, source] {
                   QImage image = ImageLoader::readScaled(cached);
                   if (image.isNull() && source)
                       image = ImageLoader::readScaled(*source);
                   return image;
               })
        .value_or(QImage());
}

void LibraryGridModel::refresh()
{
    QList<generation::QueuedRequest> queued;
    if (m_state.showsQueue())
        queued = m_state.model().coordinator().queue();
    const QList<core::GenerationJob>& jobs = m_state.filteredJobs();

    // Sizes are compared first, then ids in order. The same ids in another order count as a
    // change, and `same` in the loop conditions also keeps the index in range when the sizes
    // differ.
    bool same = queued.size() == m_queued.size() && jobs.size() == m_jobs.size();
    for (qsizetype i = 0; same && i < queued.size(); ++i)
        same = queued.at(i).id == m_queued.at(i).id;
    for (qsizetype i = 0; same && i < jobs.size(); ++i)
        same = jobs.at(i).id == m_jobs.at(i).id;
    if (same) {
        // Equal ids do not mean equal records: a name or status may have changed, so the copies
        // are replaced before the repaint.
        m_queued = queued;
        m_jobs = jobs;
        repaintAll();
        return;
    }
    beginResetModel();
    m_queued = queued;
    m_jobs = jobs;
    // The noted rows belong to the old lists; kept, they would send a late picture's repaint to
    // the wrong card.
    m_rowOfKey.clear();
    endResetModel();
}

void LibraryGridModel::repaintJob(const QString& id)
{
    // A job the filter hides has row -1 and needs no repaint.
    const int row = rowOfJob(id);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void LibraryGridModel::repaintAll()
{
    // An empty model has no last row to name in the signal.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

} // namespace sculptory::ui::library

#include "moc_LibraryGridModel.cpp"
