#pragma once

#include <QStyledItemDelegate>

namespace sculptory::ui {

// Draws a project row: a 30 × 30 thumbnail (or its placeholder symbol), the name and the
// subtitle (accent while running, danger when failed), a small progress ring while running;
// a faint fill under the pointer and the accent tint when selected.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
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
