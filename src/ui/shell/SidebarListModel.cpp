/*
 * Serves the sidebar's rows to a Qt view and turns each new list into one removal, one insertion
 * and updates of single rows, so that the view keeps its state for rows that stay. data() answers
 * from the stored rows; the words for a row's summary are made when the view asks and are kept for
 * the day. Thumbnails come from a separate object, which reports a finished picture by key so that
 * its row is drawn again.
 */
#include "ui/shell/SidebarListModel.h"

#include "ui/shell/SidebarThumbnails.h"

namespace sculptory::ui {

SidebarListModel::SidebarListModel(SidebarThumbnails* thumbnails, QObject* parent)
    : QAbstractListModel(parent)
    , m_thumbnails(thumbnails)
{
    // The thumbnail source may be null; rows then get an empty image, and thumbnailReady() is not
    // connected.
    if (m_thumbnails)
        connect(m_thumbnails, &SidebarThumbnails::ready, this, &SidebarListModel::thumbnailReady);
}

void SidebarListModel::setRows(const QList<SidebarProject>& rows)
{
    // Keep the common head and tail (by row identity), replace the stretch between them.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    // From A B C D to A X D, head is 1 and tail is 1, so two rows go at position 1 and one comes
    // in there.
    qsizetype head = 0;
    while (head < oldCount && head < newCount && m_rows.at(head).id == rows.at(head).id)
        ++head;
    qsizetype tail = 0;
    // The tail stops short of the head, so no row is counted twice: from A to A A, head is 1, tail
    // stays 0 and one row is inserted.
    while (tail < oldCount - head && tail < newCount - head
           && m_rows.at(oldCount - 1 - tail).id == rows.at(newCount - 1 - tail).id)
        ++tail;

    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        if (m_rows.isEmpty()) {
            m_rows = rows; // nothing kept (the library read at start): the list is shared whole
        } else {
            QList<SidebarProject> merged;
            merged.reserve(newCount);
            merged.append(m_rows.cbegin(), m_rows.cbegin() + head);
            merged.append(rows.cbegin() + head, rows.cbegin() + head + inserted);
            merged.append(m_rows.cbegin() + head, m_rows.cend());
            m_rows = std::move(merged);
        }
        endInsertRows();
    }
    // Rows kept in place may show new texts (progress, names).
    if (!m_rows.isSharedWith(rows)) {
        // Both lists now have the same length and the same ids in the same places, so comparing by
        // position is enough.
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i) == rows.at(i))
                continue;
            m_rows[i] = rows.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Past midnight "Today" reads "Yesterday": summaries already in words are said again.
    if (!m_summaryWords.isEmpty() && m_wordsDay != QDate::currentDate() && !m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size() - 1)), {SubtitleRole});
}

// Gives -1 when no row has this identity.
int SidebarListModel::indexOf(const SidebarSelection& selection) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == selection)
            return int(i);
    return -1;
}

int SidebarListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarProject& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.name;
    case Qt::ToolTipRole:
        return row.kind == SidebarProject::Kind::running ? QStringLiteral("%1%").arg(row.percent) : QVariant();
    case ProjectRole: return QVariant::fromValue(row);
    case SubtitleRole: return subtitle(row);
    case KindRole: return int(row.kind);
    case PercentRole: return row.percent;
    case KeyRole: return row.id.key();
    case ThumbnailRole: return m_thumbnails ? m_thumbnails->image(row.id) : QImage();
    default: return {};
    }
}

QString SidebarListModel::subtitle(const SidebarProject& row) const
{
    if (!row.summary)
        return row.subtitle;
    const QDateTime now = QDateTime::currentDateTime();
    // The words depend on the current day, so the first request on a new day empties the store.
    // This also drops words kept for rows that have since gone.
    if (const QDate today = now.date(); today != m_wordsDay) {
        m_summaryWords.clear();
        m_wordsDay = today;
    }
    const QString key = row.id.key();
    // Stored words count only while the row's summary equals the one they were made from; a
    // changed summary is worded again and replaces the entry.
    if (const auto found = m_summaryWords.constFind(key); found != m_summaryWords.cend() && found->first == *row.summary)
        return found->second;
    const QString words = SidebarProjects::subtitle(row, now);
    m_summaryWords.insert(key, {*row.summary, words});
    return words;
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].kind == SidebarProject::Kind::queued)
        return Qt::ItemIsEnabled; // shown, never selected
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void SidebarListModel::thumbnailReady(const QString& key)
{
    // The search goes on after a match, since several rows may share one thumbnail key.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_thumbnails->key(m_rows[i].id) == key)
            emit dataChanged(index(int(i)), index(int(i)), {ThumbnailRole});
}

} // namespace sculptory::ui

#include "moc_SidebarListModel.cpp"
