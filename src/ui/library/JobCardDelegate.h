#pragma once

// Paints the browse grid's cells: a job card (picture with badge, hover buttons, live
// progress or status pill, offline veil, highlighted name and subtitle) or a queued tile
// (dimmed photo with its place in the queue, name and preset).

#include <QElapsedTimer>
#include <QImage>
#include <QStyledItemDelegate>

namespace sculptory::ui::library {

class LibraryGridModel;

class JobCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit JobCardDelegate(QObject* parent = nullptr);

    // The cell size the grid lays out (one size for every cell).
    void setCellSize(QSize size) { m_cellSize = size; }
    QSize cellSize() const { return m_cellSize; }

    // The card under the pointer, and the turntable frame to show on it instead of its
    // thumbnail (null: the thumbnail); `frames` loaded ones show the rotate hint.
    void setHover(int row, QImage frame = {}, int frames = 0);
    int hoveredRow() const { return m_hoverRow; }
    // Whether the hovered card shows the rotate hint: enough turntable frames to move across.
    bool showsRotateHint() const { return m_hoverRow >= 0 && m_hoverFrames >= 2; }
    // How much of the hover look `row` shows: it eases in over 0.12 s on the card entered and
    // out on the card left, at once when the desktop asks for less motion.
    double hoverAmount(int row) const;
    // Whether a hover change is still easing in or out.
    bool isHoverMoving() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintJob(QPainter& painter, const QRect& cell, const LibraryGridModel& model, int row, const QFont& base) const;
    void paintQueued(QPainter& painter, const QRect& cell, const LibraryGridModel& model, int row, const QFont& base) const;

    QSize m_cellSize{198, 200};
    int m_hoverRow = -1;
    int m_leftRow = -1;
    QElapsedTimer m_hoverChanged;
    QImage m_hoverFrame;
    int m_hoverFrames = 0;
};

} // namespace sculptory::ui::library
