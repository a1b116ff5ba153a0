#pragma once

#include "ui/shell/ProjectShellState.h"

#include <QAbstractListModel>

namespace sculptory::ui {

class SidebarThumbnails;

// The project rows of the sidebar as a list model. A new list of rows is applied as a diff
// (rows kept in place are updated, the changed stretch is removed and inserted), so the view
// keeps its scroll position and selection while runs progress.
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

    SidebarThumbnails* m_thumbnails;
    QList<SidebarProject> m_rows;
};

} // namespace sculptory::ui

Q_DECLARE_METATYPE(sculptory::ui::SidebarProject)
