#pragma once

#include "ui/shell/ProjectShellState.h"

#include <QAbstractListModel>
#include <QHash>

#include <utility>

namespace sculptory::ui {

class SidebarThumbnails;

// The project rows of the sidebar as a list model. A new list of rows is applied as a diff
// (rows kept in place are updated, the changed stretch is removed and inserted), so the view
// keeps its scroll position and selection while runs progress. A finished job's subtitle is
// put in words when the view first asks for it (only rows on screen are asked) and kept for
// the day; on the next day the rows are told their subtitles changed.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ProjectRole = Qt::UserRole + 1, SubtitleRole, KindRole, PercentRole, KeyRole, ThumbnailRole };

    explicit SidebarListModel(SidebarThumbnails* thumbnails, QObject* parent = nullptr);

    void setRows(const QList<SidebarProject>& rows);
    const QList<SidebarProject>& rows() const { return m_rows; }
    int indexOf(const SidebarSelection& selection) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void thumbnailReady(const QString& key);
    QString subtitle(const SidebarProject& row) const;

    SidebarThumbnails* m_thumbnails;
    QList<SidebarProject> m_rows;
    // Summaries in words by row key, with the facts they were made from, for `m_wordsDay`.
    mutable QHash<QString, std::pair<JobSummary, QString>> m_summaryWords;
    mutable QDate m_wordsDay;
};

} // namespace sculptory::ui

Q_DECLARE_METATYPE(sculptory::ui::SidebarProject)
