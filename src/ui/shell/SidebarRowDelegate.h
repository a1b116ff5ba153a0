#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

class QAbstractItemView;

namespace sculptory::ui {

// Draws a project row: a 30 × 30 thumbnail (or its placeholder symbol), the name and the
// subtitle (accent while running, danger when failed), a small progress ring while running;
// a faint fill under the pointer and the accent tint when selected. A row that joins the list
// fades in as it settles into place, unless the desktop asks for less motion; rows there before
// the list was first drawn (the library read at start) are simply there.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit SidebarRowDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How far the row whose selection key is `id` has come in, from 0 (just added) to 1 (settled).
    double arrival(const QString& id) const;
    // Whether the row of `id` is still coming in (until the frame after it has settled).
    bool isArriving(const QString& id) const { return m_arrivals.contains(id); }

private:
    void rowsArrived(int first, int last);
    void tick();

    QPointer<QAbstractItemView> m_view;
    QHash<QString, QElapsedTimer> m_arrivals;
    QTimer m_frames;
    mutable bool m_drawn = false; // a row has been drawn: later rows join a list on screen
};

// Draws a library scope row: symbol, title, and the count on the right.
class SidebarScopeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The highlight every sidebar row wears.
void paintSidebarRowBackground(QPainter* painter, const QStyleOptionViewItem& option);

} // namespace sculptory::ui
